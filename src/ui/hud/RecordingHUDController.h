#pragma once

#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>

#include <functional>
#include <memory>

class DictationCoordinator;
class RecordingHUD;

// Shows the recording HUD while a dictation is under way (recording, transcribing,
// inserting) and hides it when the coordinator rests (idle or error), fading in and out.
// The window floats above everything at the bottom centre of the primary screen and never
// takes focus or mouse input, so typing goes on in the application that gets the text.
class RecordingHUDController : public QObject
{
    Q_OBJECT

public:
    // How far the capsule's bottom edge sits above the bottom of the screen's free area.
    static constexpr int kBottomOffset = 80;

    // `reduceMotion` answers the desktop's reduce-motion wish; it is asked each time the HUD
    // is shown. Without one, motion is allowed.
    explicit RecordingHUDController(DictationCoordinator &coordinator, std::function<bool()> reduceMotion = {},
                                    QObject *parent = nullptr);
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

private:
    void scheduleUpdate();
    void createPanel();
    void fadeTo(qreal opacity);

    DictationCoordinator &m_coordinator;
    std::function<bool()> m_reduceMotion;
    std::unique_ptr<RecordingHUD> m_panel;
    QPointer<QPropertyAnimation> m_fade;
    bool m_updateScheduled = false;
};
