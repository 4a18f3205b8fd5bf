#pragma once
// The sentences of text delivery, in one place: why a transcript was not inserted, or what
// the user should know about how it was.

#include <QString>

namespace DeliveryMessages {

QString notTrusted();
QString appChanged();
QString secureField();
// Left on the clipboard: the desktop shows Parlo only some applications, and none was in front.
QString unseenApp();
// Left on the clipboard: the application in front showed no sign of taking the paste.
QString pasteNotTaken();
// Pasted, but what was on the clipboard before could not all be read to give back.
QString clipboardNotRestored();
// Left on the clipboard: the desktop lets Parlo post no keystroke.
QString cannotType();

} // namespace DeliveryMessages
