// The two feedback sounds on the session's real sound server: uploaded to its sample cache
// once, played from there; without a server, silence.
#include "platform/freedesktop/PulseConnection.h"
#include "platform/freedesktop/PulseSoundPlayer.h"

#include <QProcess>
#include <QTest>

namespace {

QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// name → duration in the cache listing ("0.090s" → 90 ms), from `pactl list samples`.
QMap<QString, int> cachedSamples()
{
    QMap<QString, int> samples;
    QString name;
    for (const QString &raw : pactl({QStringLiteral("list"), QStringLiteral("samples")}).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u"Name: "))
            name = line.mid(6);
        else if (line.startsWith(u"Duration: ") && !name.isEmpty())
            samples.insert(name, qRound(line.mid(10).chopped(1).toDouble() * 1000));
    }
    return samples;
}

// The sound server's events as `pactl subscribe` prints them. It prints only what happens
// after its subscription is in place, which takes a moment on a busy machine: started()
// returns once a client of our own connecting has shown up there.
class ServerEvents
{
public:
    ServerEvents()
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { m_seen += m_process.readAllStandardOutput(); });
        m_process.start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
    }
    ~ServerEvents()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool started()
    {
        return m_process.waitForStarted() && QTest::qWaitFor([this] {
                   pactl({QStringLiteral("stat")}); // a client comes and goes
                   QCoreApplication::processEvents();
                   return m_seen.contains("on client");
               }, 60000);
    }
    QByteArray &seen() { return m_seen; }

private:
    QProcess m_process;
    QByteArray m_seen;
};

// Generous: the server answers at once on a quiet machine.
constexpr int kServerBoundMs = 30000;

} // namespace

class TestFeedbackSounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uploadsBothSoundsAndPlaysFromTheCache()
    {
        ServerEvents events;
        QVERIFY(events.started());
        QByteArray &seen = events.seen();

        PulseConnection connection;
        PulseSoundPlayer player(connection);
        QTRY_VERIFY_WITH_TIMEOUT(cachedSamples().contains(QStringLiteral("parlo-tink")), kServerBoundMs);
        const QMap<QString, int> samples = cachedSamples();
        // Short sounds of our own: a fifth of a second at most (the listing rounds to 0.1 s).
        QVERIFY(samples.value(QStringLiteral("parlo-pop")) > 0 && samples.value(QStringLiteral("parlo-pop")) <= 200);
        QVERIFY(samples.value(QStringLiteral("parlo-tink")) > 0 && samples.value(QStringLiteral("parlo-tink")) <= 200);

        // A sound played from the cache shows as a new sink input on the server.
        seen.clear();
        player.play(SoundPlaying::Sound::pop);
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains("'new' on sink-input"), kServerBoundMs);
        seen.clear();
        player.play(SoundPlaying::Sound::tink);
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains("'new' on sink-input"), kServerBoundMs);
    }

    void soundIsPlayedOnceTheConnectionIsReady()
    {
        // Asked for before the upload has finished: it plays as soon as the cache has it.
        ServerEvents events;
        QVERIFY(events.started());
        PulseConnection connection;
        PulseSoundPlayer player(connection);
        player.play(SoundPlaying::Sound::tink);
        QTRY_VERIFY_WITH_TIMEOUT(events.seen().contains("'new' on sink-input"), kServerBoundMs);
    }

    void withoutAServerTheSoundsAreSilent()
    {
        const QByteArray server = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:/nonexistent/parlo-no-sound-server");
        {
            PulseConnection connection;
            PulseSoundPlayer player(connection);
            player.play(SoundPlaying::Sound::pop);
            player.play(SoundPlaying::Sound::tink);
        }
        qputenv("PULSE_SERVER", server);
    }
};

QTEST_GUILESS_MAIN(TestFeedbackSounds)
#include "TestFeedbackSounds.moc"
