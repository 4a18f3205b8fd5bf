/*
 * Sends keystrokes to a Wayland compositor on one of two paths chosen in the constructor: a
 * virtual keyboard that carries a keymap compiled from the environment and tracks its own modifier
 * state, or KWin's fake input, whose key codes are looked up in the compositor's keymap read from
 * its seat keyboard. Private holds the Wayland objects and the xkb context, keymap and state.
 * `connection` points at whichever connection is in use, and connected(), setKeyDown and sync all
 * go through it. keyCode finds a keysym's key, and tap presses modifiers, then the key, and
 * releases them in reverse order.
 */
#include "VirtualKeyboard.h"

#include "WaylandConnection.h"
#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QStringList>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <ctime>
#include <optional>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

struct VirtualKeyboard::Private
{
    // wlroots compositors' virtual keyboards, else KWin's fake input (its keyboard since version 4).
    WaylandConnection virtualKeyboards{zwp_virtual_keyboard_manager_v1_interface};
    // Emplaced only when no virtual keyboard manager is offered.
    std::optional<WaylandConnection> kwin;
    // Set before either path is tried, so connected() can be called even when nothing was created.
    WaylandConnection *connection = nullptr;
    zwp_virtual_keyboard_v1 *keyboard = nullptr;
    org_kde_kwin_fake_input *fakeInput = nullptr;
    wl_keyboard *seatKeyboard = nullptr;
    bool seatHasKeyboard = false;
    // May be null; compileKeymap and seatKeymap check it before use.
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap *keymap = nullptr;
    // Made once a keymap exists; setKeyDown only reads and updates it on the virtual keyboard
    // path.
    xkb_state *state = nullptr;

    // False when neither object was made or the connection has failed, for example after a
    // protocol error.
    bool connected() const { return (keyboard || fakeInput) && !connection->hasFailed(); }

    // The user's layout as the environment names it (XKB_DEFAULT_LAYOUT …), else the system
    // default.
    bool compileKeymap()
    {
        keymap = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
        return keymap != nullptr;
    }

    // The keymap goes to the compositor as a sealed memory file, with its closing zero.
    bool sendKeymap()
    {
        char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        if (!text)
            return false;
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("parlo-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        bool written = fd >= 0 && ::write(fd, text, size) == static_cast<ssize_t>(size);
        // Freed whether or not the write succeeded; the memory file holds the copy from here on.
        std::free(text);
        if (written) {
            // The seals come after the write, since F_SEAL_WRITE would refuse it. They keep the
            // compositor's mapping from changing size or contents.
            fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
        }
        if (fd >= 0)
            ::close(fd);
        return written;
    }

    void sendModifiers()
    {
        // Depressed, latched and locked modifiers plus the effective layout, all taken from the
        // local state that setKeyDown updates.
        zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    }

    // Fake input keys go through the compositor's own keymap: its seat keyboard says which
    // one that is, so each keysym is looked up where the compositor will find it.
    static void capabilities(void *data, wl_seat *, uint32_t caps)
    {
        // True only when the seat's capability bits include a keyboard.
        static_cast<Private *>(data)->seatHasKeyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    }
    static void seatName(void *, wl_seat *, const char *) {}
    static constexpr wl_seat_listener kSeatListener{capabilities, seatName};
    static void seatKeymap(void *data, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size)
    {
        auto *self = static_cast<Private *>(data);
        // Only the first XKB keymap is taken: once `keymap` is set, later keymap events are
        // ignored. The descriptor is closed in every case, mapped or not.
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && !self->keymap && self->context) {
            void *text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (text != MAP_FAILED) {
                self->keymap = xkb_keymap_new_from_string(self->context, static_cast<const char *>(text),
                                                          XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
                munmap(text, size);
            }
        }
        ::close(fd);
    }
    // No-ops that fill the listener; only the keymap event is used.
    static void enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) {}
    static void leave(void *, wl_keyboard *, uint32_t, wl_surface *) {}
    static void key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void modifiers(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static constexpr wl_keyboard_listener kKeyboardListener{seatKeymap, enter, leave, key, modifiers};

    bool startFakeInput()
    {
        kwin.emplace(org_kde_kwin_fake_input_interface, std::initializer_list<const wl_interface *>{}, 4u);
        connection = &*kwin;
        if (!kwin->hasManager())
            return false;
        fakeInput = kwin->manager<org_kde_kwin_fake_input>();
        // The bound version can be below 4 when the compositor offers less. The keyboard key
        // request needs at least this version, so such a manager counts as unavailable.
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy *>(fakeInput)) < ORG_KDE_KWIN_FAKE_INPUT_KEYBOARD_KEY_SINCE_VERSION) {
            fakeInput = nullptr;
            return false;
        }
        org_kde_kwin_fake_input_authenticate(fakeInput, "Parlo", "Types the paste keystroke for dictated text");
        wl_seat_add_listener(kwin->seat(), &kSeatListener, this);
        // The first round trip delivers the seat's capabilities; the second delivers the
        // keyboard's keymap event into `keymap`.
        wl_display_roundtrip(kwin->display());
        if (seatHasKeyboard) {
            seatKeyboard = wl_seat_get_keyboard(kwin->seat());
            wl_keyboard_add_listener(seatKeyboard, &kKeyboardListener, this);
            wl_display_roundtrip(kwin->display());
        }
        // Falls back to the environment's keymap when the seat sent none.
        return keymap || compileKeymap();
    }
};

VirtualKeyboard::VirtualKeyboard() : d(std::make_unique<Private>())
{
    d->connection = &d->virtualKeyboards;
    if (d->virtualKeyboards.hasManager()) {
        d->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
            d->virtualKeyboards.manager<zwp_virtual_keyboard_manager_v1>(), d->virtualKeyboards.seat());
        // The keyboard is destroyed and cleared, so connected() and isAvailable() stay false.
        if (!d->compileKeymap() || !d->sendKeymap()) {
            zwp_virtual_keyboard_v1_destroy(d->keyboard);
            d->keyboard = nullptr;
            return;
        }
    } else if (!d->startFakeInput()) {
        // startFakeInput may return false with fakeInput set (no keymap was found); clearing it
        // makes connected() false.
        d->fakeInput = nullptr;
        return;
    }
    // Made on both paths, from whichever keymap was found.
    d->state = xkb_state_new(d->keymap);
    // A compositor that refuses the keyboard says so with a protocol error.
    wl_display_roundtrip(d->connection->display());
}

VirtualKeyboard::~VirtualKeyboard()
{
    if (d->keyboard)
        zwp_virtual_keyboard_v1_destroy(d->keyboard);
    if (d->seatKeyboard)
        wl_keyboard_destroy(d->seatKeyboard);
    if (d->state)
        xkb_state_unref(d->state);
    if (d->keymap)
        xkb_keymap_unref(d->keymap);
    if (d->context)
        xkb_context_unref(d->context);
}

bool VirtualKeyboard::isAvailable() const
{
    return d->connected();
}

std::optional<quint32> VirtualKeyboard::keyCode(const QString &keysymName) const
{
    if (!d->keymap)
        return std::nullopt;
    // The name is read as Latin-1 and matched case-sensitively.
    const xkb_keysym_t wanted = xkb_keysym_from_name(keysymName.toLatin1().constData(), XKB_KEYSYM_NO_FLAGS);
    if (wanted == XKB_KEY_NoSymbol)
        return std::nullopt;
    // Only level 0 of layout 0 is searched, so a keysym reachable only with Shift or in another
    // layout gives none.
    for (xkb_keycode_t code = xkb_keymap_min_keycode(d->keymap); code <= xkb_keymap_max_keycode(d->keymap); ++code) {
        const xkb_keysym_t *syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(d->keymap, code, 0, 0, &syms);
        for (int i = 0; i < count; ++i)
            if (syms[i] == wanted)
                return code;
    }
    return std::nullopt;
}

bool VirtualKeyboard::setKeyDown(quint32 keyCode, bool down)
{
    if (!d->connected())
        return false;
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds on the monotonic clock, cut to 32 bits to fit the protocol's time field; the
    // value wraps.
    const auto ms = static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
    const uint32_t state = down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED;
    if (d->fakeInput) {
        // The compositor keeps the modifier state of fake keys itself.
        org_kde_kwin_fake_input_keyboard_key(d->fakeInput, keyCode - 8, state);
    } else {
        zwp_virtual_keyboard_v1_key(d->keyboard, ms, keyCode - 8, state);
        // A nonzero result means modifier or layout state changed; only then is a modifiers event
        // sent, so plain letters send none.
        if (xkb_state_update_key(d->state, keyCode, down ? XKB_KEY_DOWN : XKB_KEY_UP) != 0)
            d->sendModifiers();
    }
    // Flushes the queued requests now. False if the flush fails or the connection failed
    // meanwhile.
    return wl_display_flush(d->connection->display()) >= 0 && d->connected();
}

bool VirtualKeyboard::tap(const QString &keysymName, const QStringList &modifierKeysymNames)
{
    // Every key code is found before any key is sent, so a missing name sends nothing at all.
    std::vector<quint32> modifiers;
    for (const QString &name : modifierKeysymNames) {
        const auto code = keyCode(name);
        if (!code)
            return false;
        modifiers.push_back(*code);
    }
    const auto key = keyCode(keysymName);
    if (!key)
        return false;
    // Each call comes before `&& sent`, so every step still runs after a failure and held
    // modifiers are always released.
    bool sent = true;
    for (const quint32 code : modifiers)
        sent = setKeyDown(code, true) && sent;
    sent = setKeyDown(*key, true) && sent;
    sent = setKeyDown(*key, false) && sent;
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        sent = setKeyDown(*it, false) && sent;
    return sent;
}

bool VirtualKeyboard::sync()
{
    // Blocks until the compositor has answered a round trip, so everything sent before it has been
    // handled.
    return d->connected() && wl_display_roundtrip(d->connection->display()) >= 0;
}
