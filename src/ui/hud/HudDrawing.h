#pragma once
// The recording HUD's measures and the small pure functions behind its drawing.

#include <QColor>

namespace Hud {

// Waveform: 28 bars 1.5 wide, 3 apart, in a row 28 high.
inline constexpr int kBarCount = 28;
inline constexpr double kBarWidth = 1.5;
inline constexpr double kBarSpacing = 3.0;
inline constexpr double kBarPitch = kBarWidth + kBarSpacing;
inline constexpr int kWaveformWidth = 123; // 28 × 1.5 + 27 × 3
inline constexpr int kWaveformHeight = 28;
// The fraction of the row's width over which the oldest bars fade in from clear.
inline constexpr double kWaveformFade = 0.35;

inline constexpr int kSpinnerSize = 22;
inline constexpr double kSpinnerLineWidth = 3.0;
inline constexpr double kSpinnerArc = 0.28;
inline constexpr double kSpinnerTrackOpacity = 0.22;

inline constexpr int kWaveformTextSpacing = 14;
inline constexpr int kSpinnerTextSpacing = 8;
inline constexpr int kHorizontalPadding = 22;
inline constexpr int kVerticalPadding = 12;

// Redraws of the waveform and the spinner: at most 60 a second.
inline constexpr int kFrameIntervalMs = 17;
// The window's fade in and out.
inline constexpr int kFadeMs = 200;
// The cross-fade when the HUD switches between listening and transcribing.
inline constexpr int kSwitchMs = 250;

QColor coral();
QColor teal();
QColor capsuleFill();
QColor capsuleEdge();
QColor shadowColour();
inline constexpr double kShadowRadius = 14.0;
inline constexpr double kShadowOffsetY = 5.0;

// The height of one bar for a level in 0…1: 3 for silence (up to 0.05), growing to 28 at
// about 0.68 and above.
double barHeight(double level);

// The colour between `from` (fraction 0) and `to` (fraction 1), mixed in OKLab so the
// way between them looks even.
QColor mixPerceptual(const QColor &from, const QColor &to, double fraction);

// The bar and spinner colour `seconds` after the view appeared: coral at 0 s, teal at 3 s,
// coral again at 6 s, and so on.
QColor cycleColour(double seconds);

// The spinner's angle in degrees (clockwise) at a wall-clock time: one turn per second.
double spinnerAngle(qint64 msecsSinceEpoch);

} // namespace Hud
