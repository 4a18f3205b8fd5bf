#include "ModelMessages.h"

#include <QDir>

namespace ModelMessages {

namespace {

const QString kInvalidFile = QStringLiteral("The downloaded file was incomplete or invalid. You can retry.");

// Qt's and the C library's error texts carry no final full stop; the messages read as sentences.
QString asSentence(const QString &description)
{
    const QString text = description.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Unknown error.");
    const QChar last = text.back();
    return (last == u'.' || last == u'!' || last == u'?') ? text : text + u'.';
}

QString transportFailure(const QString &description)
{
    return QStringLiteral("Download failed: ") + asSentence(description) + QStringLiteral(" You can retry.");
}

} // namespace

QString downloadFailed(const DownloadError &error)
{
    using Kind = DownloadError::Kind;
    switch (error.kind) {
    case Kind::invalidFile:
        return kInvalidFile;
    case Kind::missingOnServer:
        // Retrying will not help until the server has the file again: say how to install it by
        // hand (the folder is read again at start).
        return kInvalidFile
            + QStringLiteral(" The server doesn't have %1 at the moment; if it stays missing, copy the file into "
                             "%2 and start Parlo again.")
                  .arg(error.detail, QDir::toNativeSeparators(error.folder));
    case Kind::timedOut:
        return transportFailure(QStringLiteral("The request timed out."));
    case Kind::insecureRedirect:
        return transportFailure(QStringLiteral("The server sent the download to an address that is not secure (")
                                + error.detail + u')');
    case Kind::transferFailed:
        return transportFailure(error.detail);
    case Kind::notSaved:
        return QStringLiteral("Couldn't save the model: ") + asSentence(error.detail);
    }
    return transportFailure(error.detail);
}

} // namespace ModelMessages
