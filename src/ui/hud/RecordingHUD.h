#pragma once

#include "core/DictationTypes.h"

#include <QImage>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

class DictationCoordinator;
class Spinner;
class Waveform;

// The capsule that says Parlo is listening (with the live waveform) or transcribing (with
// a spinner). It follows the coordinator's state by itself; showing, placing and fading the
// window is the controller's job. Its size never changes between the two states, so the
// capsule does not jump when recording ends.
class RecordingHUD : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingHUD(DictationCoordinator &coordinator, QWidget *parent = nullptr);
    ~RecordingHUD() override;

    // The desktop's reduce-motion wish: no moving bars or spinner, coral only, no cross-fade.
    void setReduceMotion(bool reduceMotion);
    bool reduceMotion() const { return m_reduceMotion; }

    // With a compositor the window is translucent and the capsule casts its own shadow;
    // without one the window is shaped to the capsule (and casts none).
    void setTranslucent(bool translucent);
    bool isTranslucent() const { return m_translucent; }

    // Room around the capsule for its shadow (radius 14, 5 down).
    static QMargins shadowMargins();
    // The capsule inside the widget.
    QRect capsuleRect() const;

    // True while the waveform and "Listening" are shown (the state is recording).
    bool isListening() const { return m_listening; }
    Waveform *waveform() const { return m_waveform; }
    Spinner *spinner() const { return m_spinner; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followState(const DictationState &state);
    void rebuildContent();
    void relayout();
    void updateMask();
    void setContentOpacity(qreal opacity);
    QString text() const;
    QFont textFont() const;
    QSize capsuleSize() const;
    QPainterPath capsulePath() const;
    const QImage &shadow();

    DictationCoordinator &m_coordinator;
    bool m_reduceMotion = false;
    bool m_translucent = false;
    bool m_listening = false;
    Waveform *m_waveform = nullptr; // owned as a child
    Spinner *m_spinner = nullptr;   // owned as a child
    QVariantAnimation m_switch;
    qreal m_contentOpacity = 1.0;
    QImage m_shadow;
};
