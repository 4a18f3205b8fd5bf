#include "ModelStore.h"

#include "ModelMessages.h"
#include "core/PrivateFiles.h"
#include "speech/ParakeetModelFile.h"
#include "speech/ParakeetTranscriber.h"
#include "speech/WhisperModelFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace {

const QByteArray kSignature("\x6C\x6D\x67\x67", 4); // 0x67676D6C little-endian: a whisper.cpp model file

// The shortest time between two progress signals: smooth to the eye, cheap for the views.
constexpr int kProgressIntervalMs = 33;

// Bounds what a transfer holds in memory when the disk is slower than the network (unbounded,
// Qt reads a whole model ahead). Measured on loopback: 256 KiB is also the fastest size.
constexpr qint64 kReadBufferBytes = 256 * 1024;

std::filesystem::path fsPath(const QString &path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

// A short write is retried, so a failure reports its reason (Qt keeps it only for a write that wrote nothing).
bool writeAll(QFileDevice &file, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 n = file.write(data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool writeAll(QFileDevice &file, const QByteArray &data) { return writeAll(file, data.constData(), data.size()); }

// Copies into the destination's folder under a temporary name and renames at the end, so a
// failure (a full disk) never leaves a partial file under the model's name.
QString copyAcross(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return out.errorString();
    QByteArray block(4 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0) {
            out.cancelWriting();
            return in.errorString();
        }
        if (n == 0)
            break;
        if (!writeAll(out, block.constData(), n)) {
            const QString error = out.errorString();
            out.cancelWriting();
            return error;
        }
    }
    if (!out.commit())
        return out.errorString();
    in.remove();
    return {};
}

// Moves a file, also between file systems (the temporary folder is often another one).
// Returns the reason on failure, an empty string on success.
QString moveFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    if (!error)
        return {};
    if (error == std::errc::cross_device_link)
        return copyAcross(from, to);
    return QString::fromLocal8Bit(error.message());
}

// Errors that come with an HTTP reply (content, server): the reply's status decides the outcome.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// A reply whose body is the file itself (not an error page, whose status decides anyway).
bool isSuccess(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !status.isValid() || status.toInt() == 200;
}

// Temporary files are hidden in the folder they are written to; one left by a Parlo that was
// killed mid-transfer is recognised by this prefix and removed at the next start.
const QString kTemporaryPrefix = QStringLiteral(".parlo-");

} // namespace

struct ModelStore::Transfer
{
    QString id;
    QNetworkReply *reply = nullptr;
    QFile file;
    // Fed with every byte written, so the finished file needs no second reading; none when the
    // catalogue entry carries no usable digest (nothing it brings can be installed then).
    std::unique_ptr<QCryptographicHash> hash;
    QByteArray expectedDigest;
    qint64 written = 0;
    qint64 largest = 0;         // more than this is not the model: cut off
    qint64 writtenAtCheck = 0;  // bytes written when the rate was last checked
    // Deleted later: the time-outs that end a transfer are delivered by these very timers.
    QTimer *idle = new QTimer;
    QTimer *rate = new QTimer;

    ~Transfer()
    {
        idle->deleteLater();
        rate->deleteLater();
    }
};

const QUrl &ModelStore::modelRepositoryBaseURL()
{
    static const QUrl url(QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/"));
    return url;
}

bool ModelStore::isAcceptableRepositoryURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

QString ModelStore::modelsDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Parlo/Models");
}

bool ModelStore::isValidModelFile(const QString &path, qint64 expectedBytes)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const qint64 difference = info.size() > expectedBytes ? info.size() - expectedBytes : expectedBytes - info.size();
    if (difference > expectedBytes / 20)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(4) == kSignature;
}

std::optional<ModelStore::Digest> ModelStore::parseDigest(const QString &digest)
{
    const qsizetype colon = digest.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QStringView name = QStringView(digest).left(colon), hex = QStringView(digest).mid(colon + 1);
    QCryptographicHash::Algorithm algorithm;
    if (name == QLatin1String("sha256"))
        algorithm = QCryptographicHash::Sha256;
    else if (name == QLatin1String("sha1"))
        algorithm = QCryptographicHash::Sha1;
    else
        return std::nullopt;
    static const QRegularExpression lowercaseHex(QStringLiteral("^[0-9a-f]+$"));
    if (hex.size() != 2 * QCryptographicHash::hashLength(algorithm) || !lowercaseHex.match(hex.toString()).hasMatch())
        return std::nullopt;
    return Digest{algorithm, QByteArray::fromHex(hex.toLatin1())};
}

namespace {

QUrl chooseRepository(const std::optional<QUrl> &override)
{
    QUrl url = override.value_or(QUrl(qEnvironmentVariable(ModelStore::kRepositoryOverrideVariable)));
    if (!ModelStore::isAcceptableRepositoryURL(url))
        return ModelStore::modelRepositoryBaseURL();
    // The file name is appended to the path, so the path must end in a folder separator.
    if (!url.path().endsWith(u'/'))
        url.setPath(url.path() + u'/');
    return url;
}

// The catalogue with the digests of a stand-in repository's files, when one is in use and
// names them; lines that are not "64 hex digits, two spaces or a space and a star, a name" are skipped.
std::vector<SpeechModel> withChecksumsOverride(std::vector<SpeechModel> catalog, const QUrl &repository)
{
    const QString listing = qEnvironmentVariable(ModelStore::kChecksumsOverrideVariable);
    if (listing.isEmpty() || repository == ModelStore::modelRepositoryBaseURL())
        return catalog;
    QFile file(listing);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return catalog;
    static const QRegularExpression line(QStringLiteral("^([0-9a-fA-F]{64}) [ *](.+)$"));
    while (!file.atEnd()) {
        QString text = QString::fromUtf8(file.readLine());
        if (text.endsWith(u'\n'))
            text.chop(1);
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        for (SpeechModel &entry : catalog)
            if (entry.fileName == match.captured(2))
                entry.digest = QStringLiteral("sha256:") + match.captured(1).toLower();
    }
    return catalog;
}

} // namespace

ModelStore::ModelStore(ModelStoreOptions options, QObject *parent)
    : QObject(parent),
      m_catalog(withChecksumsOverride(std::move(options.catalog), chooseRepository(options.repositoryBaseURL))),
      m_directory(QDir::cleanPath(options.directory.value_or(modelsDirectory()))),
      m_temporaryDirectory(QDir::cleanPath(options.temporaryDirectory.value_or(m_directory))),
      m_repositoryBaseURL(chooseRepository(options.repositoryBaseURL)), m_idleTimeout(options.idleTimeout),
      m_rateWindow(options.rateWindow), m_minimumRate(options.minimumRate), m_session(new QNetworkAccessManager(this))
{
    // Each redirect is looked at (redirected()): only to HTTPS, or from loopback to loopback.
    m_session->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    m_progressPacing = new QTimer(this);
    m_progressPacing->setSingleShot(true);
    m_progressPacing->setInterval(kProgressIntervalMs);
    connect(m_progressPacing, &QTimer::timeout, this, &ModelStore::flushProgress);
    PrivateFiles::makeFolder(m_directory);
    // What a killed Parlo left half-written.
    const QDir temporary(m_temporaryDirectory);
    for (const QString &leftover :
         temporary.entryList({kTemporaryPrefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(temporary.filePath(leftover));
    refresh();
}

ModelStore::~ModelStore()
{
    // A transfer still running at quit is lost; its temporary file goes with it.
    while (!m_transfers.empty())
        dropTransfer(m_transfers.begin()->first);
}

std::optional<SpeechModel> ModelStore::model(const std::optional<QString> &withID) const
{
    return SpeechModel::model(withID, m_catalog);
}

QStringList ModelStore::tasks() const
{
    QStringList ids;
    for (const auto &entry : m_transfers)
        ids.append(entry.first);
    return ids;
}

QString ModelStore::pathOf(const SpeechModel &model) const { return m_directory + u'/' + model.fileName; }

std::optional<QString> ModelStore::modelURL(const std::optional<QString> &modelID) const
{
    const auto entry = model(modelID);
    if (!entry || !m_installed.contains(entry->id))
        return std::nullopt;
    return pathOf(*entry);
}

void ModelStore::refresh()
{
    QSet<QString> found;
    for (const SpeechModel &entry : m_catalog)
        if (isValidModelFile(pathOf(entry), entry.approxBytes))
            found.insert(entry.id);
    if (found == m_installed)
        return;
    m_installed = found;
    Q_EMIT installedChanged(m_installed);
}

qint64 ModelStore::fileSize(const SpeechModel &of) const
{
    const QFileInfo info(pathOf(of));
    return info.isFile() ? info.size() : 0;
}

qint64 ModelStore::totalModelBytes() const
{
    qint64 total = 0;
    for (const SpeechModel &entry : m_catalog)
        total += fileSize(entry);
    return total;
}

void ModelStore::remove(const SpeechModel &model)
{
    QFile::remove(pathOf(model));
    refresh();
}

void ModelStore::deleteAll()
{
    m_checking.clear();
    bool hadTransfers = !m_transfers.empty();
    while (!m_transfers.empty())
        dropTransfer(m_transfers.begin()->first);
    if (hadTransfers)
        Q_EMIT tasksChanged({});
    if (!m_downloads.isEmpty()) {
        m_downloads.clear();
        Q_EMIT downloadsChanged(m_downloads);
    }
    for (const SpeechModel &entry : m_catalog)
        QFile::remove(pathOf(entry));
    refresh();
}

void ModelStore::download(const SpeechModel &model)
{
    if (m_transfers.count(model.id) || m_checking.contains(model.id))
        return;

    auto transfer = std::make_unique<Transfer>();
    transfer->id = model.id;
    transfer->largest = largestBody(model);
    // The digest of the store's own catalogue (the one a stand-in repository's may replace).
    const auto entry = this->model(model.id);
    if (const auto digest = parseDigest(entry ? entry->digest : QString())) {
        transfer->hash = std::make_unique<QCryptographicHash>(digest->algorithm);
        transfer->expectedDigest = digest->bytes;
    }
    transfer->file.setFileName(m_temporaryDirectory + u'/' + kTemporaryPrefix
                               + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!transfer->file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        failDownload(model.id, DownloadError::notSaved(transfer->file.errorString()));
        return;
    }

    // A model published elsewhere than the Whisper models comes from there, unless a stand-in
    // repository serves everything.
    const QString base = entry && !entry->repository.isEmpty() && m_repositoryBaseURL == modelRepositoryBaseURL()
                             ? entry->repository
                             : m_repositoryBaseURL.toString();
    QNetworkRequest request(QUrl(base + model.fileName));
    // The file as it is stored: the bytes written are then the bytes the length announces.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = m_session->get(request);
    reply->setReadBufferSize(kReadBufferBytes);
    transfer->reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { received(reply); });
    // Headers and redirects count as activity too; data restarts the clock in received().
    const auto active = [this, reply] {
        if (Transfer *t = transferFor(reply))
            t->idle->start();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, active] {
        active();
        // An announced length beyond the model's is refused before a byte is written.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        Transfer *t = transferFor(reply);
        if (t && length.isValid() && length.toLongLong() > t->largest && isSuccess(reply))
            finishOversized(t->id);
    });
    connect(reply, &QNetworkReply::redirected, this, [this, reply, active](const QUrl &target) {
        active();
        redirected(reply, target);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { transferEnded(reply); });

    transfer->idle->setSingleShot(true);
    transfer->idle->setInterval(m_idleTimeout);
    connect(transfer->idle, &QTimer::timeout, this,
            [this, id = model.id] { failDownload(id, DownloadError::timedOut()); });
    transfer->idle->start();
    transfer->rate->setInterval(m_rateWindow);
    connect(transfer->rate, &QTimer::timeout, this, [this, id = model.id] { checkRate(id); });
    transfer->rate->start();

    m_transfers.emplace(model.id, std::move(transfer));
    Q_EMIT tasksChanged(tasks());
    setDownload(model.id, DownloadState::downloading(0));
}

void ModelStore::cancelDownload(const SpeechModel &model)
{
    m_checking.remove(model.id); // a file still being checked is dropped when the answer comes
    if (dropTransfer(model.id))
        Q_EMIT tasksChanged(tasks());
    setDownload(model.id, std::nullopt);
}

ModelStore::Transfer *ModelStore::transferFor(QNetworkReply *reply) const
{
    for (const auto &entry : m_transfers)
        if (entry.second->reply == reply)
            return entry.second.get();
    return nullptr; // not started here, or already cancelled or ended
}

void ModelStore::received(QNetworkReply *reply)
{
    Transfer *transfer = transferFor(reply);
    if (!transfer)
        return;
    transfer->idle->start();
    const QByteArray data = reply->readAll();
    if (data.isEmpty())
        return;
    if (!writeAll(transfer->file, data)) {
        const QString id = transfer->id; // the transfer goes away with the failure
        failDownload(id, DownloadError::notSaved(transfer->file.errorString()));
        return;
    }
    if (transfer->hash)
        transfer->hash->addData(data);
    transfer->written += data.size();
    if (transfer->written > transfer->largest && isSuccess(reply)) {
        finishOversized(transfer->id);
        return;
    }
    // Progress for every piece received (Qt's own progress signal is rate-limited).
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    updateProgress(transfer->id, transfer->written, length.isValid() ? length.toLongLong() : -1);
}

void ModelStore::updateProgress(const QString &id, qint64 bytesWritten, qint64 bytesExpected)
{
    // Without an announced length the fraction stays where it was.
    if (bytesExpected < 1)
        return;
    const double fraction = std::min(1.0, static_cast<double>(bytesWritten) / static_cast<double>(bytesExpected));
    // Never backwards within one transfer (a redirect may announce another length).
    const auto current = m_downloads.constFind(id);
    if (current != m_downloads.constEnd() && current->isDownloading() && current->fraction() >= fraction)
        return;
    m_downloads.insert(id, DownloadState::downloading(fraction));
    if (m_progressPacing->isActive()) {
        m_progressHeld = true; // sent when the interval is over, with whatever is newest then
        return;
    }
    Q_EMIT downloadsChanged(m_downloads);
    m_progressPacing->start();
}

void ModelStore::flushProgress()
{
    if (!m_progressHeld)
        return;
    m_progressHeld = false;
    Q_EMIT downloadsChanged(m_downloads);
    m_progressPacing->start();
}

void ModelStore::redirected(QNetworkReply *reply, const QUrl &target)
{
    Transfer *transfer = transferFor(reply);
    if (!transfer)
        return;
    const bool secure = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // Tests serve plain HTTP on this machine; that may move within this machine, never out of it.
    const bool loopbackToLoopback = !secure && isAcceptableRepositoryURL(reply->url())
        && reply->url().scheme() == QLatin1String("http") && isAcceptableRepositoryURL(target);
    if (secure || loopbackToLoopback) {
        Q_EMIT reply->redirectAllowed();
        return;
    }
    const QString id = transfer->id; // the transfer goes away with the failure
    failDownload(id, DownloadError::insecureRedirect(target.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
}

void ModelStore::checkRate(const QString &id)
{
    const auto found = m_transfers.find(id);
    if (found == m_transfers.end())
        return;
    Transfer &transfer = *found->second;
    const qint64 received = transfer.written - transfer.writtenAtCheck;
    transfer.writtenAtCheck = transfer.written;
    // A trickle keeps the idle time-out at bay; too little over the whole window is a stall too.
    const double seconds = std::chrono::duration<double>(m_rateWindow).count();
    if (double(received) < double(m_minimumRate) * seconds)
        failDownload(id, DownloadError::timedOut());
}

void ModelStore::finishOversized(QString id) // a copy: the transfer that holds the id goes
{
    if (dropTransfer(id))
        Q_EMIT tasksChanged(tasks());
    setDownload(id, DownloadState::failed(ModelMessages::downloadFailed(DownloadError::invalidFile())));
}

void ModelStore::transferEnded(QNetworkReply *reply)
{
    Transfer *transfer = transferFor(reply);
    if (!transfer)
        return;
    transfer->idle->stop();
    transfer->rate->stop();
    const QString id = transfer->id;
    received(reply); // whatever arrived with the end of the transfer
    if (!transferFor(reply))
        return; // the write failed and has been reported

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP error status is a finished transfer with the wrong status; everything else that
    // went wrong (connection, protocol, redirects) is a transport failure.
    if (error != QNetworkReply::NoError && !(isStatusError(error) && status.isValid())) {
        failDownload(id, DownloadError::transferFailed(reply->errorString()));
        return;
    }
    transfer->file.close();
    const bool intact = transfer->hash && transfer->hash->result() == transfer->expectedDigest;
    finishDownload(id, transfer->file.fileName(), status.isValid() ? status.toInt() : 0, intact);
}

void ModelStore::finishDownload(const QString &id, const QString &temporaryPath, int statusCode, bool intact)
{
    // The temporary file stays: it is handed on here, and removed below unless moved.
    auto node = m_transfers.extract(id);
    if (node.empty())
        return;
    node.mapped()->reply->disconnect(this);
    node.mapped()->reply->deleteLater();
    flushProgress(); // the last bytes show before the check
    Q_EMIT tasksChanged(tasks());

    const auto entry = model(id);
    // Other bytes than the published file's are refused whatever they look like: a damaged or
    // substituted model may still be well formed. A Parakeet file published without a digest
    // cannot be held against one: it must pass a test decode besides the structure (below).
    const bool checkable = entry && parseDigest(entry->digest).has_value();
    const bool parakeet = entry && entry->engine == SpeechModel::Engine::parakeet;
    if (!entry || statusCode != 200 || (checkable ? !intact : !parakeet)) {
        QFile::remove(temporaryPath);
        if (entry)
            setDownload(id, DownloadState::failed(ModelMessages::downloadFailed(
                                statusCode == 404 || statusCode == 410
                                    ? DownloadError::missingOnServer(entry->fileName, m_directory)
                                    : DownloadError::invalidFile())));
        return;
    }
    // A transfer cut short without an announced length ends like a finished one, and the size
    // test forgives a twentieth: only the whole structure says the file is complete. Reading
    // the headers through a file of hundreds of megabytes takes tens of milliseconds, so it
    // runs on a worker; the download shows as running until the answer is back.
    const quint64 check = ++m_lastCheck;
    m_checking.insert(id, check);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> checked = promise->future();
    m_checks.start([promise, temporaryPath, expected = entry->approxBytes, parakeet, checkable] {
        bool wellFormed = isValidModelFile(temporaryPath, expected);
        if (wellFormed && parakeet)
            wellFormed = ParakeetModelFile::isWellFormed(temporaryPath)
                         && (checkable || ParakeetTranscriber::decodesCleanly(temporaryPath));
        else if (wellFormed)
            wellFormed = WhisperModelFile::isWellFormed(temporaryPath);
        promise->addResult(wellFormed);
        promise->finish();
    });
    checked.then(this, [this, id, temporaryPath, check](bool wellFormed) { install(id, check, temporaryPath, wellFormed); });
}

void ModelStore::install(const QString &id, quint64 check, const QString &temporaryPath, bool wellFormed)
{
    const auto entry = model(id);
    // Cancelled, deleted or started again meanwhile: this file is no longer wanted.
    if (m_checking.value(id) != check || !entry) {
        QFile::remove(temporaryPath);
        return;
    }
    m_checking.remove(id);
    if (!wellFormed) {
        QFile::remove(temporaryPath);
        setDownload(id, DownloadState::failed(ModelMessages::downloadFailed(DownloadError::invalidFile())));
        return;
    }
    const QString destination = pathOf(*entry);
    QFile::remove(destination); // replaces a damaged earlier copy
    const QString moveError = moveFile(temporaryPath, destination);
    if (moveError.isEmpty()) {
        setDownload(id, std::nullopt);
        refresh();
    } else {
        QFile::remove(temporaryPath);
        failDownload(id, DownloadError::notSaved(moveError));
    }
}

void ModelStore::failDownload(const QString &id, const DownloadError &error)
{
    if (dropTransfer(id))
        Q_EMIT tasksChanged(tasks());
    setDownload(id, DownloadState::failed(ModelMessages::downloadFailed(error)));
}

bool ModelStore::dropTransfer(const QString &id)
{
    auto node = m_transfers.extract(id);
    if (node.empty())
        return false;
    Transfer &transfer = *node.mapped();
    transfer.idle->stop();
    transfer.rate->stop();
    // Disconnected first: aborting delivers the reply's last signals at once, and none may reach us.
    transfer.reply->disconnect(this);
    transfer.reply->abort();
    transfer.reply->deleteLater();
    transfer.file.remove();
    return true;
}

void ModelStore::setDownload(const QString &id, const std::optional<DownloadState> &state)
{
    if (state) {
        const auto current = m_downloads.constFind(id);
        if (current != m_downloads.constEnd() && *current == *state)
            return;
        m_downloads.insert(id, *state);
    } else if (m_downloads.remove(id) == 0) {
        return;
    }
    m_progressHeld = false; // this signal carries the newest progress too
    Q_EMIT downloadsChanged(m_downloads);
}
