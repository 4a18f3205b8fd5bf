/*
 * Checks a small JSON feed for a release newer than the running build and reports the result as a
 * `Result` carrying a sentence for the user. A self-rearming single-shot timer drives automatic
 * checks, and `checkForUpdates` drives checks the user asks for. Both funnel into `check`, which
 * allows one request at a time, tracked by `m_reply`. While data arrives, three size guards may
 * abort an oversized reply. `finished` then sorts the reply into failed, update available or up to
 * date, and emits only for user checks or found updates.
 */
#include "UpdateChecker.h"

#include "SystemMessages.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVersionNumber>

namespace {

const char kDefaultFeed[] = "https://releases.parlo.app/linux/latest.json";

bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    if (host == u"localhost")
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

// When the variable is unset the URL is empty and invalid, so the two-argument constructor falls
// back to the default feed.
UpdateChecker::UpdateChecker(QObject *parent)
    : UpdateChecker(QUrl(qEnvironmentVariable("PARLO_UPDATE_FEED")), appVersion(), parent)
{
}

UpdateChecker::UpdateChecker(const QUrl &feed, const QString &currentVersion, QObject *parent)
    : QObject(parent), m_feed(isAcceptableFeed(feed) ? feed : defaultFeed()), m_currentVersion(currentVersion),
      m_network(new QNetworkAccessManager(this))
{
    m_timer.setSingleShot(true);
    // Each timeout checks and then rearms for a day later. It rearms even when `check` returns
    // early because a request is already running.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        check(false);
        m_timer.start(kCheckIntervalMs);
    });
}

QUrl UpdateChecker::defaultFeed()
{
    return QUrl(QString::fromLatin1(kDefaultFeed));
}

bool UpdateChecker::isAcceptableFeed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return url.scheme() == u"https" || (url.scheme() == u"http" && isLoopback(url));
}

// "0" keeps the version comparable: against it, any real release in the feed compares as newer.
QString UpdateChecker::appVersion()
{
#ifdef PARLO_VERSION
    const QString version = QStringLiteral(PARLO_VERSION);
    return version.isEmpty() ? QStringLiteral("0") : version;
#else
    return QStringLiteral("0");
#endif
}

// Turning checks on while the timer already runs keeps the current schedule instead of restarting
// the 30 s delay. Turning them off does not abort a request already under way.
void UpdateChecker::setAutomaticChecks(bool on)
{
    m_automaticChecks = on;
    if (!on)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start(kFirstCheckDelayMs);
}

// `m_reply` is a QPointer, so it reads as null once the reply object has been deleted.
void UpdateChecker::checkForUpdates()
{
    if (m_reply) {
        // A check is already on its way (perhaps an automatic one): report its result.
        m_pendingUserCheck = true;
        return;
    }
    check(true);
}

void UpdateChecker::check(bool userInitiated)
{
    // Guards the timer path, which calls `check` directly without going through `checkForUpdates`.
    if (m_reply)
        return;
    // The `finished` lambda reads this member when the reply ends, not a captured copy, so a later
    // `checkForUpdates` can still turn an automatic check into a reported one.
    m_pendingUserCheck = userInitiated;
    QNetworkRequest request(m_feed);
    request.setTransferTimeout(kTimeoutMs);
    // Never follow a redirect away from HTTPS.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Parlo/%1").arg(m_currentVersion));
    // Reset for each request, because `stopIfTooLarge` and `finished` both read it for the current
    // reply.
    m_tooLarge = false;
    m_reply = m_network->get(request);
    QNetworkReply *reply = m_reply;
    // Qt keeps at most this much unread; more waits in the socket until the reply is aborted.
    // Twice the limit, so that a reply over it always shows as such, whatever the chunking.
    reply->setReadBufferSize(2 * kMaxFeedBytes);
    // Three routes to the same abort: the announced Content-Length once headers arrive, the
    // buffered byte count on each `readyRead`, and the running total from `downloadProgress`.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { stopIfTooLarge(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { stopIfTooLarge(reply); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > kMaxFeedBytes)
            stopIfTooLarge(reply, true);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply, m_pendingUserCheck); });
}

// `m_tooLarge` makes the abort happen once. The abort produces an error and then `finished`, which
// tests this flag before the error so the failure is reported as too large rather than as a
// network fault.
void UpdateChecker::stopIfTooLarge(QNetworkReply *reply, bool receivedTooMuch)
{
    if (m_tooLarge)
        return;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (receivedTooMuch || reply->bytesAvailable() > kMaxFeedBytes
        || (announced.isValid() && announced.toLongLong() > kMaxFeedBytes)) {
        m_tooLarge = true;
        reply->abort(); // finished() follows
    }
}

void UpdateChecker::finished(QNetworkReply *reply, bool userInitiated)
{
    // `deleteLater` is used because this runs inside the reply's own `finished` signal.
    reply->deleteLater();
    m_reply = nullptr;
    // Both fields are cleared before the signal is emitted, so a slot may start a new check at
    // once.
    m_pendingUserCheck = false;

    Result result;
    result.userInitiated = userInitiated;
    // Reads 0 when no HTTP status arrived, for example after an abort, although the earlier
    // branches already cover those cases.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_tooLarge) {
        result.kind = Result::Kind::failed;
        result.message = SystemMessages::updateCheckFailed({UpdateCheckError::Kind::tooLarge, {}, 0});
    } else if (reply->error() != QNetworkReply::NoError) {
        result.kind = Result::Kind::failed;
        result.message = SystemMessages::updateCheckFailed({UpdateCheckError::Kind::network, reply->errorString(), 0});
    } else if (status != 200) {
        result.kind = Result::Kind::failed;
        result.message = SystemMessages::updateCheckFailed({UpdateCheckError::Kind::status, {}, status});
    } else {
        // Malformed JSON or a non-object document gives an empty object. Its missing "version"
        // then parses to a null version and the reply is reported as unreadable.
        const QJsonObject feed = QJsonDocument::fromJson(reply->readAll()).object();
        const QVersionNumber latest = QVersionNumber::fromString(feed.value(QStringLiteral("version")).toString());
        const QUrl page(feed.value(QStringLiteral("url")).toString());
        // The release page must be HTTPS as well as the feed, so the link offered to the user
        // never points to plain HTTP.
        if (latest.isNull() || !page.isValid() || page.scheme() != u"https") {
            result.kind = Result::Kind::failed;
            result.message = SystemMessages::updateCheckFailed({UpdateCheckError::Kind::unreadable, {}, 0});
        } else if (QVersionNumber::compare(latest, QVersionNumber::fromString(m_currentVersion)) > 0) {
            result.kind = Result::Kind::updateAvailable;
            result.latestVersion = latest.toString();
            result.releasePage = page;
            result.message = SystemMessages::updateAvailable(result.latestVersion, m_currentVersion);
        } else {
            result.kind = Result::Kind::upToDate;
            result.latestVersion = latest.toString();
            result.message = SystemMessages::upToDate(m_currentVersion);
        }
    }
    // Automatic checks that fail or find nothing stay silent. Only a found update interrupts the
    // user unasked.
    if (userInitiated || result.kind == Result::Kind::updateAvailable)
        Q_EMIT checkFinished(result);
}
