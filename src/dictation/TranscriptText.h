#pragma once
// The last step of every transcript before it reaches another program: a model's output is text
// from outside, and the field it goes into may be a terminal (a newline runs the command line,
// an escape sequence moves the cursor or clears the screen) or show text the other way round
// (a bidi override hides what was typed).

#include <QString>

namespace TranscriptText {

// Drops C0 and C1 control characters and the bidi embedding, override and isolate characters;
// a run of whitespace that holds a control (tab, newline, carriage return …) becomes one space;
// the result is trimmed.
QString forDelivery(const QString &text);

// Whether the text has a letter or digit in any script: punctuation and symbols alone are
// nothing a person said.
bool hasWords(const QString &text);

} // namespace TranscriptText
