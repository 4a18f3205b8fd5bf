#pragma once
// The state of one model's download while there is something to show for it.

#include <QMetaType>
#include <QString>

#include <utility>

// Why a download failed, with what its sentence names (ModelMessages makes the sentence).
struct DownloadError
{
    enum class Kind { invalidFile, missingOnServer, timedOut, insecureRedirect, transferFailed, notSaved };

    // Arrived, but not the published file.
    static DownloadError invalidFile() { return {Kind::invalidFile, {}, {}}; }
    // The server has no such file: its name, and the folder it may be copied into by hand.
    static DownloadError missingOnServer(const QString &fileName, const QString &folder)
    {
        return {Kind::missingOnServer, fileName, folder};
    }
    static DownloadError timedOut() { return {Kind::timedOut, {}, {}}; }
    // The address the server sent the download to.
    static DownloadError insecureRedirect(const QString &address) { return {Kind::insecureRedirect, address, {}}; }
    // The network's description of the failure.
    static DownloadError transferFailed(const QString &description) { return {Kind::transferFailed, description, {}}; }
    // The file system's description of the failure.
    static DownloadError notSaved(const QString &description) { return {Kind::notSaved, description, {}}; }

    Kind kind;
    QString detail;
    QString folder;
};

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
