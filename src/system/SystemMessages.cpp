/*
 * Builds the English text shown to the user for login-item failures and update-check results. Each
 * function depends only on its arguments.
 */
#include "SystemMessages.h"

namespace SystemMessages {

QString loginItemFailed(const LoginItemError &error)
{
    // For folderNotCreated the detail is a folder path, wrapped in a sentence; for any other kind
    // it is the file system's own description, used as it is.
    const QString reason = error.kind == LoginItemError::Kind::folderNotCreated
                               ? QStringLiteral("The folder %1 can't be created.").arg(error.detail)
                               : error.detail;
    return QStringLiteral("Couldn't change Launch at Login: ") + reason;
}

QString updateCheckFailed(const UpdateCheckError &error)
{
    const QString prefix = QStringLiteral("Couldn't check for updates: ");
    switch (error.kind) {
    case UpdateCheckError::Kind::tooLarge:
        return prefix + QStringLiteral("the release information is too large.");
    case UpdateCheckError::Kind::network:
        return prefix + error.networkError;
    case UpdateCheckError::Kind::status:
        return prefix + QStringLiteral("the server answered with status %1.").arg(error.status);
    case UpdateCheckError::Kind::unreadable:
        return prefix + QStringLiteral("the release information is not readable.");
    }
    // The switch covers all four kinds; this return is reached only for a value outside the enum
    // and falls back to the network text.
    return prefix + error.networkError;
}

QString updateAvailable(const QString &latestVersion, const QString &currentVersion)
{
    // The two-argument `arg` fills %1 and %2 in one pass, so a version string containing %2 is not
    // substituted again.
    return QStringLiteral("Parlo %1 is available. You have version %2.").arg(latestVersion, currentVersion);
}

QString upToDate(const QString &currentVersion)
{
    return QStringLiteral("Parlo %1 is the newest version.").arg(currentVersion);
}

} // namespace SystemMessages
