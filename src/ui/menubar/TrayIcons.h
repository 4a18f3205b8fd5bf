#pragma once
// The tray icon's images, drawn here so they stay crisp at any tray size and need no files.

#include "core/DictationTypes.h"

#include <QColor>
#include <QIcon>

namespace TrayIcons {

// Parlo's own mark for the resting state, monochrome in `ink`.
QIcon idle(const QColor &ink);
QIcon recording();
QIcon busy(const QColor &ink);  // transcribing or inserting
QIcon warning();

QIcon forState(const DictationState &state, const QColor &ink);

} // namespace TrayIcons
