#pragma once
// A dictation coordinator on fakes, for driving the HUD through real state changes.

#include "FakeDictationCollaborators.h"
#include "FakeFrontmostApplication.h"
#include "MemoryStore.h"
#include "core/AppSettings.h"
#include "dictation/DictationCoordinator.h"

#include <QTest>

#include <cmath>
#include <functional>

// The offscreen platform cannot shape, raise or fade windows, and says so each time.
inline void quietOffscreenWarnings()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (!message.startsWith(QLatin1String("This plugin does not support")))
            previous(type, context, message);
    });
}

// A recorder whose level the test sets, or lets follow a function of time.
class LevelRecorder : public FakeRecorder
{
public:
    float value = 0.f;
    std::function<float()> source;
    float level() const override { return source ? source() : value; }
};

struct HudRig
{
    MemoryStore store{{{QStringLiteral("activeModelID"), QStringLiteral("base")}}};
    AppSettings settings{store};
    LevelRecorder recorder;
    FakeTranscriber transcriber;
    FakeDelivery delivery;
    FakeModels models;
    FakeFrontmostApplication frontmost;
    FakeSounds sounds;
    DictationCoordinator coordinator{settings, recorder, transcriber, delivery, models, frontmost, sounds};

    DictationState::Kind kind() const { return coordinator.state().kind(); }

    void record() { coordinator.handlePress(); }
    // From recording to transcribing: enough samples to be worth transcribing.
    void stopRecording()
    {
        const int before = transcriber.pending.count();
        recorder.fill(16000);
        coordinator.handleRelease();
        QTRY_COMPARE(transcriber.pending.count(), before + 1);
    }
    // From transcribing to inserting.
    void finishTranscription(const QString &text = QStringLiteral("hello"))
    {
        transcriber.pending.succeed(transcriber.pending.count() - 1, text);
    }
    // From inserting to idle.
    void finishDelivery() { delivery.pending.succeed(delivery.pending.count() - 1, DeliveryOutcome::inserted()); }
};
