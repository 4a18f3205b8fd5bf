#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>

#include <functional>
#include <memory>

class DictationCoordinator;
class OverlayWindows;
class QImage;
class QScreen;
class RecordingHUD;

// Shows the recording HUD while a dictation is under way (recording, transcribing,
// inserting) and hides it when the coordinator rests (idle or error), fading in and out.
// The window floats above everything at the bottom centre of the screen the user works on
// (the one with the focused window) and never takes focus or mouse input, so typing goes on
// in the application that gets the text.
class RecordingHUDController : public QObject
{
    Q_OBJECT

public:
    // How far the capsule's bottom edge sits above the bottom of the screen's free area.
    static constexpr int kBottomOffset = 80;

    // `overlay` is the window system's side of the HUD's window; without one the HUD is
    // shaped (no compositor), on the primary screen, and raised only when shown.
    // `reduceMotion` answers the desktop's reduce-motion wish; it is asked each time the HUD
    // is shown. Without one, motion is allowed.
    explicit RecordingHUDController(DictationCoordinator &coordinator, OverlayWindows *overlay = nullptr,
                                    std::function<bool()> reduceMotion = {}, QObject *parent = nullptr);
    ~RecordingHUDController() override;

    // Shows or hides the HUD for the coordinator's current state.
    void update();
    void show();
    void hide();

    // The HUD window; none until it is first shown.
    RecordingHUD *panel() const { return m_panel.get(); }

    // Where the window goes: its capsule centred on the area, its bottom kBottomOffset
    // above the area's bottom.
    static QPoint placement(const QRect &availableArea, const RecordingHUD &panel);
    // The screen that holds most of the focused window (device pixels, as the window system
    // gives them; each screen's area is its top-left corner and its size in device pixels);
    // -1 when the window is on none of them.
    static int screenIndexFor(const QRect &focusedWindow, const QList<QRect> &screenAreas);

private:
    void scheduleUpdate();
    void createPanel();
    void fadeTo(qreal opacity);
    void putAway();
    // One frame of the panel, at its current opacity, for a window system's overlay surface.
    static void paintFrame(RecordingHUD &panel, QImage &frame);
    QScreen *screenOfWork() const;

    DictationCoordinator &m_coordinator;
    OverlayWindows *m_overlay;
    std::function<bool()> m_reduceMotion;
    std::unique_ptr<RecordingHUD> m_panel;
    QPointer<QPropertyAnimation> m_fade;
    bool m_updateScheduled = false;
};
