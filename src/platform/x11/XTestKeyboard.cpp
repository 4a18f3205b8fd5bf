#include "XTestKeyboard.h"

#include "X11ActiveWindow.h"
#include "platform/freedesktop/PasteKeys.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <QList>

#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { free(p); }
};

} // namespace

XTestKeyboard::XTestKeyboard(X11ActiveWindow &activeWindow) : m_activeWindow(activeWindow)
{
    if (Display *display = m_activeWindow.display()) {
        int event = 0, error = 0, major = 0, minor = 0;
        m_available = XTestQueryExtension(display, &event, &error, &major, &minor);
    }
}

bool XTestKeyboard::modifiersHeld()
{
    Display *display = m_activeWindow.display();
    if (!display)
        return false;
    // The keys down right now against the keys that act as modifiers. Lock states (Caps Lock,
    // Num Lock switched on) are not keys held and do not count.
    xcb_connection_t *c = XGetXCBConnection(display);
    const std::unique_ptr<xcb_query_keymap_reply_t, FreeDeleter> keymap(
        xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    const std::unique_ptr<xcb_get_modifier_mapping_reply_t, FreeDeleter> modifiers(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!keymap || !modifiers)
        return false;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int count = xcb_get_modifier_mapping_keycodes_length(modifiers.get());
    for (int i = 0; i < count; ++i) {
        const xcb_keycode_t code = codes[i];
        if (code != 0 && (keymap->keys[code / 8] & (1 << (code % 8))))
            return true;
    }
    return false;
}

SyntheticKeyboard::PasteSource XTestKeyboard::pasteSource()
{
    return pasteKeysFor(m_activeWindow.activeWindowClass()) == PasteKeys::shiftInsert ? PasteSource::primarySelection
                                                                                     : PasteSource::clipboard;
}

void XTestKeyboard::postPaste()
{
    Display *display = m_activeWindow.display();
    if (!display || !m_available)
        return;
    QList<KeySym> keys;
    switch (pasteKeysFor(m_activeWindow.activeWindowClass())) {
    case PasteKeys::controlV:
        keys = {XK_Control_L, XK_v};
        break;
    case PasteKeys::controlShiftV:
        keys = {XK_Control_L, XK_Shift_L, XK_v};
        break;
    case PasteKeys::shiftInsert:
        keys = {XK_Shift_L, XK_Insert};
        break;
    }
    QList<KeyCode> codes;
    for (const KeySym key : keys)
        codes.append(XKeysymToKeycode(display, key));
    // Without a key to press there is no keystroke to post.
    if (codes.contains(KeyCode(0)))
        return;
    for (const KeyCode code : codes)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto code = codes.crbegin(); code != codes.crend(); ++code)
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    XFlush(display);
}
