/*
 * Picks the paste keystroke from the app id of the window in front and types it on the virtual
 * keyboard. pasteSource uses the same lookup, so the primary selection is chosen exactly when
 * Shift+Insert will be typed.
 */
#include "VirtualKeyboardPaste.h"

#include "VirtualKeyboard.h"
#include "platform/freedesktop/PasteKeys.h"

bool VirtualKeyboardPaste::canPostPaste()
{
    return m_keyboard.isAvailable();
}

namespace {

// Wayland app ids are reverse domain names ("org.kde.konsole") or plain names ("foot"); an
// XWayland window's is its X11 class ("XTerm").
PasteKeys pasteKeysOf(const QString &appID)
{
    if (appID.isEmpty())
        return PasteKeys::controlV;
    // "org.kde.konsole" is looked up as "konsole" and "org.kde.konsole"; "XTerm" is looked up as
    // "xterm" under both.
    return pasteKeysFor({appID.section(u'.', -1).toLower(), appID.toLower()});
}

} // namespace

SyntheticKeyboard::PasteSource VirtualKeyboardPaste::pasteSource()
{
    return pasteKeysOf(m_frontAppID()) == PasteKeys::shiftInsert ? PasteSource::primarySelection
                                                                                 : PasteSource::clipboard;
}

void VirtualKeyboardPaste::postPaste()
{
    switch (pasteKeysOf(m_frontAppID())) {
    case PasteKeys::controlV:
        m_keyboard.tap(QStringLiteral("v"), {QStringLiteral("Control_L")});
        break;
    case PasteKeys::controlShiftV:
        m_keyboard.tap(QStringLiteral("v"), {QStringLiteral("Control_L"), QStringLiteral("Shift_L")});
        break;
    case PasteKeys::shiftInsert:
        m_keyboard.tap(QStringLiteral("Insert"), {QStringLiteral("Shift_L")});
        break;
    }
}
