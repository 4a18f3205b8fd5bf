/*
 * Supplies the HUD's colours, the bar-height curve, a perceptual colour mix done in OKLab, and the
 * time-based colour cycle and spinner angle. Every function is pure and recomputes its result on
 * each call.
 */
#include "HudDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Hud {

QColor coral() { return QColor::fromRgbF(0.94f, 0.50f, 0.43f); }
QColor teal() { return QColor::fromRgbF(0.30f, 0.80f, 0.74f); }
QColor capsuleFill() { return QColor::fromRgbF(0.06f, 0.06f, 0.06f); }
QColor capsuleEdge() { return QColor::fromRgbF(1.f, 1.f, 1.f, 0.12f); }
QColor shadowColour() { return QColor::fromRgbF(0.f, 0.f, 0.f, 0.25f); }

// A level is remapped so that 0.05 becomes 0 and 1 stays 1, then lifted by 1.5 and curved by 0.85.
// Level 0.5 gives about 0.75, or 21.7 px. Levels from about 0.68 up are capped at 28 px; 0.05 and
// below give 3 px.
double barHeight(double level)
{
    const double t = (level - 0.05) / 0.95;
    const double h = std::pow((t > 0 ? t : 0.0) * 1.5, 0.85);
    return std::min(h, 1.0) * 25.0 + 3.0;
}

namespace {

struct Lab
{
    double L, a, b;
};

// These are the sRGB transfer function and its inverse: the mixing must happen on linear light,
// not on gamma-encoded channels.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toGamma(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

// Linear RGB goes through the LMS cone space and a cube root into OKLab, following the published
// matrices.
Lab toOklab(const QColor &colour)
{
    const double r = toLinear(colour.redF()), g = toLinear(colour.greenF()), b = toLinear(colour.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

QColor fromOklab(const Lab &lab, double alpha)
{
    const double l = std::pow(lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    // A mix can land slightly outside the sRGB gamut, so each channel is clamped to 0…1.
    auto channel = [](double linear) { return float(std::clamp(toGamma(linear), 0.0, 1.0)); };
    return QColor::fromRgbF(channel(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
                            channel(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
                            channel(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s), float(alpha));
}

} // namespace

// Alpha is interpolated linearly alongside the OKLab mix. A fraction outside 0…1 is clamped, so
// the result never goes past either end.
QColor mixPerceptual(const QColor &from, const QColor &to, double fraction)
{
    const Lab a = toOklab(from), b = toOklab(to);
    const double f = std::clamp(fraction, 0.0, 1.0);
    return fromOklab({a.L + (b.L - a.L) * f, a.a + (b.a - a.a) * f, a.b + (b.b - a.b) * f},
                     from.alphaF() + (to.alphaF() - from.alphaF()) * f);
}

QColor cycleColour(double seconds)
{
    // The cosine eases the fraction between 0 and 1 over a 6 s period: at 1.5 s it is 0.5, halfway
    // from coral to teal.
    return mixPerceptual(coral(), teal(), 0.5 - 0.5 * std::cos(std::numbers::pi * seconds / 3.0));
}

double spinnerAngle(qint64 msecsSinceEpoch)
{
    // The double modulo keeps times before the epoch in range: −250 ms gives 750, or 270°, and
    // 1250 ms gives 250, or 90°.
    const qint64 withinSecond = ((msecsSinceEpoch % 1000) + 1000) % 1000;
    return double(withinSecond) * 360.0 / 1000.0;
}

} // namespace Hud
