#pragma once
// The tray icon's images, drawn here so they stay crisp at any tray size and need no files.
// The two monochrome ones are also installed as symbolic icons (made from the same shapes at
// build time), for trays that draw them in their own foreground colour.

#include "core/DictationTypes.h"

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QString>

namespace TrayIcons {

// Parlo's own mark for the resting state, monochrome in `ink`.
QIcon idle(const QColor &ink);
QIcon recording();
QIcon busy(const QColor &ink);  // transcribing or inserting
QIcon warning();

QIcon forState(const DictationState &state, const QColor &ink);

// The monochrome marks as filled shapes on a 32 × 32 grid.
QPainterPath idleShape();
QPainterPath busyShape();
// The installed symbolic icon's name for the state; empty where the icon has colours of its own.
QString symbolicName(const DictationState &state);
// A symbolic icon file of the shape.
QByteArray symbolicSvg(const QPainterPath &shape);

} // namespace TrayIcons
