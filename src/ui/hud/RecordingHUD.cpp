/*
 * Draws the recording HUD as a rounded capsule: a waveform indicator while recording, otherwise a
 * spinner, next to a text label. `followState` rebuilds the indicator when the coordinator
 * switches between recording and not, and cross-fades it in through `m_switch` and
 * `setContentOpacity`. The size is fixed from a reserved layout wide enough for either state. In
 * translucent mode a blurred shadow, cached per device pixel ratio, is drawn around the capsule;
 * otherwise the window is masked to the capsule's outline.
 */
#include "RecordingHUD.h"

#include "HudDrawing.h"
#include "Spinner.h"
#include "Waveform.h"
#include "dictation/DictationCoordinator.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

const QString kListening = QStringLiteral("Listening");
const QString kTranscribing = QStringLiteral("Transcribing…");

// Screen readers see the capsule as one element with one label, not its parts.
class HudAccessible : public QAccessibleWidget
{
public:
    explicit HudAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Window) {}
    // Reporting no children hides the waveform, spinner and text from accessibility tools, leaving
    // only the widget's accessible name.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

QAccessibleInterface *hudAccessibleFactory(const QString &className, QObject *object)
{
    // Returning null for every other class leaves those objects to Qt's other factories.
    if (className == QLatin1String("RecordingHUD") && object && object->isWidgetType())
        return new HudAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// Three box blurs in a row come close to a Gaussian of the same spread (sigma).
void blurAlpha(std::vector<float> &alpha, int width, int height, double sigma)
{
    // The box radius is chosen so that three passes match the given sigma. For sigma 7: √197 ≈
    // 14.04, minus 1 and halved gives 6.52, which rounds to 7, a 15-pixel window.
    const int radius = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    // Each row or column is copied out first, because the results are written back in place while
    // the window still needs the original values.
    std::vector<float> line(size_t(std::max(width, height)));
    auto pass = [&](int count, int length, auto at) {
        for (int c = 0; c < count; ++c) {
            for (int i = 0; i < length; ++i)
                line[size_t(i)] = at(c, i);
            // The starting sum covers the window around index 0; samples past either edge count as
            // zero, which darkens the border toward clear.
            float sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < length) ? line[size_t(i)] : 0.f;
            for (int i = 0; i < length; ++i) {
                at(c, i) = sum / float(2 * radius + 1);
                const int out = i - radius, in = i + radius + 1;
                // The window slides by adding the sample entering on the right and subtracting the
                // one leaving on the left, so each pass costs the same whatever the radius.
                sum += (in < length ? line[size_t(in)] : 0.f) - (out >= 0 ? line[size_t(out)] : 0.f);
            }
        }
    };
    // Each round blurs rows and then columns, and the three rounds give the Gaussian-like falloff.
    for (int round = 0; round < 3; ++round) {
        pass(height, width, [&](int y, int x) -> float & { return alpha[size_t(y * width + x)]; });
        pass(width, height, [&](int x, int y) -> float & { return alpha[size_t(y * width + x)]; });
    }
}

} // namespace

RecordingHUD::RecordingHUD(DictationCoordinator &coordinator, QWidget *parent)
    : QWidget(parent), m_coordinator(coordinator)
{
    // The static initializer installs the accessibility factory once per process, however many
    // HUDs are built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(hudAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setFocusPolicy(Qt::NoFocus);
    m_switch.setStartValue(0.0);
    m_switch.setEndValue(1.0);
    m_switch.setDuration(Hud::kSwitchMs);
    // A critically damped spring: quick at first, settling without overshoot.
    m_switch.setEasingCurve(QEasingCurve::OutCubic);
    // The animation runs from 0 to 1, so the new indicator and the text fade in from clear.
    connect(&m_switch, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setContentOpacity(value.toReal()); });

    // The starting state is taken directly from the coordinator, because `followState` reacts only
    // to later changes.
    m_listening = coordinator.state().is(DictationState::Kind::recording);
    rebuildContent();
    // The widget gets a fixed size from `sizeHint`, so the capsule keeps one size in both states.
    setFixedSize(sizeHint());
    relayout();
    updateMask();
    connect(&coordinator, &DictationCoordinator::stateChanged, this, &RecordingHUD::followState);
}

RecordingHUD::~RecordingHUD() = default;

QMargins RecordingHUD::shadowMargins()
{
    // With a radius of 14 and an offset of 5, the margins are 14 left and right, 9 on top and 19
    // below, since the shadow falls downward.
    const int spread = int(Hud::kShadowRadius), down = int(Hud::kShadowOffsetY);
    return {spread, spread - down, spread, spread + down};
}

QFont RecordingHUD::textFont() const
{
    // The callout style: a step below body text, medium weight.
    QFont f = font();
    // A font can be sized in points or in pixels. Either way it is scaled by 12/13, so 13 becomes
    // 12, and a pixel size never drops below 1.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 12.0 / 13.0);
    else
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * 12.0 / 13.0))));
    f.setWeight(QFont::Medium);
    return f;
}

QSize RecordingHUD::capsuleSize() const
{
    // The reserved layout: the waveform's room and the longer text side by side, so both
    // states fit without the capsule changing size.
    const QFontMetricsF metrics(textFont());
    // Both labels are measured and the wider one is reserved, always beside the waveform's width,
    // which is the wider indicator.
    const double textWidth = std::max(metrics.horizontalAdvance(kTranscribing), metrics.horizontalAdvance(kListening));
    const int width = Hud::kWaveformWidth + Hud::kWaveformTextSpacing + int(std::ceil(textWidth));
    // The row is as tall as its tallest item: the 28-pixel waveform, the spinner or the text line.
    const int height = std::max({Hud::kWaveformHeight, Hud::kSpinnerSize, int(std::ceil(metrics.height()))});
    return {width + 2 * Hud::kHorizontalPadding, height + 2 * Hud::kVerticalPadding};
}

QSize RecordingHUD::sizeHint() const
{
    const QMargins m = shadowMargins();
    return capsuleSize().grownBy(m);
}

QRect RecordingHUD::capsuleRect() const { return QRect(QPoint(0, 0), size()).marginsRemoved(shadowMargins()); }

QPainterPath RecordingHUD::capsulePath() const
{
    QPainterPath path;
    const QRectF r = capsuleRect();
    // A corner radius of half the height makes the ends full semicircles.
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return path;
}

QString RecordingHUD::text() const { return m_listening ? kListening : kTranscribing; }

void RecordingHUD::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    if (m_waveform)
        m_waveform->setAnimated(!reduceMotion);
    if (m_spinner)
        m_spinner->setAnimated(!reduceMotion);
    // A fade already running is cut short and the content is shown at full opacity.
    if (reduceMotion && m_switch.state() == QAbstractAnimation::Running) {
        m_switch.stop();
        setContentOpacity(1.0);
    }
}

void RecordingHUD::setTranslucent(bool translucent)
{
    if (translucent == m_translucent)
        return;
    m_translucent = translucent;
    updateMask();
    update();
}

void RecordingHUD::updateMask()
{
    // A translucent window needs no mask, because the shadow is painted outside the capsule. An
    // opaque window is clipped to the capsule's polygon instead.
    if (m_translucent)
        clearMask();
    else
        setMask(QRegion(capsulePath().toFillPolygon().toPolygon()));
}

void RecordingHUD::followState(const DictationState &state)
{
    const bool listening = state.is(DictationState::Kind::recording);
    // Only the recording or not-recording distinction matters here; changes between other states
    // keep the spinner as it is.
    if (listening == m_listening)
        return;
    m_listening = listening;
    rebuildContent();
    // A hidden HUD, or one with reduced motion, switches at once at full opacity.
    if (isVisible() && !m_reduceMotion) {
        setContentOpacity(0.0);
        m_switch.start();
    }
}

void RecordingHUD::rebuildContent()
{
    // The indicator of each state is made anew when the state begins: a fresh history and a
    // colour cycle that starts at coral.
    m_switch.stop();
    // The old indicators are deleted and their pointers nulled before the new ones are made, so
    // only one ever exists.
    delete std::exchange(m_waveform, nullptr);
    delete std::exchange(m_spinner, nullptr);
    if (m_listening)
        m_waveform = new Waveform(m_coordinator, !m_reduceMotion, this);
    else
        m_spinner = new Spinner(!m_reduceMotion, Hud::kSpinnerSize, this);
    setAccessibleName(m_listening ? QStringLiteral("Parlo is listening") : QStringLiteral("Parlo is transcribing"));
    // The opacity is reset to full here; `followState` lowers it to 0 right after when it wants a
    // fade.
    setContentOpacity(1.0);
    relayout();
    if (m_waveform)
        m_waveform->show();
    if (m_spinner)
        m_spinner->show();
    update();
}

void RecordingHUD::relayout()
{
    const QFontMetricsF metrics(textFont());
    const QRect content = capsuleRect().marginsRemoved(
        {Hud::kHorizontalPadding, Hud::kVerticalPadding, Hud::kHorizontalPadding, Hud::kVerticalPadding});
    const int indicatorWidth = m_listening ? Hud::kWaveformWidth : Hud::kSpinnerSize;
    const int spacing = m_listening ? Hud::kWaveformTextSpacing : Hud::kSpinnerTextSpacing;
    const int rowWidth = indicatorWidth + spacing + int(std::ceil(metrics.horizontalAdvance(text())));
    // The row of indicator, spacing and the current label is centred in the content box, so the
    // shorter label leaves equal space on both sides.
    const int x = content.x() + (content.width() - rowWidth) / 2;
    const int centreY = content.y() + content.height() / 2;
    if (m_waveform)
        m_waveform->move(x, centreY - Hud::kWaveformHeight / 2);
    if (m_spinner)
        m_spinner->move(x, centreY - Hud::kSpinnerSize / 2);
}

void RecordingHUD::setContentOpacity(qreal opacity)
{
    m_contentOpacity = opacity;
    if (m_waveform)
        m_waveform->setContentOpacity(opacity);
    if (m_spinner)
        m_spinner->setContentOpacity(opacity);
    update();
}

void RecordingHUD::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Clearing the cached image makes `shadow` rebuild it at the new size on the next paint.
    m_shadow = QImage();
    relayout();
    updateMask();
}

void RecordingHUD::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font changes the text metrics, so the size, layout and mask are all recomputed.
        setFixedSize(sizeHint());
        relayout();
        updateMask();
        update();
    }
}

const QImage &RecordingHUD::shadow()
{
    const qreal dpr = devicePixelRatioF();
    // The cache is reused only at the same device pixel ratio, so moving the window to a screen
    // with another scale rebuilds it.
    if (!m_shadow.isNull() && m_shadow.devicePixelRatio() == dpr)
        return m_shadow;

    // Sizes are in device pixels: a 300 × 80 widget at ratio 1.5 gives a 450 × 120 buffer.
    const int w = int(std::ceil(width() * dpr)), h = int(std::ceil(height() * dpr));
    QImage shape(w, h, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr, dpr);
        // The shape is drawn shifted down by the shadow offset before blurring, which moves the
        // shadow below the capsule.
        painter.translate(0, Hud::kShadowOffsetY);
        painter.fillPath(capsulePath(), Qt::black);
    }
    std::vector<float> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha[size_t(y * w + x)] = float(shape.constScanLine(y)[x]);
    // The radius is the blur's reach; half of it is the spread of the bell curve.
    blurAlpha(alpha, w, h, Hud::kShadowRadius / 2 * dpr);

    m_shadow = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    const double opacity = Hud::shadowColour().alphaF();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(m_shadow.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(alpha[size_t(y * w + x)] * opacity)), 0, 255));
    }
    m_shadow.setDevicePixelRatio(dpr);
    return m_shadow;
}

void RecordingHUD::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath capsule = capsulePath();

    if (m_translucent) {
        // Source mode replaces the old pixels with transparency instead of blending over them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QPointF(0, 0), shadow());
        painter.fillPath(capsule, Hud::capsuleFill());
    } else {
        // The window is cut to the capsule with hard edges; filling everything keeps the
        // edge pixels dark instead of blending them with a window background.
        painter.fillRect(rect(), Hud::capsuleFill());
    }

    // A one-pixel line just inside the capsule's edge.
    const QRectF edge = QRectF(capsuleRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Hud::capsuleEdge(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(edge, edge.height() / 2, edge.height() / 2);

    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const QRect content = capsuleRect().marginsRemoved(
        {Hud::kHorizontalPadding, Hud::kVerticalPadding, Hud::kHorizontalPadding, Hud::kVerticalPadding});
    const QWidget *indicator = m_waveform ? static_cast<QWidget *>(m_waveform) : m_spinner;
    const int spacing = m_listening ? Hud::kWaveformTextSpacing : Hud::kSpinnerTextSpacing;
    // `right()` is the last pixel column, so adding 1 gives the indicator's right edge. The text
    // starts the spacing beyond it.
    const double x = indicator ? indicator->geometry().right() + 1 + spacing : content.x();
    // The text line is centred vertically in the content box and then placed at its ascent, which
    // gives the baseline.
    const double baseline = content.y() + (content.height() - metrics.height()) / 2 + metrics.ascent();
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Only the text fades here. The indicator child widgets apply the same opacity themselves
    // through `setContentOpacity`.
    painter.setOpacity(m_contentOpacity);
    painter.drawText(QPointF(x, baseline), text());
}
