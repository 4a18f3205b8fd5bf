#pragma once
// The speech-model files on disk and their downloads.
//
// Knows which catalogue models are installed (a file under the catalogue name that passes the
// validity test), resolves a model id to its file for the dictation coordinator, deletes model
// files, and downloads them: one transfer per model, streamed to a temporary file and hashed on
// the way, validated (the catalogue's digest, the cheap test, then the whole structure of the
// file, on a worker thread), then moved into the models folder. Everything else runs on the main thread; the transfers report back
// through the event loop.

#include "DownloadState.h"
#include "SpeechModel.h"
#include "dictation/ModelResolving.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

struct ModelStoreOptions
{
    // Where the model files live; the user's models folder when not given.
    std::optional<QString> directory;
    // Overrides where the model files are fetched from (see ModelStore::repositoryBaseURL).
    std::optional<QUrl> repositoryBaseURL;
    // Where a running transfer writes; the models folder itself when not given, so the last
    // step is a rename on one file system whatever the system's temporary folder is.
    std::optional<QString> temporaryDirectory;
    // A transfer that receives nothing for this long fails, as a stalled connection never ends by itself.
    std::chrono::milliseconds idleTimeout{60000};
    // ... and so does one that trickles: less than minimumRate bytes a second over rateWindow.
    std::chrono::milliseconds rateWindow{60000};
    qint64 minimumRate = 1000;
    // Tests use small stand-in models; the application always uses the catalogue.
    std::vector<SpeechModel> catalog = SpeechModel::catalog();
};

class ModelStore : public QObject, public ModelResolving
{
    Q_OBJECT

public:
    // The public location that serves the whisper.cpp model files under the catalogue's file names.
    static const QUrl &modelRepositoryBaseURL();
    // Overrides the repository location (for tests); taken only when isAcceptableRepositoryURL.
    static constexpr const char *kRepositoryOverrideVariable = "PARLO_MODEL_REPOSITORY_URL";
    // HTTPS, or plain HTTP to this machine's own loopback address.
    static bool isAcceptableRepositoryURL(const QUrl &url);
    // A stand-in repository (tests, the headless run) serves files of its own under the catalogue
    // names: this names a file of "digest  file name" lines (sha256sum's output) that replace
    // the catalogue's digests. Taken only together with a repository override.
    static constexpr const char *kChecksumsOverrideVariable = "PARLO_MODEL_CHECKSUMS";
    struct Digest
    {
        QCryptographicHash::Algorithm algorithm;
        QByteArray bytes;
    };
    // A catalogue entry's digest ("sha256:" or "sha1:" and lowercase hexadecimal); none when malformed.
    static std::optional<Digest> parseDigest(const QString &digest);
    // $XDG_DATA_HOME/Parlo/Models.
    static QString modelsDirectory();
    // Size within a twentieth of `expectedBytes` and the whisper.cpp signature in the first four bytes.
    static bool isValidModelFile(const QString &path, qint64 expectedBytes);

    explicit ModelStore(ModelStoreOptions options = {}, QObject *parent = nullptr);
    ~ModelStore() override;

    const std::vector<SpeechModel> &catalog() const { return m_catalog; }
    std::optional<SpeechModel> model(const std::optional<QString> &withID) const;
    const QString &directory() const { return m_directory; }
    // Where a running transfer writes (a hidden ".parlo-" file there).
    const QString &temporaryDirectory() const { return m_temporaryDirectory; }
    // Where downloads come from: the override when acceptable, else modelRepositoryBaseURL.
    const QUrl &repositoryBaseURL() const { return m_repositoryBaseURL; }

    // Ids of the catalogue models whose file passes the validity test.
    const QSet<QString> &installed() const { return m_installed; }
    // No entry: no download activity for that model.
    const QMap<QString, DownloadState> &downloads() const { return m_downloads; }
    // Ids of the models with a transfer in flight.
    QStringList tasks() const;

    std::optional<QString> modelURL(const std::optional<QString> &modelID) const override;

    void refresh();
    // The size of the model's file, valid or not; 0 when there is none.
    qint64 fileSize(const SpeechModel &of) const;
    // Every catalogue name counts, damaged files included: it is what the folder really holds.
    qint64 totalModelBytes() const;
    // Removes the model's file (failures ignored) and refreshes; downloads and the active model are untouched.
    void remove(const SpeechModel &model);
    // Cancels every transfer, forgets all download state, removes every catalogue file and refreshes.
    void deleteAll();

    // Starts a transfer unless one is already running for the model.
    void download(const SpeechModel &model);
    // Stops the model's transfer and forgets its download state, without a message.
    void cancelDownload(const SpeechModel &model);

Q_SIGNALS:
    void installedChanged(const QSet<QString> &installed);
    void downloadsChanged(const QMap<QString, DownloadState> &downloads);
    void tasksChanged(const QStringList &tasks);

private:
    struct Transfer;

    QString pathOf(const SpeechModel &model) const;
    Transfer *transferFor(QNetworkReply *reply) const;
    void received(QNetworkReply *reply);
    void redirected(QNetworkReply *reply, const QUrl &target);
    void checkRate(const QString &id);
    // A body larger than the model can be: stopped at once, reported as an invalid file.
    void finishOversized(QString id);
    // The most a transfer of the model may bring: its size and the validity test's tolerance.
    static qint64 largestBody(const SpeechModel &model) { return model.approxBytes + model.approxBytes / 20; }
    void updateProgress(const QString &id, qint64 bytesWritten, qint64 bytesExpected);
    void transferEnded(QNetworkReply *reply);
    // intact: the body hashed to the catalogue's digest.
    void finishDownload(const QString &id, const QString &temporaryPath, int statusCode, bool intact);
    // The worker's answer about a finished transfer's file: moved into place, or refused.
    void install(const QString &id, quint64 check, const QString &temporaryPath, bool wellFormed);
    void failDownload(const QString &id, const DownloadError &error);
    // Stops the transfer if it still runs and forgets it (temporary file included); true if there was one.
    bool dropTransfer(const QString &id);
    void setDownload(const QString &id, const std::optional<DownloadState> &state);
    // Sends the progress held back by the rate limit, if any.
    void flushProgress();

    const std::vector<SpeechModel> m_catalog;
    const QString m_directory;
    const QString m_temporaryDirectory;
    const QUrl m_repositoryBaseURL;
    const std::chrono::milliseconds m_idleTimeout;
    const std::chrono::milliseconds m_rateWindow;
    const qint64 m_minimumRate;
    QNetworkAccessManager *m_session = nullptr;

    QSet<QString> m_installed;
    QMap<QString, DownloadState> m_downloads;
    std::map<QString, std::unique_ptr<Transfer>> m_transfers;
    // Finished transfers whose file is being checked, by model id, with the check's number;
    // cancelling removes the entry, so a late answer is recognised as no longer wanted.
    QHash<QString, quint64> m_checking;
    quint64 m_lastCheck = 0;
    // Progress goes out at most once a frame of the eye (about 30 a second): pieces arrive
    // hundreds of times a second, and each signal repaints every view of the download. The
    // downloads() map itself is always current; a state change other than progress goes out at once.
    QTimer *m_progressPacing = nullptr;
    bool m_progressHeld = false;
    // Declared last, destroyed first: waits for a running check before the rest goes.
    QThreadPool m_checks;
};
