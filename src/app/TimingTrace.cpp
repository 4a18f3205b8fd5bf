#include "TimingTrace.h"

#include "AppModel.h"
#include "shortcuts/HotkeyService.h"

#include <QDeadlineTimer>

TimingTrace *TimingTrace::attachIfRequested(AppModel &app)
{
    const QString path = qEnvironmentVariable("PARLO_TIMING_FILE");
    if (path.isEmpty())
        return nullptr;
    auto *trace = new TimingTrace(app, path);
    if (!trace->m_file.isOpen()) {
        delete trace;
        return nullptr;
    }
    return trace;
}

TimingTrace::TimingTrace(AppModel &app, const QString &path) : QObject(&app), m_file(path)
{
    if (!m_file.open(QIODevice::Append | QIODevice::Text))
        return;
    HotkeyService &hotkey = app.hotkey();
    auto wrap = [this](std::function<void()> handler, const char *event) {
        return [this, handler = std::move(handler), event] {
            mark(event);
            if (handler)
                handler();
        };
    };
    hotkey.onPress = wrap(hotkey.onPress, "press");
    hotkey.onRelease = wrap(hotkey.onRelease, "release");
    connect(&app.coordinator(), &DictationCoordinator::stateChanged, this, [this](const DictationState &state) {
        static const char *const names[] = {"idle", "recording", "transcribing", "inserting", "error"};
        mark(names[static_cast<int>(state.kind())]);
    });
    mark("start");
}

void TimingTrace::mark(const char *event)
{
    // The same clock as CLOCK_MONOTONIC, so scripts can compare with their own readings.
    const qint64 ms = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs() / 1000000;
    m_file.write(QByteArray(event) + ' ' + QByteArray::number(ms) + '\n');
    m_file.flush();
}
