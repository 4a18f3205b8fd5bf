// Model downloads against a real HTTP server on 127.0.0.1: every transition of a model's
// download state, the failure sentences, the temporary file, and saving into a folder that is
// on another file system, full or read-only (small tmpfs mounts in a private mount namespace).

#include "LoopbackHttpServer.h"
#include "ModelFiles.h"
#include "speech/ParakeetTranscriber.h"
#include "models/ModelStore.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Mounts made by this test stay inside its own mount namespace and vanish with the process.
bool g_privateMounts = false;

const qint64 kSize = modelBody().size();
const QString kAlpha = QStringLiteral("alpha");
const QString kBeta = QStringLiteral("beta");
const QString kInvalid = QStringLiteral("The downloaded file was incomplete or invalid. You can retry.");

// Small stand-ins for the catalogue, so no test moves hundreds of megabytes.
std::vector<SpeechModel> testCatalog()
{
    return {{kAlpha, QStringLiteral("Alpha"), QStringLiteral("ggml-alpha.bin"), kSize, true, QStringLiteral("A."),
             modelDigest()},
            {kBeta, QStringLiteral("Beta"), QStringLiteral("ggml-beta.bin"), kSize, false, QStringLiteral("B."),
             modelDigest()}};
}

const SpeechModel &alpha()
{
    static const SpeechModel model = testCatalog().at(0);
    return model;
}

const SpeechModel &beta()
{
    static const SpeechModel model = testCatalog().at(1);
    return model;
}

using Downloads = QMap<QString, DownloadState>;

// Every value one model's download state took, as observers saw it (none = no entry).
struct History
{
    QList<std::optional<DownloadState>> states;
    History(ModelStore &store, const QString &id)
    {
        QObject::connect(&store, &ModelStore::downloadsChanged, &store, [this, id](const Downloads &downloads) {
            const auto found = downloads.constFind(id);
            const std::optional<DownloadState> state =
                found == downloads.constEnd() ? std::nullopt : std::optional(*found);
            if (states.isEmpty() || states.back() != state)
                states.append(state);
        });
    }
    bool anyFailure() const
    {
        return std::any_of(states.begin(), states.end(), [](const auto &s) { return s && s->isFailed(); });
    }
};

bool isTransportFailure(const QString &message)
{
    const QString prefix = QStringLiteral("Download failed: "), suffix = QStringLiteral(" You can retry.");
    return message.startsWith(prefix) && message.endsWith(suffix) && message.size() > prefix.size() + suffix.size()
        && message.at(message.size() - suffix.size() - 1) == u'.';
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

namespace QTest {
template <> char *toString(const DownloadState &state)
{
    return state.isFailed() ? qstrdup(qPrintable(QStringLiteral("failed(%1)").arg(state.message())))
                            : qstrdup(qPrintable(QStringLiteral("downloading(%1)").arg(state.fraction())));
}
} // namespace QTest

class TestModelDownloads : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<LoopbackHttpServer> m_server;
    QStringList m_mounts;

    QString models() const { return m_root->path() + QStringLiteral("/models"); }
    QString temporary() const { return m_root->path() + QStringLiteral("/tmp"); }
    QString path(const SpeechModel &model) const { return models() + u'/' + model.fileName; }

    std::unique_ptr<ModelStore> makeStore(std::chrono::milliseconds idleTimeout = std::chrono::seconds(60),
                                          std::optional<QUrl> repository = std::nullopt,
                                          const std::function<void(ModelStoreOptions &)> &adjust = {})
    {
        ModelStoreOptions options;
        options.directory = models();
        options.temporaryDirectory = temporary();
        options.repositoryBaseURL = repository.value_or(m_server->url());
        options.idleTimeout = idleTimeout;
        options.catalog = testCatalog();
        if (adjust)
            adjust(options);
        return std::make_unique<ModelStore>(std::move(options));
    }

    void serve(const SpeechModel &model, const LoopbackHttpServer::Reply &reply)
    {
        m_server->setReply(QStringLiteral("/models/") + model.fileName, reply);
    }
    void release(const SpeechModel &model) { m_server->release(QStringLiteral("/models/") + model.fileName); }

    static LoopbackHttpServer::Reply valid(char seed = 'a')
    {
        LoopbackHttpServer::Reply reply;
        reply.body = modelBody(seed);
        return reply;
    }
    static LoopbackHttpServer::Reply held(qint64 after, bool chunked = false)
    {
        LoopbackHttpServer::Reply reply = valid();
        reply.holdAfter = after;
        reply.chunked = chunked;
        return reply;
    }

    bool mountTmpfs(const QString &folder, qint64 bytes, bool readOnly)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", readOnly ? static_cast<unsigned long>(MS_RDONLY) : 0UL,
                    options.constData())
            != 0)
            return false;
        m_mounts.append(folder);
        return true;
    }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        QVERIFY(QDir().mkpath(models()));
        QVERIFY(QDir().mkpath(temporary()));
        m_server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(m_server->listen());
    }

    void cleanup()
    {
        m_server.reset();
        for (const QString &folder : std::as_const(m_mounts))
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        m_mounts.clear();
        m_root.reset();
    }

    // idle → downloading(0) → downloading(f)… → idle, installed, the file in place, nothing left behind.
    void downloadWithLength()
    {
        serve(alpha(), valid());
        auto store = makeStore();
        History history(*store, kAlpha);
        QSignalSpy tasks(store.get(), &ModelStore::tasksChanged);
        QSignalSpy installed(store.get(), &ModelStore::installedChanged);
        store->download(alpha());
        QCOMPARE(store->tasks(), QStringList{kAlpha});
        QCOMPARE(store->downloads().value(kAlpha), DownloadState::downloading(0));

        QTRY_VERIFY(store->installed().contains(kAlpha));
        QCOMPARE(installed.count(), 1);
        QVERIFY(store->downloads().isEmpty());
        QVERIFY(store->tasks().isEmpty());
        QCOMPARE(tasks.count(), 2);
        QCOMPARE(contents(path(alpha())), modelBody());
        QCOMPARE(store->modelURL(kAlpha), path(alpha()));
        QCOMPARE(entries(temporary()), QStringList());

        QVERIFY(history.states.size() >= 3);
        QCOMPARE(history.states.first(), DownloadState::downloading(0));
        QCOMPARE(history.states.at(history.states.size() - 2), DownloadState::downloading(1));
        QCOMPARE(history.states.last(), std::nullopt);
        for (qsizetype i = 1; i + 1 < history.states.size(); ++i)
            QVERIFY(history.states.at(i)->isDownloading()
                    && history.states.at(i)->fraction() > history.states.at(i - 1)->fraction());
    }

    // A file published without a digest: a Parakeet model is installed only when it is well formed
    // and a second of silence decodes to scores that are numbers; a Whisper one never.
    void withoutDigest_data()
    {
        QTest::addColumn<bool>("parakeetEntry");
        QTest::addColumn<QString>("served"); // "sound", "nan" (a Parakeet model) or "whisper"
        QTest::addColumn<bool>("installed");
        QTest::newRow("sound Parakeet model") << true << "sound" << true;
        QTest::newRow("Parakeet model of NaN weights") << true << "nan" << false;
        QTest::newRow("Whisper file under a Parakeet name") << true << "whisper" << false;
        QTest::newRow("Whisper model") << false << "whisper" << false;
    }

    void withoutDigest()
    {
        if (!ParakeetTranscriber::available())
            QSKIP("this build's whisper.cpp has no Parakeet engine");
        QFETCH(bool, parakeetEntry);
        QFETCH(QString, served);
        QFETCH(bool, installed);
        QByteArray body = modelBody();
        if (served != QLatin1String("whisper")) {
            ParakeetModelSpec spec = ParakeetModelSpec::tiny();
            if (served == QLatin1String("nan"))
                spec.nanWeights = true;
            else
                spec.phrase = "Hello.";
            const QString file = m_root->path() + QStringLiteral("/parakeet.bin");
            QVERIFY(writeParakeetTestModel(file.toStdString(), spec).empty());
            body = contents(file);
        }
        SpeechModel entry{QStringLiteral("unchecked"), QStringLiteral("Unchecked"), QStringLiteral("ggml-unchecked.bin"),
                          body.size(), true, QStringLiteral("U."), QString()};
        if (parakeetEntry)
            entry.engine = SpeechModel::Engine::parakeet;
        LoopbackHttpServer::Reply reply;
        reply.body = body;
        serve(entry, reply);
        auto store = makeStore(std::chrono::seconds(60), std::nullopt,
                               [&entry](ModelStoreOptions &options) { options.catalog.push_back(entry); });
        History history(*store, entry.id);
        store->download(entry);
        // The test decode loads the model on a worker: a generous bound for a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(store->installed().contains(entry.id) || history.anyFailure(), 120000);
        QCOMPARE(store->installed().contains(entry.id), installed);
        QCOMPARE(QFile::exists(path(entry)), installed);
        if (!installed)
            QCOMPARE(history.states.last(),
                     DownloadState::failed(QStringLiteral("The downloaded file was incomplete or invalid. You can retry.")));
        QCOMPARE(entries(temporary()), QStringList());
    }

    // The body is streamed into a hidden ".parlo-" + an uppercase UUID in the temporary folder, then moved.
    void streamsToTemporaryFile()
    {
        serve(alpha(), held(kSize / 2));
        auto store = makeStore();
        store->download(alpha());
        QTRY_COMPARE(store->downloads().value(kAlpha), DownloadState::downloading(0.5));
        const QStringList files = entries(temporary());
        QCOMPARE(files.size(), 1);
        static const QRegularExpression name(
            QStringLiteral("^\\.parlo-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        QVERIFY2(name.match(files.first()).hasMatch(), qPrintable(files.first()));
        QCOMPARE(QFileInfo(temporary() + u'/' + files.first()).size(), kSize / 2);
        QCOMPARE(entries(models()), QStringList());
        release(alpha());
        QTRY_VERIFY(store->installed().contains(kAlpha));
        QCOMPARE(entries(temporary()), QStringList());
    }

    // Without an announced length the fraction stays at 0 until the end.
    void downloadWithoutLength()
    {
        serve(alpha(), held(kSize / 2, true));
        auto store = makeStore();
        History history(*store, kAlpha);
        store->download(alpha());
        QTRY_COMPARE(QFileInfo(temporary() + u'/' + entries(temporary()).value(0)).size(), kSize / 2);
        QCOMPARE(store->downloads().value(kAlpha), DownloadState::downloading(0));
        release(alpha());
        QTRY_VERIFY(store->installed().contains(kAlpha));
        QCOMPARE(contents(path(alpha())), modelBody());
        const QList<std::optional<DownloadState>> expected{DownloadState::downloading(0), std::nullopt};
        QCOMPARE(history.states, expected);
    }

    // downloading → failed, with the sentence for each kind of fault. Nothing lands in the
    // models folder and what was installed stays installed.
    void failures_data()
    {
        QTest::addColumn<LoopbackHttpServer::Reply>("reply");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("message"); // empty: a transport failure with the transfer's own description
        LoopbackHttpServer::Reply reply = valid();
        reply.status = 404;
        // Missing on the server: retrying alone won't help, so the message says what will. The
        // models folder is the test's own, made for each run: "{models}" stands for it.
        QTest::newRow("404 with a model body")
            << reply << false
            << kInvalid + QStringLiteral(" The server doesn't have %1 at the moment; if it stays missing, copy the "
                                         "file into {models} and start Parlo again.")
                              .arg(alpha().fileName);
        reply.status = 500;
        QTest::newRow("500") << reply << false << kInvalid;
        reply = valid();
        reply.body.replace(0, 4, "GGUF");
        QTest::newRow("right size, wrong first bytes") << reply << false << kInvalid;
        // Another complete, well-formed model of the same length: only the digest tells it apart.
        QTest::newRow("same length, other bytes") << valid('b') << false << kInvalid;
        reply = valid();
        reply.body = modelBody().left(kSize - kSize / 20 - 1);
        QTest::newRow("too short by more than a twentieth") << reply << false << kInvalid;
        // Without an announced length a transfer cut short looks finished; the size test alone
        // would let this in.
        reply = valid();
        reply.body = modelBody().left(kSize * 96 / 100);
        reply.chunked = true;
        QTest::newRow("cut at 96 %, no length announced") << reply << false << kInvalid;

        reply = valid();
        reply.cutAfter = kSize / 2;
        QTest::newRow("cut mid-body") << reply << false << QString();
        reply.chunked = true;
        QTest::newRow("cut mid-body, chunked") << reply << false << QString();
        QTest::newRow("connection refused") << valid() << true << QString();
    }

    void failures()
    {
        QFETCH(LoopbackHttpServer::Reply, reply);
        QFETCH(bool, refused);
        QFETCH(QString, message);
        message.replace(QStringLiteral("{models}"), QDir::toNativeSeparators(models()));
        serve(alpha(), reply);
        QVERIFY(writeSparseFile(path(beta()), kSize));
        std::optional<QUrl> repository;
        if (refused) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            repository = QUrl(QStringLiteral("http://127.0.0.1:%1/models/").arg(closed.serverPort()));
        }
        auto store = makeStore(std::chrono::seconds(60), repository);
        QCOMPARE(store->installed(), QSet<QString>{kBeta});
        QSignalSpy installed(store.get(), &ModelStore::installedChanged);
        store->download(alpha());
        QTRY_VERIFY(store->downloads().value(kAlpha).isFailed());
        const QString shown = store->downloads().value(kAlpha).message();
        if (message.isEmpty())
            QVERIFY2(isTransportFailure(shown), qPrintable(shown));
        else
            QCOMPARE(shown, message);
        QVERIFY(store->tasks().isEmpty());
        QCOMPARE(installed.count(), 0);
        QCOMPARE(entries(models()), QStringList{beta().fileName});
        QCOMPARE(entries(temporary()), QStringList());
    }

    // A transfer that receives nothing for the idle time fails; a slow one that keeps receiving does not.
    void idleTimeout_data()
    {
        QTest::addColumn<LoopbackHttpServer::Reply>("reply");
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<bool>("fails");
        QTest::newRow("silent after the headers") << held(0) << 400 << true;
        QTest::newRow("silent mid-body") << held(kSize / 2) << 400 << true;
        // Longer than the idle time in all, but with gaps far below it, so that a busy machine pausing
        // this process for a while cannot make a gap look idle.
        LoopbackHttpServer::Reply slow = valid();
        slow.pieceBytes = kSize / 32;
        slow.pauseMs = 100; // 3.2 s in all, never 2 s without data
        QTest::newRow("slow but steady") << slow << 2000 << false;
    }

    void idleTimeout()
    {
        QFETCH(LoopbackHttpServer::Reply, reply);
        QFETCH(int, idleMs);
        QFETCH(bool, fails);
        serve(alpha(), reply);
        auto store = makeStore(std::chrono::milliseconds(idleMs));
        store->download(alpha());
        // Settled: failed, or installed once the finished file has passed its check.
        const auto settled = [&store] {
            const auto state = store->downloads().constFind(kAlpha);
            return store->tasks().isEmpty() && (state == store->downloads().constEnd() || !state->isDownloading());
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 15000);
        if (fails) {
            QCOMPARE(store->downloads().value(kAlpha),
                     DownloadState::failed(QStringLiteral("Download failed: The request timed out. You can retry.")));
            QTRY_COMPARE(m_server->openConnections(), 0);
        } else {
            if (store->downloads().contains(kAlpha))
                QFAIL(QTest::toString(store->downloads().value(kAlpha)));
            QVERIFY(store->installed().contains(kAlpha));
        }
        QCOMPARE(entries(temporary()), QStringList());
    }

    // downloading → idle by cancel: no message, the connection closed, the partial file gone.
    void cancel()
    {
        serve(alpha(), held(kSize / 2));
        auto store = makeStore();
        History history(*store, kAlpha);
        store->download(alpha());
        QTRY_COMPARE(store->downloads().value(kAlpha), DownloadState::downloading(0.5));
        store->cancelDownload(alpha());
        QVERIFY(store->downloads().isEmpty());
        QVERIFY(store->tasks().isEmpty());
        QCOMPARE(entries(temporary()), QStringList());
        QTRY_COMPARE(m_server->openConnections(), 0);
        store->cancelDownload(alpha()); // nothing to cancel: harmless
        QVERIFY(!history.anyFailure());
        QCOMPARE(history.states.last(), std::nullopt);
        QVERIFY(store->installed().isEmpty());
    }

    void secondClickStartsNothing()
    {
        serve(alpha(), held(kSize / 2));
        auto store = makeStore();
        store->download(alpha());
        store->download(alpha());
        QTRY_COMPARE(store->downloads().value(kAlpha), DownloadState::downloading(0.5));
        store->download(alpha());
        QCOMPARE(store->tasks(), QStringList{kAlpha});
        release(alpha());
        QTRY_VERIFY(store->installed().contains(kAlpha));
        QCOMPARE(m_server->requestCount(QStringLiteral("/models/") + alpha().fileName), 1);
    }

    // failed → downloading(0) → idle: the retry starts afresh and leaves no message.
    void retryAfterFailure()
    {
        LoopbackHttpServer::Reply missing = valid();
        missing.status = 404;
        serve(alpha(), missing);
        auto store = makeStore();
        store->download(alpha());
        QTRY_VERIFY(store->downloads().value(kAlpha).isFailed());
        QVERIFY(store->downloads().value(kAlpha).message().startsWith(kInvalid));
        serve(alpha(), valid());
        History history(*store, kAlpha);
        store->download(alpha());
        QCOMPARE(store->downloads().value(kAlpha), DownloadState::downloading(0));
        QCOMPARE(store->tasks(), QStringList{kAlpha});
        QTRY_VERIFY(store->installed().contains(kAlpha));
        QVERIFY(store->downloads().isEmpty());
        QVERIFY(!history.anyFailure());
    }

    // A damaged file under the model's name is not installed, counts as disk used, and is replaced.
    void replacesDamagedFile()
    {
        QVERIFY(writeSparseFile(path(alpha()), kSize, "GGUF"));
        serve(alpha(), valid('k'));
        auto store = makeStore(std::chrono::seconds(60), std::nullopt,
                               [](ModelStoreOptions &options) { options.catalog[0].digest = modelDigest('k'); });
        QVERIFY(store->installed().isEmpty());
        QCOMPARE(store->totalModelBytes(), kSize);
        store->download(alpha());
        QTRY_VERIFY(store->installed().contains(kAlpha));
        QCOMPARE(contents(path(alpha())), modelBody('k'));
        QCOMPARE(store->totalModelBytes(), kSize);
    }

    // Two transfers at once keep their own fractions and outcomes.
    void twoAtOnce()
    {
        serve(alpha(), held(kSize / 4));
        LoopbackHttpServer::Reply cut = held(3 * kSize / 4);
        cut.cutAfter = 7 * kSize / 8;
        serve(beta(), cut);
        auto store = makeStore();
        store->download(alpha());
        store->download(beta());
        QCOMPARE(store->tasks(), (QStringList{kAlpha, kBeta}));
        QTRY_COMPARE(store->downloads().value(kAlpha), DownloadState::downloading(double(kSize / 4) / kSize));
        QTRY_COMPARE(store->downloads().value(kBeta), DownloadState::downloading(double(3 * kSize / 4) / kSize));

        release(beta());
        QTRY_VERIFY(store->downloads().value(kBeta).isFailed());
        QVERIFY(isTransportFailure(store->downloads().value(kBeta).message()));
        QCOMPARE(store->downloads().value(kAlpha), DownloadState::downloading(double(kSize / 4) / kSize));
        QCOMPARE(store->tasks(), QStringList{kAlpha});

        release(alpha());
        QTRY_VERIFY(store->installed().contains(kAlpha));
        QVERIFY(!store->installed().contains(kBeta));
        QCOMPARE(store->downloads().keys(), QStringList{kBeta});
        QVERIFY(store->downloads().value(kBeta).isFailed());
    }

    // any → idle: deleting everything stops every transfer and forgets every failure.
    void deleteAllStopsTransfers()
    {
        LoopbackHttpServer::Reply missing = valid();
        missing.status = 404;
        serve(beta(), missing);
        serve(alpha(), held(kSize / 2));
        auto store = makeStore();
        store->download(beta());
        QTRY_VERIFY(store->downloads().value(kBeta).isFailed());
        store->download(alpha());
        QTRY_COMPARE(store->downloads().value(kAlpha), DownloadState::downloading(0.5));
        QSignalSpy downloads(store.get(), &ModelStore::downloadsChanged);
        store->deleteAll();
        QVERIFY(store->tasks().isEmpty());
        QVERIFY(store->downloads().isEmpty());
        QCOMPARE(downloads.count(), 1);
        QCOMPARE(entries(temporary()), QStringList());
        QTRY_COMPARE(m_server->openConnections(), 0);
    }

    // By default the transfer writes next to its target, hidden, so the last step is a rename.
    void writesInsideTheModelsFolder()
    {
        serve(alpha(), held(kSize / 2));
        auto store = makeStore(std::chrono::seconds(60), std::nullopt,
                               [](ModelStoreOptions &options) { options.temporaryDirectory.reset(); });
        QCOMPARE(store->temporaryDirectory(), models());
        store->download(alpha());
        QTRY_COMPARE(store->downloads().value(kAlpha), DownloadState::downloading(0.5));
        const QStringList files = entries(models());
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().startsWith(QLatin1String(".parlo-")), qPrintable(files.first()));
        QCOMPARE(entries(temporary()), QStringList());
        release(alpha());
        QTRY_VERIFY(store->installed().contains(kAlpha));
        QCOMPARE(entries(models()), QStringList{alpha().fileName});
    }

    // A Parlo killed mid-transfer leaves its hidden file; the next start removes it and nothing else.
    void leftoversRemovedAtStart()
    {
        QVERIFY(writeSparseFile(temporary() + QStringLiteral("/.parlo-0A1B2C3D-0000-0000-0000-000000000000"), kSize / 2));
        QVERIFY(writeSparseFile(temporary() + QStringLiteral("/notes.txt"), 10));
        QVERIFY(writeSparseFile(path(alpha()), kSize));
        auto store = makeStore();
        QCOMPARE(entries(temporary()), QStringList{"notes.txt"});
        QVERIFY(store->installed().contains(kAlpha));
    }

    // More than the model's size and its tolerance is cut off at once, announced or not; the
    // longest body allowed is read to its end.
    void oversizedBody_data()
    {
        QTest::addColumn<LoopbackHttpServer::Reply>("reply");
        QTest::addColumn<bool>("cut");
        LoopbackHttpServer::Reply reply;
        reply.body = modelBody() + QByteArray(kSize * 2, 'x');
        QTest::newRow("announced, three times too long") << reply << true;
        // The server holds after the last byte: only a store that stops by itself ends the transfer.
        reply.chunked = true;
        reply.body = modelBody() + QByteArray(kSize / 20 + 1, 'x');
        reply.holdAfter = reply.body.size();
        QTest::newRow("not announced, one byte too many") << reply << true;
        reply.body = modelBody() + QByteArray(kSize / 20, 'x');
        reply.holdAfter = reply.body.size();
        QTest::newRow("not announced, the longest allowed") << reply << false;
    }

    void oversizedBody()
    {
        QFETCH(LoopbackHttpServer::Reply, reply);
        QFETCH(bool, cut);
        serve(alpha(), reply);
        auto store = makeStore();
        store->download(alpha());
        if (!cut) {
            // Everything arrives and the transfer waits for the server, as it should.
            QTRY_COMPARE(QFileInfo(temporary() + u'/' + entries(temporary()).value(0)).size(), reply.body.size());
            QVERIFY(store->downloads().value(kAlpha).isDownloading());
            release(alpha());
        }
        QTRY_VERIFY(store->downloads().value(kAlpha).isFailed());
        QCOMPARE(store->downloads().value(kAlpha).message(), kInvalid);
        QVERIFY(store->tasks().isEmpty());
        QCOMPARE(entries(temporary()), QStringList());
        QCOMPARE(entries(models()), QStringList());
        QTRY_COMPARE(m_server->openConnections(), 0);
    }

    // A byte now and then keeps the idle time-out away, yet fails on its rate.
    void trickleTimesOut()
    {
        LoopbackHttpServer::Reply reply = valid();
        reply.pieceBytes = 16;
        reply.pauseMs = 100; // 160 B/s
        serve(alpha(), reply);
        auto store = makeStore(std::chrono::seconds(60), std::nullopt, [](ModelStoreOptions &options) {
            options.rateWindow = std::chrono::milliseconds(600);
            options.minimumRate = 1000;
        });
        store->download(alpha());
        QTRY_VERIFY(store->downloads().value(kAlpha).isFailed());
        QCOMPARE(store->downloads().value(kAlpha).message(),
                 QStringLiteral("Download failed: The request timed out. You can retry."));
        QCOMPARE(entries(temporary()), QStringList());
        QTRY_COMPARE(m_server->openConnections(), 0);
    }

    // Redirects lead only to HTTPS, or from this machine to this machine.
    void redirects_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("message"); // empty: installed
        QTest::newRow("loopback to loopback") << "{server}elsewhere/ggml-alpha.bin" << "";
        QTest::newRow("to plain HTTP elsewhere")
            << "http://models.example/ggml-alpha.bin"
            << "Download failed: The server sent the download to an address that is not secure "
               "(http://models.example/ggml-alpha.bin). You can retry.";
    }

    void redirects()
    {
        QFETCH(QString, location);
        QFETCH(QString, message);
        LoopbackHttpServer::Reply redirect;
        redirect.status = 302;
        redirect.location = location.replace(QStringLiteral("{server}"), m_server->url().adjusted(QUrl::RemovePath).toString() + u'/').toUtf8();
        serve(alpha(), redirect);
        m_server->setReply(QStringLiteral("/elsewhere/ggml-alpha.bin"), valid());
        auto store = makeStore();
        store->download(alpha());
        if (message.isEmpty()) {
            QTRY_VERIFY(store->installed().contains(kAlpha));
        } else {
            QTRY_VERIFY(store->downloads().value(kAlpha).isFailed());
            QCOMPARE(store->downloads().value(kAlpha).message(), message);
            QCOMPARE(entries(models()), QStringList());
        }
        QCOMPARE(entries(temporary()), QStringList());
    }

    // A transfer running when the store goes (the application quits) leaves nothing behind.
    void quitDuringTransfer()
    {
        serve(alpha(), held(kSize / 2));
        auto store = makeStore();
        store->download(alpha());
        QTRY_COMPARE(store->downloads().value(kAlpha), DownloadState::downloading(0.5));
        store.reset();
        QCOMPARE(entries(temporary()), QStringList());
        QCOMPARE(entries(models()), QStringList());
        QTRY_COMPARE(m_server->openConnections(), 0);
    }

    // The models folder on another file system than the temporary folder: the file is copied across.
    void savesAcrossFileSystems()
    {
        if (!g_privateMounts)
            QSKIP("needs root and a private mount namespace for its tmpfs mounts");
        QVERIFY(mountTmpfs(models(), 2 * kSize, false));
        serve(alpha(), valid());
        auto store = makeStore();
        store->download(alpha());
        QTRY_VERIFY(store->installed().contains(kAlpha));
        QCOMPARE(entries(models()), QStringList{alpha().fileName});
        QCOMPARE(contents(path(alpha())), modelBody());
        QCOMPARE(entries(temporary()), QStringList());
    }

    // A full disk or a read-only folder: "Couldn't save the model: …" and no partial file anywhere.
    void savingFails_data()
    {
        QTest::addColumn<bool>("temporaryFolder"); // else the models folder
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("message");
        QTest::newRow("models folder full") << false << kSize / 2 << false
                                            << "Couldn't save the model: No space left on device.";
        QTest::newRow("models folder read-only") << false << kSize * 4 << true
                                                 << "Couldn't save the model: Read-only file system.";
        QTest::newRow("temporary folder full") << true << kSize / 2 << false
                                               << "Couldn't save the model: No space left on device.";
        QTest::newRow("temporary folder read-only") << true << kSize * 4 << true
                                                    << "Couldn't save the model: Read-only file system.";
    }

    void savingFails()
    {
        if (!g_privateMounts)
            QSKIP("needs root and a private mount namespace for its tmpfs mounts");
        QFETCH(bool, temporaryFolder);
        QFETCH(qint64, bytes);
        QFETCH(bool, readOnly);
        QVERIFY(mountTmpfs(temporaryFolder ? temporary() : models(), bytes, readOnly));
        serve(alpha(), valid());
        auto store = makeStore();
        store->download(alpha());
        QTRY_VERIFY(store->downloads().value(kAlpha).isFailed());
        QTEST(store->downloads().value(kAlpha).message(), "message");
        QVERIFY(store->tasks().isEmpty());
        QVERIFY(store->installed().isEmpty());
        QCOMPARE(entries(models()), QStringList());
        QCOMPARE(entries(temporary()), QStringList());
        QTRY_COMPARE(m_server->openConnections(), 0);
    }
};

int main(int argc, char *argv[])
{
    // Before any thread starts: a multi-threaded process cannot enter a new mount namespace.
    g_privateMounts = geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QCoreApplication app(argc, argv);
    TestModelDownloads test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestModelDownloads.moc"
