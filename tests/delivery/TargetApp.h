#pragma once
// Another application for the desktop tests: started, watched through its standard output,
// and stopped again (by its process, never by name).

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

class TargetApp : public QObject
{
public:
    explicit TargetApp(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] {
            m_output += m_process.readAllStandardOutput();
            qsizetype newline;
            while ((newline = m_output.indexOf('\n', m_consumed)) >= 0) {
                const QString line = QString::fromUtf8(m_output.mid(m_consumed, newline - m_consumed));
                m_consumed = newline + 1;
                if (line.startsWith(u"text ")) {
                    const QStringList words = line.split(u' ');
                    m_fieldText = QString::fromUtf8(QByteArray::fromBase64(words.value(1).toLatin1()));
                    m_fieldChangedAt = words.value(2).toLongLong();
                }
                m_lines.append(line);
            }
        });
    }
    ~TargetApp() override { stop(); }

    void start(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(program, arguments);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    qint32 pid() const { return qint32(m_process.processId()); }
    QProcess &process() { return m_process; }
    // Everything written on standard output so far.
    const QByteArray &output() const { return m_output; }
    const QStringList &lines() const { return m_lines; }
    // The test field's text as last reported.
    const QString &fieldText() const { return m_fieldText; }
    // When it changed last, on the monotonic clock (nanoseconds).
    qint64 fieldChangedAt() const { return m_fieldChangedAt; }

    void send(const QString &line) { m_process.write(line.toUtf8() + '\n'); }
    // Waits for the next line that starts with the prefix, from the given line on.
    std::optional<QString> awaitLine(const QString &prefix, qsizetype from = 0, int timeoutMs = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            for (qsizetype i = from; i < m_lines.size(); ++i)
                if (m_lines.at(i).startsWith(prefix))
                    return m_lines.at(i);
            QTest::qWait(5);
        }
        return std::nullopt;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    qsizetype m_consumed = 0;
    QStringList m_lines;
    QString m_fieldText;
    qint64 m_fieldChangedAt = 0;
};
