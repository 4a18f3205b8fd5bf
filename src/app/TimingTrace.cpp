/*
 * Appends timing marks to the file that PARLO_TIMING_FILE names. The constructor opens the file
 * and connects to hotkey presses and releases and to dictation state changes. followWindows() adds
 * a mark when a window is requested and another after its first paint. Each mark is one flushed
 * line holding the event name and a monotonic millisecond reading.
 */
#include "TimingTrace.h"

#include "AppModel.h"
#include "shortcuts/HotkeyService.h"
#include "ui/WindowDirectory.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QWidget>

TimingTrace *TimingTrace::attachIfRequested(AppModel &app)
{
    const QString path = qEnvironmentVariable("PARLO_TIMING_FILE");
    if (path.isEmpty())
        return nullptr;
    auto *trace = new TimingTrace(app, path);
    // The constructor returns early without connecting anything when the file can't be opened, so
    // that object is deleted here and the caller gets null instead.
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
    connect(&hotkey, &HotkeyService::pressed, this, [this] { mark("press"); });
    connect(&hotkey, &HotkeyService::released, this, [this] { mark("release"); });
    connect(&app.coordinator(), &DictationCoordinator::stateChanged, this, [this](const DictationState &state) {
        // The array is indexed by the numeric value of the state kind, so these names must follow
        // the order of DictationState::Kind.
        static const char *const names[] = {"idle", "recording", "transcribing", "inserting", "error"};
        mark(names[static_cast<int>(state.kind())]);
    });
    mark("start");
}

void TimingTrace::followWindows(WindowDirectory &windows)
{
    connect(&windows, &WindowDirectory::windowRequested, this, [this](const QString &identifier) {
        mark(QString(identifier + QStringLiteral("-requested")).toUtf8());
    });
    connect(&windows, &WindowDirectory::windowOpened, this, [this](const QString &identifier, QWidget *window) {
        m_awaitingPaint.insert(window, identifier);
        window->installEventFilter(this);
        // Drops a window that is destroyed before it is ever painted, so the hash keeps no key for
        // a deleted object.
        connect(window, &QObject::destroyed, this, [this](QObject *gone) { m_awaitingPaint.remove(gone); });
    });
}

bool TimingTrace::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        if (const auto found = m_awaitingPaint.find(watched); found != m_awaitingPaint.end()) {
            // Marked after the frame is handed over, when it is on its way to the screen.
            const QByteArray name = QString(found.value() + QStringLiteral("-shown")).toUtf8();
            // Only the first paint counts: the entry and the filter go, so later paints add no
            // mark.
            m_awaitingPaint.erase(found);
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(this, [this, name] { mark(name); }, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TimingTrace::mark(const QByteArray &event)
{
    // The same clock as CLOCK_MONOTONIC, so scripts can compare with their own readings.
    const qint64 ms = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs() / 1000000;
    m_file.write(event + ' ' + QByteArray::number(ms) + '\n');
    m_file.flush();
}
