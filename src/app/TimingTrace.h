#pragma once
// Opt-in timestamps of a dictation's phases for the latency benchmark: with PARLO_TIMING_FILE
// set, one line "<event> <monotonic ms>" is appended per shortcut press or release, per
// state change, and when a window is requested and first painted. Nothing about what was said is ever written; without the variable nothing
// happens at all.

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QObject>

class AppModel;
class WindowDirectory;

class TimingTrace : public QObject
{
    Q_OBJECT

public:
    // None unless PARLO_TIMING_FILE names a writable file.
    static TimingTrace *attachIfRequested(AppModel &app);
    // Also marks each window from its request to its first frame on screen.
    void followWindows(WindowDirectory &windows);
    void mark(const QByteArray &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TimingTrace(AppModel &app, const QString &path);
    QFile m_file;
    // Windows opened and not painted yet, with their identifiers.
    QHash<QObject *, QString> m_awaitingPaint;
};
