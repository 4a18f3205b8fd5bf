#include "RecordingHUDController.h"

#include "HudDrawing.h"
#include "RecordingHUD.h"
#include "dictation/DictationCoordinator.h"
#include "platform/linux/X11Compositor.h"

#include <QGuiApplication>
#include <QScreen>

RecordingHUDController::RecordingHUDController(DictationCoordinator &coordinator, std::function<bool()> reduceMotion,
                                               QObject *parent)
    : QObject(parent), m_coordinator(coordinator), m_reduceMotion(std::move(reduceMotion))
{
    // Each change is answered by a job on the main thread that looks at the state as it is
    // then; the connection ends with the controller.
    connect(&coordinator, &DictationCoordinator::stateChanged, this, &RecordingHUDController::scheduleUpdate);
    update();
}

RecordingHUDController::~RecordingHUDController() = default;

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
    // Translucency has to be chosen before the window exists.
    const bool compositor = x11CompositorRunning();
    m_panel->setAttribute(Qt::WA_TranslucentBackground, compositor);
    m_panel->setTranslucent(compositor);

    m_fade = new QPropertyAnimation(m_panel.get(), "windowOpacity", m_panel.get());
    m_fade->setDuration(Hud::kFadeMs);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        // Only a fade-out that still matches the state puts the window away: a dictation
        // that began meanwhile keeps it up.
        if (m_fade->endValue().toReal() == 0.0 && m_coordinator.state().isResting())
            m_panel->hide();
    });
}

QPoint RecordingHUDController::placement(const QRect &availableArea, const RecordingHUD &panel)
{
    const QRect capsule = panel.capsuleRect();
    const int x = availableArea.x() + (availableArea.width() - capsule.width()) / 2 - capsule.x();
    const int bottom = availableArea.y() + availableArea.height() - kBottomOffset;
    return {x, bottom - capsule.height() - capsule.y()};
}

void RecordingHUDController::show()
{
    if (!m_panel)
        createPanel();

    m_panel->setReduceMotion(m_reduceMotion && m_reduceMotion());
    // A compositor may have come or gone; without one the window is shaped to the capsule.
    m_panel->setTranslucent(m_panel->testAttribute(Qt::WA_TranslucentBackground) && x11CompositorRunning());

    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().constFirst();
    if (screen)
        m_panel->move(placement(screen->availableGeometry(), *m_panel));

    if (!m_panel->isVisible()) {
        m_fade->stop();
        m_panel->setWindowOpacity(0.0);
        m_panel->show();
        m_panel->raise();
    }
    fadeTo(1.0);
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
