#include "VirtualKeyboard.h"

#include "WaylandConnection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QStringList>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

struct VirtualKeyboard::Private
{
    WaylandConnection connection{zwp_virtual_keyboard_manager_v1_interface};
    wl_display *display = connection.display();
    zwp_virtual_keyboard_v1 *keyboard = nullptr;
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
    xkb_state *state = nullptr;

    bool connected() const { return keyboard && !connection.hasFailed(); }

    // The keymap goes to the compositor as a sealed memory file, with its closing zero.
    bool sendKeymap()
    {
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        // The user's layout as the environment names it (XKB_DEFAULT_LAYOUT …), else the
        // system default.
        keymap = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
        if (!keymap)
            return false;
        state = xkb_state_new(keymap);
        char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        if (!text)
            return false;
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("parlo-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        bool written = fd >= 0 && ::write(fd, text, size) == static_cast<ssize_t>(size);
        std::free(text);
        if (written) {
            fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
        }
        if (fd >= 0)
            ::close(fd);
        return written;
    }

    void sendModifiers()
    {
        zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    }
};

VirtualKeyboard::VirtualKeyboard() : d(std::make_unique<Private>())
{
    if (!d->connection.hasManager())
        return;
    d->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
        d->connection.manager<zwp_virtual_keyboard_manager_v1>(), d->connection.seat());
    if (!d->sendKeymap()) {
        zwp_virtual_keyboard_v1_destroy(d->keyboard);
        d->keyboard = nullptr;
        return;
    }
    // A compositor that refuses virtual keyboards says so with a protocol error.
    wl_display_roundtrip(d->display);
}

VirtualKeyboard::~VirtualKeyboard()
{
    if (d->keyboard)
        zwp_virtual_keyboard_v1_destroy(d->keyboard);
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
    const xkb_keysym_t wanted = xkb_keysym_from_name(keysymName.toLatin1().constData(), XKB_KEYSYM_NO_FLAGS);
    if (wanted == XKB_KEY_NoSymbol)
        return std::nullopt;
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
    const auto ms = static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
    zwp_virtual_keyboard_v1_key(d->keyboard, ms, keyCode - 8,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    if (xkb_state_update_key(d->state, keyCode, down ? XKB_KEY_DOWN : XKB_KEY_UP) != 0)
        d->sendModifiers();
    return wl_display_flush(d->display) >= 0 && d->connected();
}

bool VirtualKeyboard::tap(const QString &keysymName, const QStringList &modifierKeysymNames)
{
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
    return d->connected() && wl_display_roundtrip(d->display) >= 0;
}
