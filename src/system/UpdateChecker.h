#pragma once
// Looks for newer Parlo releases in a small JSON feed served over HTTPS:
//   {"version": "1.2.0", "url": "https://…/releases/1.2.0"}
// It only reports; opening the release page is the user's choice, nothing is downloaded
// or run. While automatic checks are on it checks shortly after start and then daily.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
#include <QNetworkReply>

// Why an update check gave no answer.
struct UpdateCheckError
{
    enum class Kind { tooLarge, network, status, unreadable };
    Kind kind;
    QString networkError; // network: the network's description
    int status = 0;       // status: the HTTP status
};

class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        enum class Kind { upToDate, updateAvailable, failed };
        Kind kind = Kind::upToDate;
        QString latestVersion;
        QUrl releasePage;
        QString message; // the sentence for the user
        bool userInitiated = false;
    };

    // The feed may be overridden (PARLO_UPDATE_FEED or the constructor) for tests; an override
    // must be HTTPS unless it points at a loopback address, or it is ignored.
    explicit UpdateChecker(QObject *parent = nullptr);
    UpdateChecker(const QUrl &feed, const QString &currentVersion, QObject *parent = nullptr);

    static QUrl defaultFeed();
    static bool isAcceptableFeed(const QUrl &url);
    // The version of this build, "0" when the build carries none.
    static QString appVersion();

    QUrl feed() const { return m_feed; }
    bool automaticChecks() const { return m_automaticChecks; }
    bool isChecking() const { return m_reply != nullptr; }

    void setAutomaticChecks(bool on);
    // A check the user asked for: its result is always reported, failures included.
    void checkForUpdates();

    static constexpr int kFirstCheckDelayMs = 30 * 1000;
    static constexpr int kCheckIntervalMs = 24 * 60 * 60 * 1000;
    static constexpr int kTimeoutMs = 30 * 1000;
    // The feed is a few dozen bytes; a reply beyond this is not a feed, and is not read on.
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;

Q_SIGNALS:
    // After every user-initiated check, and after automatic checks that found an update.
    void checkFinished(const UpdateChecker::Result &result);

private:
    void check(bool userInitiated);
    void finished(QNetworkReply *reply, bool userInitiated);
    void stopIfTooLarge(QNetworkReply *reply, bool receivedTooMuch = false);

    QUrl m_feed;
    QString m_currentVersion;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    bool m_automaticChecks = false;
    bool m_pendingUserCheck = false;
    bool m_tooLarge = false;
};
