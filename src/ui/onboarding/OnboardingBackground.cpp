/*
 * Fills a widget with a soft blend of nine mesh colours. colorAt first finds the mesh parameters
 * (u, v) for a point: u is simply x, and v is solved from the bent row heights. It then
 * interpolates each colour channel, first along the rows and then down the columns. render calls
 * colorAt once for every pixel. MeshBackground keeps the last image and renders again only when
 * its size or the palette's dark scheme changes.
 */
#include "OnboardingBackground.h"

#include "ui/settings/SettingsForm.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace OnboardingBackground {

namespace {

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

// Three values at 0, ½ and 1, joined by cubic Hermite pieces whose slopes are the neighbours'
// differences: smooth through the middle, no flat band at the grid lines.
double smooth3(double a, double b, double c, double t)
{
    // The end slopes are one-sided differences over a half step, and the middle slope is the
    // central difference c − a. For example, a = 0, b = 1, c = 0 gives slopes 2, 0 and −2.
    const double slopes[3] = {2 * (b - a), c - a, 2 * (c - b)};
    const bool first = t < 0.5;
    const double p0 = first ? a : b, p1 = first ? b : c;
    const double m0 = first ? slopes[0] : slopes[1], m1 = first ? slopes[1] : slopes[2];
    // s rescales the chosen half to 0…1; for example, t = 0.75 gives s = 0.5 on the second piece.
    // h = 0.5 scales the slopes to that half's length.
    const double s = first ? t * 2 : (t - 0.5) * 2, h = 0.5;
    const double s2 = s * s, s3 = s2 * s;
    // Hermite basis functions: s = 0 yields p0 and s = 1 yields p1, so the curve passes exactly
    // through a, b and c.
    return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * h * m0 + (-2 * s3 + 3 * s2) * p1 + (s3 - s2) * h * m1;
}

// The quadratic through three values at 0, ½ and 1 (the mesh's rows are bent along a parabola).
double quadratic3(double a, double b, double c, double t)
{
    // Lagrange form: t = 0 gives a, t = ½ gives b, and t = 1 gives c.
    return a * (2 * t - 1) * (t - 1) + b * 4 * t * (1 - t) + c * t * (2 * t - 1);
}

} // namespace

const Mesh &mesh(bool dark)
{
    // Only the centre point is raised (to y = 0.42), so the middle row is the only one that bends.
    static const Mesh light{{
        {0, 0, rgb(0.93, 0.94, 0.93)}, {0.5, 0, rgb(0.93, 0.84, 0.80)}, {1, 0, rgb(0.50, 0.88, 0.82)},
        {0, 0.5, rgb(0.94, 0.86, 0.84)}, {0.5, 0.42, rgb(0.94, 0.58, 0.52)}, {1, 0.5, rgb(0.74, 0.82, 0.76)},
        {0, 1, rgb(0.74, 0.89, 0.84)}, {0.5, 1, rgb(0.90, 0.93, 0.92)}, {1, 1, rgb(0.93, 0.94, 0.94)},
    }};
    static const Mesh darkMesh{{
        {0, 0, rgb(0.11, 0.12, 0.13)}, {0.5, 0, rgb(0.24, 0.15, 0.14)}, {1, 0, rgb(0.10, 0.34, 0.33)},
        {0, 0.5, rgb(0.22, 0.14, 0.14)}, {0.5, 0.42, rgb(0.52, 0.22, 0.20)}, {1, 0.5, rgb(0.14, 0.26, 0.25)},
        {0, 1, rgb(0.11, 0.26, 0.25)}, {0.5, 1, rgb(0.12, 0.15, 0.15)}, {1, 1, rgb(0.11, 0.12, 0.13)},
    }};
    return dark ? darkMesh : light;
}

QColor colorAt(const Mesh &mesh, double x, double y)
{
    // The columns stand at x = 0, ½, 1, so x is the across parameter u. Down each column the
    // rows' heights follow a quadratic in v; find the v whose height is y.
    const double u = std::clamp(x, 0.0, 1.0);
    const double top = quadratic3(mesh[0].y, mesh[1].y, mesh[2].y, u);
    const double middle = quadratic3(mesh[3].y, mesh[4].y, mesh[5].y, u);
    const double bottom = quadratic3(mesh[6].y, mesh[7].y, mesh[8].y, u);
    const double d1 = middle - top, d2 = bottom - top;
    // The quadratic3 form expanded in powers of v gives height(v) = top + b·v + a·v². The check: v
    // = ½ gives top + d1, and v = 1 gives top + d2.
    const double b = 4 * d1 - d2, a = 2 * d2 - 4 * d1;
    // Clamping y into the column's span keeps target between 0 and d2, so v solves within range.
    const double target = std::clamp(y, top, bottom) - top;
    // This takes the positive root of a·v² + b·v − target = 0, or the linear solution when a ≈ 0.
    // Worked case at u = ½: top 0, middle 0.42, bottom 1 give b = 0.68 and a = 0.32. Then y = 0.42
    // yields v = (−0.68 + 1) / 0.64 = 0.5.
    double v = std::abs(a) < 1e-9 ? target / b : (-b + std::sqrt(std::max(0.0, b * b + 4 * a * target))) / (2 * a);
    v = std::clamp(v, 0.0, 1.0);

    double channel[3];
    for (int c = 0; c < 3; ++c) {
        const auto component = [&](int i) {
            const QColor &q = mesh[size_t(i)].color;
            return c == 0 ? q.redF() : c == 1 ? q.greenF() : q.blueF();
        };
        double rows[3];
        for (int r = 0; r < 3; ++r)
            rows[r] = smooth3(component(r * 3), component(r * 3 + 1), component(r * 3 + 2), u);
        // The Hermite pieces can overshoot the given values, so each channel is clamped to 0…1.
        channel[c] = std::clamp(smooth3(rows[0], rows[1], rows[2], v), 0.0, 1.0);
    }
    return QColor::fromRgbF(float(channel[0]), float(channel[1]), float(channel[2]));
}

QImage render(const QSize &size, bool dark)
{
    QImage image(size, QImage::Format_RGB32);
    if (size.isEmpty())
        return image;
    const Mesh &points = mesh(dark);
    // Dividing by size − 1 makes the last pixel land on exactly 1. The max with 1 avoids dividing
    // by zero for a one-pixel width or height.
    const double w = std::max(1, size.width() - 1), h = std::max(1, size.height() - 1);
    for (int py = 0; py < size.height(); ++py) {
        // Format_RGB32 stores each pixel as one QRgb word, so a scan line can be written as an
        // array.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
        for (int px = 0; px < size.width(); ++px)
            line[px] = colorAt(points, px / w, py / h).rgb();
    }
    return image;
}

} // namespace OnboardingBackground

MeshBackground::MeshBackground(QWidget *parent) : QWidget(parent)
{
    // Every pixel is painted, so Qt does not need to clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool MeshBackground::isDark() const { return SettingsForm::isDark(palette()); }

void MeshBackground::paintEvent(QPaintEvent *)
{
    // Per-pixel rendering is costly, so the cached image is reused until the size or the scheme
    // changes.
    if (m_image.size() != size() || m_imageDark != isDark()) {
        m_imageDark = isDark();
        m_image = OnboardingBackground::render(size(), m_imageDark);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

void MeshBackground::changeEvent(QEvent *event)
{
    // A palette change may switch between light and dark. The repaint this schedules compares
    // isDark() against the cached image.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}
