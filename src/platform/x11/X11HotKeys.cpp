#include "X11HotKeys.h"

#include "platform/freedesktop/ApplicationKeyMonitor.h"
#include "HotKeyHold.h"
#include "platform/freedesktop/ModifierKeyTracker.h"
#include "platform/freedesktop/KeysymTable.h"
#include "core/KeyShortcut.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWindow>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// Xlib sends request errors to one process-wide handler whose default ends the process.
// While our requests run, errors on our connection are counted here instead; errors of any
// other connection go on to the handler that was there before.
Display *g_trapDisplay = nullptr;
int g_trappedErrors = 0;
XErrorHandler g_previousHandler = nullptr;

int trapError(Display *display, XErrorEvent *error)
{
    if (display == g_trapDisplay) {
        ++g_trappedErrors;
        return 0;
    }
    return g_previousHandler ? g_previousHandler(display, error) : 0;
}

class ErrorTrap
{
public:
    explicit ErrorTrap(Display *display) : m_display(display)
    {
        g_trapDisplay = display;
        g_trappedErrors = 0;
        g_previousHandler = XSetErrorHandler(trapError);
    }
    ~ErrorTrap()
    {
        XSync(m_display, False);
        XSetErrorHandler(g_previousHandler);
        g_trapDisplay = nullptr;
        g_previousHandler = nullptr;
    }
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;

    // Waits until the server has handled every request so far; true when none failed.
    bool sync()
    {
        XSync(m_display, False);
        return g_trappedErrors == 0;
    }

private:
    Display *m_display;
};

struct Grab
{
    unsigned keycode;
    unsigned modifiers;
    auto operator<=>(const Grab &) const = default;
};

struct HotKey
{
    unsigned keycode;
    unsigned modifiers;      // without lock modifiers
    std::vector<Grab> grabs; // one per combination of the lock modifiers
};

struct GlobalMonitor
{
    KeyEventMonitoring::MonitorToken token;
    KeyEventMonitoring::GlobalHandler handler;
};

// The low eight bits of a key event's state are the modifiers; the rest are mouse buttons.
constexpr unsigned kModifierBits = 0xFF;

// XF86XK_Switch_VT_1 … XF86XK_Switch_VT_12: the server acts on these itself (it switches to a
// text console, or does nothing where there is none) and delivers the press to no window.
constexpr KeySym kFirstConsoleSwitch = 0x1008FE01;
constexpr KeySym kLastConsoleSwitch = 0x1008FE0C;

} // namespace

struct X11HotKeys::Private
{
    Display *display = nullptr;
    Window root = 0;
    int xiOpcode = -1;
    int xkbEventBase = -1;
    QSocketNotifier *notifier = nullptr;
    bool processScheduled = false;

    // From the server's modifier map: which ModN stands for Alt, Super and Num Lock, and
    // the modifier bit of every modifier key.
    unsigned altMask = 0;
    unsigned superMask = 0;
    unsigned numLockMask = 0;
    unsigned optionMasks = 0; // Alt, and the AltGr key that stands for Right Alt on many layouts
    std::map<unsigned, unsigned> modifierOfKeycode;

    // Stored key code ↔ X key code of the same physical key, from the XKB key names.
    std::map<quint16, unsigned> keycodeOfCode;
    std::map<unsigned, quint16> codeOfKeycode;

    Handler handler;
    std::map<Grab, int> grabCounts; // our grabs; two hot keys may share one
    std::map<HotKeyRef, HotKey> hotKeys;
    quint64 nextRef = 0;

    HotKeyHold hold;

    std::vector<GlobalMonitor> globalMonitors;
    bool rawEventsSelected = false;
    ModifierKeyTracker rawTracker;

    std::function<void()> layoutChanged;
    bool layoutChangePending = false;

    quint64 nextToken = 0;
    std::unique_ptr<ApplicationKeyMonitor> local;

    void readModifierMap()
    {
        altMask = superMask = numLockMask = 0;
        modifierOfKeycode.clear();
        XModifierKeymap *map = XGetModifierMapping(display);
        if (!map)
            return;
        for (int mod = 0; mod < 8; ++mod)
            for (int i = 0; i < map->max_keypermod; ++i)
                if (const KeyCode keycode = map->modifiermap[mod * map->max_keypermod + i])
                    modifierOfKeycode[keycode] |= 1u << mod;
        XFreeModifiermap(map);
        const auto maskOf = [this](KeySym sym) -> unsigned {
            const KeyCode keycode = XKeysymToKeycode(display, sym);
            const auto it = modifierOfKeycode.find(keycode);
            return keycode && it != modifierOfKeycode.end() ? it->second : 0;
        };
        for (const KeySym sym : {XK_Alt_L, XK_Alt_R, XK_Meta_L})
            if (!altMask)
                altMask = maskOf(sym);
        for (const KeySym sym : {XK_Super_L, XK_Super_R})
            if (!superMask)
                superMask = maskOf(sym);
        numLockMask = maskOf(XK_Num_Lock);
        optionMasks = altMask | maskOf(XK_Alt_R) | maskOf(XK_ISO_Level3_Shift);
    }

    void readKeyNames()
    {
        keycodeOfCode.clear();
        codeOfKeycode.clear();
        XkbDescPtr xkb = XkbGetMap(display, 0, XkbUseCoreKbd);
        if (!xkb)
            return;
        if (XkbGetNames(display, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys) {
            for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
                const char *name = xkb->names->keys[keycode].name;
                const auto code = KeysymTable::keyCodeForPhysicalName(QByteArray(name, int(strnlen(name, XkbKeyNameLength))));
                if (!code)
                    continue;
                codeOfKeycode[unsigned(keycode)] = *code;
                keycodeOfCode.try_emplace(*code, unsigned(keycode));
            }
        }
        XkbFreeKeyboard(xkb, 0, True);
    }

    // Keys without a fixed place (Fn) are found by their symbol.
    static bool placeless(quint16 code) { return !KeysymTable::physicalKeyName(code); }

    std::optional<unsigned> keycodeFor(quint32 code) const
    {
        if (const auto it = keycodeOfCode.find(quint16(code)); it != keycodeOfCode.end())
            return it->second;
        if (!placeless(quint16(code)))
            return std::nullopt;
        const auto keysym = KeysymTable::keysymForKeyCode(code);
        const KeyCode keycode = keysym ? XKeysymToKeycode(display, *keysym) : 0;
        return keycode ? std::optional<unsigned>(keycode) : std::nullopt;
    }

    quint64 flagsOfState(unsigned state) const
    {
        quint64 flags = 0;
        if (state & ShiftMask)
            flags |= KeyEventFlag::shift;
        if (state & LockMask)
            flags |= KeyEventFlag::capsLock;
        if (state & ControlMask)
            flags |= KeyEventFlag::control;
        if (state & optionMasks)
            flags |= KeyEventFlag::option;
        if (state & superMask)
            flags |= KeyEventFlag::command;
        return flags;
    }

    // The X modifier mask of KeyShortcut's bits; none when the keyboard lacks one of them.
    std::optional<unsigned> xModifiers(quint32 modifiers) const
    {
        unsigned mask = 0;
        if (modifiers & KeyShortcut::controlBit)
            mask |= ControlMask;
        if (modifiers & KeyShortcut::shiftBit)
            mask |= ShiftMask;
        if (modifiers & KeyShortcut::optionBit) {
            if (!altMask)
                return std::nullopt;
            mask |= altMask;
        }
        if (modifiers & KeyShortcut::commandBit) {
            if (!superMask)
                return std::nullopt;
            mask |= superMask;
        }
        return mask;
    }

    unsigned lockMasks() const { return LockMask | numLockMask; }

    std::vector<unsigned> lockCombinations() const
    {
        std::set<unsigned> combinations{0, LockMask, numLockMask, LockMask | numLockMask};
        return {combinations.begin(), combinations.end()};
    }

    std::optional<quint16> keyCodeOf(unsigned keycode) const
    {
        if (const auto it = codeOfKeycode.find(keycode); it != codeOfKeycode.end())
            return it->second;
        const auto code = KeysymTable::keyCodeForKeysym(XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0));
        return code && placeless(*code) ? code : std::nullopt;
    }

    const HotKey *hotKeyFor(const XKeyEvent &event) const
    {
        const unsigned state = event.state & kModifierBits & ~lockMasks();
        for (const auto &[ref, hotKey] : hotKeys)
            if (hotKey.keycode == event.keycode && hotKey.modifiers == state)
                return &hotKey;
        return nullptr;
    }

    // Whether the X input focus is on one of Parlo's windows, so that Qt gets the keys. Qt's
    // own focus window is no test: a tray icon embedded in an XEmbed tray becomes it when the
    // tray says so, while the keyboard stays with the application in front. A round trip:
    // only for the rare modifier changes.
    bool parloHasKeyboardFocus() const
    {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return false;
        Window focus = None;
        int revertTo = 0;
        XGetInputFocus(display, &focus, &revertTo);
        if (focus == None || focus == PointerRoot)
            return false;
        const QWindowList windows = QGuiApplication::allWindows();
        return std::any_of(windows.begin(), windows.end(),
                           [focus](const QWindow *window) { return window->handle() && window->winId() == focus; });
    }

    // Raw events are read for the global monitors and while a local monitor takes key-downs.
    void updateRawEvents() { selectRawEvents(!globalMonitors.empty() || (local && local->takesKeyDowns())); }

    // Whether the server keeps the press of this key, with these modifier flags held, from
    // every window: the layout binds it to the switch to a text console.
    bool serverKeepsPress(unsigned keycode, quint64 flags) const
    {
        unsigned mods = 0;
        if (flags & KeyEventFlag::shift)
            mods |= ShiftMask;
        if (flags & KeyEventFlag::control)
            mods |= ControlMask;
        if (flags & KeyEventFlag::option)
            mods |= altMask;
        if (flags & KeyEventFlag::command)
            mods |= superMask;
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        unsigned modsUsed = 0;
        KeySym sym = NoSymbol;
        if (!XkbLookupKeySym(display, KeyCode(keycode), XkbBuildCoreState(mods, state.group), &modsUsed, &sym))
            return false;
        return sym >= kFirstConsoleSwitch && sym <= kLastConsoleSwitch;
    }

    void selectRawEvents(bool on)
    {
        if (on == rawEventsSelected || xiOpcode < 0)
            return;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (on) {
            XISetMask(bits, XI_RawKeyPress);
            XISetMask(bits, XI_RawKeyRelease);
        }
        XIEventMask mask{XIAllMasterDevices, on ? int(sizeof bits) : 0, bits};
        ErrorTrap trap(display);
        XISelectEvents(display, root, &mask, 1);
        if (on) {
            // Keys already held when watching starts count as held.
            char keys[32] = {};
            XQueryKeymap(display, keys);
            std::set<quint16> held;
            for (unsigned keycode = 8; keycode < 256; ++keycode)
                if (keys[keycode / 8] & (1 << (keycode % 8)))
                    if (const auto code = keyCodeOf(keycode))
                        held.insert(*code);
            rawTracker.reset(held);
        }
        rawEventsSelected = on && trap.sync();
    }
};

X11HotKeys::X11HotKeys(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->local = std::make_unique<ApplicationKeyMonitor>(
        [this](quint32 scanCode, quint32 keysym) {
            if (scanCode)
                if (const auto code = storedKeyCode(scanCode))
                    return code;
            return KeysymTable::keyCodeForKeysym(keysym);
        },
        [p = d.get()](quint32 state) {
            return p->display ? p->flagsOfState(state) : ApplicationKeyMonitor::flagsFromXState(state);
        });
    d->local->setCatchUp([this] {
        // What the server sent this connection before the window's key event (a raw press it
        // kept from the window) comes first: a round trip brings all of it in.
        if (d->display && d->rawEventsSelected) {
            XSync(d->display, False);
            processEvents();
        }
    });

    d->display = XOpenDisplay(nullptr);
    if (!d->display)
        return;
    d->root = DefaultRootWindow(d->display);
    {
        ErrorTrap trap(d->display);
        int opcode = 0, event = 0, error = 0;
        // From 2.1 on, raw events come while another client (Qt, for the shortcut recorder)
        // holds the keyboard; 2.0 gives them to the grabbing client alone.
        int major = 2, minor = 2;
        if (XQueryExtension(d->display, "XInputExtension", &opcode, &event, &error)
            && XIQueryVersion(d->display, &major, &minor) == Success)
            d->xiOpcode = opcode;
        Bool supported = False;
        XkbSetDetectableAutoRepeat(d->display, True, &supported);
        int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
        if (XkbQueryExtension(d->display, &xkbOpcode, &d->xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
            // A new keymap (setxkbmap), changed key symbols, or another group of the keymap
            // (the user's layout switch) change what a key prints.
            const unsigned long keymapEvents = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
            XkbSelectEvents(d->display, XkbUseCoreKbd, keymapEvents, keymapEvents);
            XkbSelectEventDetails(d->display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
        } else {
            d->xkbEventBase = -1;
        }
        d->readModifierMap();
        d->readKeyNames();
    }
    d->notifier = new QSocketNotifier(ConnectionNumber(d->display), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &X11HotKeys::processEvents);
    scheduleProcessEvents();
}

X11HotKeys::~X11HotKeys()
{
    d->local.reset();
    if (!d->display)
        return;
    delete d->notifier;
    // Closing the connection gives back every grab and selection.
    XCloseDisplay(d->display);
}

bool X11HotKeys::isConnected() const
{
    return d->display != nullptr;
}

void X11HotKeys::installHandler(Handler handler)
{
    d->handler = std::move(handler);
}

std::optional<GlobalHotKeys::HotKeyRef> X11HotKeys::registerHotKey(quint32 keyCode, quint32 modifiers)
{
    if (!d->display)
        return std::nullopt;
    const unsigned keycode = d->keycodeFor(keyCode).value_or(0);
    const auto mask = d->xModifiers(modifiers);
    if (!keycode || !mask)
        return std::nullopt;

    HotKey hotKey{keycode, *mask, {}};
    for (const unsigned locks : d->lockCombinations())
        hotKey.grabs.push_back({keycode, *mask | locks});

    bool granted = false;
    {
        // A grab another client holds fails with BadAccess, reported asynchronously: sync to
        // hear about it while the trap is in place.
        ErrorTrap trap(d->display);
        std::vector<Grab> fresh;
        for (const Grab &grab : hotKey.grabs) {
            if (d->grabCounts.contains(grab))
                continue; // ours already, for another hot key
            XGrabKey(d->display, static_cast<int>(grab.keycode), grab.modifiers, d->root, False, GrabModeAsync,
                     GrabModeAsync);
            fresh.push_back(grab);
        }
        granted = trap.sync();
        if (!granted) {
            // Undoing a grab that was refused is harmless: only our own grabs are released.
            for (const Grab &grab : fresh)
                XUngrabKey(d->display, static_cast<int>(grab.keycode), grab.modifiers, d->root);
        }
    }
    scheduleProcessEvents();
    if (!granted)
        return std::nullopt;

    for (const Grab &grab : hotKey.grabs)
        ++d->grabCounts[grab];
    const HotKeyRef ref{++d->nextRef};
    d->hotKeys.emplace(ref, std::move(hotKey));
    return ref;
}

void X11HotKeys::unregisterHotKey(HotKeyRef ref)
{
    const auto it = d->hotKeys.find(ref);
    if (it == d->hotKeys.end() || !d->display)
        return;
    {
        ErrorTrap trap(d->display);
        for (const Grab &grab : it->second.grabs) {
            if (--d->grabCounts[grab] > 0)
                continue;
            d->grabCounts.erase(grab);
            XUngrabKey(d->display, static_cast<int>(grab.keycode), grab.modifiers, d->root);
        }
    }
    d->hotKeys.erase(it);
    scheduleProcessEvents();
}

std::optional<KeyEventMonitoring::MonitorToken> X11HotKeys::addGlobalMonitor(quint32 mask, GlobalHandler handler)
{
    // Only modifier changes are watched globally; other applications' key presses are theirs.
    if (!d->display || d->xiOpcode < 0 || !(mask & KeyEventMask::flagsChanged))
        return std::nullopt;
    d->selectRawEvents(true);
    if (!d->rawEventsSelected)
        return std::nullopt;
    const MonitorToken token{++d->nextToken};
    d->globalMonitors.push_back({token, std::move(handler)});
    scheduleProcessEvents();
    return token;
}

std::optional<KeyEventMonitoring::MonitorToken> X11HotKeys::addLocalMonitor(quint32 mask, LocalHandler handler)
{
    const MonitorToken token{++d->nextToken};
    d->local->add(token, mask, std::move(handler));
    if (d->display) {
        d->updateRawEvents();
        scheduleProcessEvents();
    }
    return token;
}

void X11HotKeys::removeMonitor(MonitorToken token)
{
    if (d->local->remove(token)) {
        if (d->display) {
            d->updateRawEvents();
            scheduleProcessEvents();
        }
        return;
    }
    auto &monitors = d->globalMonitors;
    monitors.erase(std::remove_if(monitors.begin(), monitors.end(), [token](const GlobalMonitor &m) { return m.token == token; }),
                   monitors.end());
    if (monitors.empty() && d->display) {
        d->updateRawEvents();
        scheduleProcessEvents();
    }
}

void X11HotKeys::scheduleProcessEvents()
{
    // A round trip may leave events in Xlib's queue with nothing left to read on the
    // socket, so the notifier would not fire for them.
    if (d->processScheduled || !d->display)
        return;
    d->processScheduled = true;
    QMetaObject::invokeMethod(this, &X11HotKeys::processEvents, Qt::QueuedConnection);
}

void X11HotKeys::processEvents()
{
    d->processScheduled = false;
    const QPointer<X11HotKeys> alive(this);
    const auto emitHotKey = [&](EventKind kind) {
        if (d->handler)
            d->handler(kind);
    };

    while (alive && d->display && XPending(d->display) > 0) {
        XEvent event;
        XNextEvent(d->display, &event);
        switch (event.type) {
        case KeyPress: {
            // Key events reach this connection only through our grabs: the combination going
            // down (and repeating), or other keys pressed while it is held.
            const HotKey *hotKey = d->hotKeyFor(event.xkey);
            if (d->hold.keyPressed(event.xkey.keycode, hotKey ? hotKey->modifiers : 0, hotKey != nullptr))
                emitHotKey(EventKind::pressed);
            break;
        }
        case KeyRelease: {
            const auto modifier = d->modifierOfKeycode.find(event.xkey.keycode);
            const unsigned modifierBits = modifier != d->modifierOfKeycode.end() ? modifier->second : 0;
            if (d->hold.keyReleased(event.xkey.keycode, modifierBits))
                emitHotKey(EventKind::released);
            break;
        }
        case GenericEvent: {
            XGenericEventCookie *cookie = &event.xcookie;
            if (cookie->extension != d->xiOpcode || !XGetEventData(d->display, cookie))
                break;
            const bool down = cookie->evtype == XI_RawKeyPress;
            const bool up = cookie->evtype == XI_RawKeyRelease;
            const unsigned keycode = static_cast<unsigned>(static_cast<XIRawEvent *>(cookie->data)->detail);
            XFreeEventData(d->display, cookie);
            if (!down && !up)
                break;
            const auto code = d->keyCodeOf(keycode);
            if (down && code && !ModifierKeyTracker::isModifierKey(*code) && d->local->takesKeyDowns()
                && d->serverKeepsPress(keycode, d->rawTracker.flags()) && d->parloHasKeyboardFocus()) {
                // Parlo's window never gets this press; its local monitors hear of it here.
                d->local->dispatch(KeyEvent{KeyEvent::Type::keyDown, *code, d->rawTracker.flags()});
                break;
            }
            const auto changed = code ? d->rawTracker.keyChanged(*code, down) : std::nullopt;
            if (!changed || d->globalMonitors.empty())
                break;
            // Keys typed into Parlo's own windows are the local monitors' to report.
            if (d->parloHasKeyboardFocus())
                break;
            const std::vector<GlobalMonitor> monitors = d->globalMonitors;
            for (const GlobalMonitor &monitor : monitors) {
                if (!alive)
                    return;
                const bool present = std::any_of(d->globalMonitors.begin(), d->globalMonitors.end(),
                                                 [&](const GlobalMonitor &m) { return m.token == monitor.token; });
                if (present)
                    monitor.handler(*changed);
            }
            break;
        }
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request == MappingModifier || event.xmapping.request == MappingKeyboard) {
                d->readModifierMap();
                d->readKeyNames();
                d->layoutChangePending = true;
            }
            break;
        default:
            if (d->xkbEventBase >= 0 && event.type == d->xkbEventBase) {
                const auto &xkb = reinterpret_cast<const XkbAnyEvent &>(event);
                if (xkb.xkb_type == XkbNewKeyboardNotify || xkb.xkb_type == XkbMapNotify) {
                    // Selecting these takes the core MappingNotify's place: Xlib's own copy
                    // of the keymap, which keysym lookups use, is brought up to date here.
                    if (xkb.xkb_type == XkbMapNotify)
                        XkbRefreshKeyboardMapping(&reinterpret_cast<XkbMapNotifyEvent &>(event));
                    d->readModifierMap();
                    d->readKeyNames();
                    d->layoutChangePending = true;
                } else if (xkb.xkb_type == XkbStateNotify
                           && (reinterpret_cast<const XkbStateNotifyEvent &>(event).changed & XkbGroupStateMask)) {
                    d->layoutChangePending = true;
                }
            }
            break;
        }
    }
    // A new keymap comes as several events: one notification for all of them.
    if (alive && d->layoutChangePending && !XPending(d->display)) {
        d->layoutChangePending = false;
        if (d->layoutChanged)
            d->layoutChanged();
    }
}

void X11HotKeys::setChangeHandler(std::function<void()> handler)
{
    d->layoutChanged = std::move(handler);
}

void X11HotKeys::processQueuedEventsSoon() const
{
    if (d->display && XEventsQueued(d->display, QueuedAlready) > 0)
        const_cast<X11HotKeys *>(this)->scheduleProcessEvents();
}

std::optional<unsigned> X11HotKeys::xKeycode(quint32 keyCode) const
{
    if (!d->display)
        return std::nullopt;
    const auto keycode = d->keycodeFor(keyCode); // may fetch the keyboard map
    processQueuedEventsSoon();
    return keycode;
}

std::optional<quint16> X11HotKeys::storedKeyCode(unsigned xKeycode) const
{
    if (!d->display)
        return std::nullopt;
    const auto code = d->keyCodeOf(xKeycode); // may fetch the keyboard map
    processQueuedEventsSoon();
    return code;
}

std::optional<KeyShortcut::KeyCap> X11HotKeys::keyCap(quint32 keyCode)
{
    const auto keycode = xKeycode(keyCode);
    if (!keycode)
        return std::nullopt;
    // Asked afresh each time: the user may have switched layouts since.
    XkbStateRec state{};
    XkbGetState(d->display, XkbUseCoreKbd, &state);
    XkbDescPtr xkb = XkbGetMap(d->display, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!xkb) {
        processQueuedEventsSoon();
        return std::nullopt;
    }
    std::optional<KeyShortcut::KeyCap> cap;
    const KeyCode kc = KeyCode(*keycode);
    if (const int groups = XkbKeyNumGroups(xkb, kc); groups > 0) {
        const int group = state.group < groups ? state.group : 0;
        const int width = XkbKeyGroupWidth(xkb, kc, group);
        const auto text = [&](int level) {
            if (level >= width)
                return QString();
            char utf8[8] = {};
            const int length = xkb_keysym_to_utf8(xkb_keysym_t(XkbKeySymEntry(xkb, kc, level, group)), utf8, sizeof utf8);
            return length > 1 ? QString::fromUtf8(utf8, length - 1) : QString();
        };
        cap = KeyShortcut::KeyCap{text(0), text(1)};
    }
    XkbFreeKeyboard(xkb, 0, True);
    processQueuedEventsSoon();
    return cap;
}
