#pragma once
// The state of one model's download while there is something to show for it.

#include <QMetaType>
#include <QString>

#include <utility>

class DownloadState
{
public:
    enum class Kind { downloading, failed };

    DownloadState() = default; // downloading, nothing received yet

    // A transfer is running; `fraction` (0 to 1) of the announced bytes has arrived.
    static DownloadState downloading(double fraction) { return DownloadState(Kind::downloading, fraction, {}); }
    // The last attempt failed; `message` is the sentence shown beside the model.
    static DownloadState failed(const QString &message) { return DownloadState(Kind::failed, 0, message); }

    Kind kind() const { return m_kind; }
    bool isDownloading() const { return m_kind == Kind::downloading; }
    bool isFailed() const { return m_kind == Kind::failed; }
    double fraction() const { return m_fraction; }
    const QString &message() const { return m_message; }

    friend bool operator==(const DownloadState &, const DownloadState &) = default;

private:
    DownloadState(Kind kind, double fraction, QString message)
        : m_kind(kind), m_fraction(fraction), m_message(std::move(message))
    {
    }

    Kind m_kind = Kind::downloading;
    double m_fraction = 0;
    QString m_message;
};

Q_DECLARE_METATYPE(DownloadState)
