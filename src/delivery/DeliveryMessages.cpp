/*
 * Returns the fixed English sentences shown when delivering a transcript fails or only partly
 * succeeds. The three cases that leave the text on the clipboard append one shared sentence
 * telling the user to paste it with Ctrl+V.
 */
#include "DeliveryMessages.h"

namespace DeliveryMessages {

namespace {

// Begins with a space so it can follow a full sentence directly.
const QString kOnClipboard = QStringLiteral(" The text is on the clipboard: press Ctrl+V to paste it.");

} // namespace

QString notTrusted() { return QStringLiteral("Parlo needs Accessibility permission to insert text."); }
QString appChanged() { return QStringLiteral("The active app changed before the text was ready."); }
QString secureField() { return QStringLiteral("The focused field is a secure field."); }
QString unseenApp() { return QStringLiteral("Parlo can't see which app is in front on this desktop.") + kOnClipboard; }
QString pasteNotTaken() { return QStringLiteral("The app didn't take the pasted text.") + kOnClipboard; }

QString clipboardNotRestored()
{
    return QStringLiteral("The text was pasted, but Parlo couldn't read everything that was on the clipboard in "
                          "time, so some of it wasn't put back.");
}

QString cannotType() { return QStringLiteral("Parlo can't type into this app on this desktop.") + kOnClipboard; }

} // namespace DeliveryMessages
