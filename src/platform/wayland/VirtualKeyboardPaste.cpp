#include "VirtualKeyboardPaste.h"

#include "VirtualKeyboard.h"
#include "platform/linux/XTestKeyboard.h"

bool VirtualKeyboardPaste::canPostPaste()
{
    return m_keyboard.isAvailable();
}

void VirtualKeyboardPaste::postPaste()
{
    // Wayland app ids are reverse domain names ("org.kde.konsole") or plain names ("foot").
    const QString appID = m_frontAppID();
    const bool terminal =
        !appID.isEmpty()
        && XTestKeyboard::pasteKeys({appID.section(u'.', -1).toLower(), appID.toLower()}) != XTestKeyboard::PasteKeys::controlV;
    QStringList modifiers{QStringLiteral("Control_L")};
    if (terminal)
        modifiers << QStringLiteral("Shift_L");
    m_keyboard.tap(QStringLiteral("v"), modifiers);
}
