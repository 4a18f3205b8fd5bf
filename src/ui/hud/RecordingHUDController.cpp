#include "RecordingHUDController.h"

#include "HudDrawing.h"
#include "RecordingHUD.h"
#include "dictation/DictationCoordinator.h"
#include "platform/OverlayWindows.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

RecordingHUDController::RecordingHUDController(DictationCoordinator &coordinator, OverlayWindows *overlay,
                                               std::function<bool()> reduceMotion, QObject *parent)
    : QObject(parent), m_coordinator(coordinator), m_overlay(overlay), m_reduceMotion(std::move(reduceMotion))
{
    // Each change is answered by a job on the main thread that looks at the state as it is
    // then; the connection ends with the controller.
    connect(&coordinator, &DictationCoordinator::stateChanged, this, &RecordingHUDController::scheduleUpdate);
    update();
}

RecordingHUDController::~RecordingHUDController()
{
    if (m_panel)
        putAway();
}

void RecordingHUDController::scheduleUpdate()
{
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_updateScheduled = false;
            update();
        },
        Qt::QueuedConnection);
}

void RecordingHUDController::update()
{
    if (m_coordinator.state().isActive())
        show();
    else
        hide();
}

void RecordingHUDController::createPanel()
{
    m_panel = std::make_unique<RecordingHUD>(m_coordinator);
    // Override-redirect: the window manager never sees the window, so it is never focused,
    // never in a taskbar or pager, on every desktop and placed exactly where asked. Input
    // passes through it to the windows below.
    m_panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                            Qt::X11BypassWindowManagerHint);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    m_panel->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    m_panel->setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    // Where the window system draws the overlay itself, the panel only paints its frames.
    if (m_overlay && m_overlay->overlaySurface())
        m_panel->setAttribute(Qt::WA_DontShowOnScreen);
    // Translucency has to be chosen before the window exists.
    const bool compositor = m_overlay && m_overlay->compositorRunning();
    m_panel->setAttribute(Qt::WA_TranslucentBackground, compositor);
    m_panel->setTranslucent(compositor);

    m_fade = new QPropertyAnimation(m_panel.get(), "windowOpacity", m_panel.get());
    m_fade->setDuration(Hud::kFadeMs);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        // Only a fade-out that still matches the state puts the window away: a dictation
        // that began meanwhile keeps it up.
        if (m_fade->endValue().toReal() == 0.0 && m_coordinator.state().isResting())
            putAway();
    });
}

QPoint RecordingHUDController::placement(const QRect &availableArea, const RecordingHUD &panel)
{
    const QRect capsule = panel.capsuleRect();
    const int x = availableArea.x() + (availableArea.width() - capsule.width()) / 2 - capsule.x();
    const int bottom = availableArea.y() + availableArea.height() - kBottomOffset;
    return {x, bottom - capsule.height() - capsule.y()};
}

int RecordingHUDController::screenIndexFor(const QRect &focusedWindow, const QList<QRect> &screenAreas)
{
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < screenAreas.size(); ++i) {
        const QRect shared = screenAreas[i].intersected(focusedWindow);
        const qint64 area = shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

QScreen *RecordingHUDController::screenOfWork() const
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (const auto focused = m_overlay ? m_overlay->focusedWindowGeometry() : std::nullopt) {
        // Qt keeps each screen's top-left corner in device pixels and divides only its size
        // by the screen's scale.
        QList<QRect> areas;
        for (const QScreen *screen : screens)
            areas << QRect(screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio());
        if (const int index = screenIndexFor(*focused, areas); index >= 0)
            return screens[index];
    }
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary;
    return screens.isEmpty() ? nullptr : screens.constFirst();
}

void RecordingHUDController::show()
{
    if (!m_panel)
        createPanel();

    m_panel->setReduceMotion(m_reduceMotion && m_reduceMotion());
    // A compositor may have come or gone; without one the window is shaped to the capsule.
    m_panel->setTranslucent(m_panel->testAttribute(Qt::WA_TranslucentBackground) && m_overlay
                            && m_overlay->compositorRunning());

    if (!m_panel->isVisible()) {
        if (OverlaySurface *surface = m_overlay ? m_overlay->overlaySurface() : nullptr) {
            m_fade->stop();
            m_panel->setWindowOpacity(0.0);
            m_panel->show();
            // The window system places the surface where the user works.
            const QRect capsule = m_panel->capsuleRect();
            const int belowCapsule = m_panel->height() - capsule.y() - capsule.height();
            surface->show(m_panel->size(), kBottomOffset - belowCapsule, [panel = m_panel.get()](QImage &frame) {
                paintFrame(*panel, frame);
            });
            fadeTo(1.0);
            return;
        }
        // Placed where the user works as it appears; it stays put while it is up.
        if (QScreen *screen = screenOfWork()) {
            m_panel->setScreen(screen);
            m_panel->move(placement(screen->availableGeometry(), *m_panel));
        }
        m_fade->stop();
        m_panel->setWindowOpacity(0.0);
        m_panel->show();
        m_panel->raise();
        if (m_overlay)
            m_overlay->keepOnTop(m_panel->winId());
    }
    fadeTo(1.0);
}

void RecordingHUDController::paintFrame(RecordingHUD &panel, QImage &frame)
{
    QImage content(frame.size(), QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::transparent);
    panel.render(&content, QPoint(), QRegion(), QWidget::DrawChildren);
    QPainter painter(&frame);
    painter.setOpacity(panel.windowOpacity());
    painter.drawImage(0, 0, content);
}

void RecordingHUDController::putAway()
{
    if (m_overlay) {
        m_overlay->keepOnTop(0);
        if (OverlaySurface *surface = m_overlay->overlaySurface())
            surface->hide();
    }
    m_panel->hide();
}

void RecordingHUDController::hide()
{
    if (!m_panel || !m_panel->isVisible())
        return;
    fadeTo(0.0);
}

void RecordingHUDController::fadeTo(qreal opacity)
{
    if (m_fade->state() == QAbstractAnimation::Running && m_fade->endValue().toReal() == opacity)
        return;
    m_fade->stop();
    m_fade->setStartValue(m_panel->windowOpacity());
    m_fade->setEndValue(opacity);
    m_fade->start();
}
