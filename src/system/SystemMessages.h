#pragma once
// The sentences of the system services (login item, update check), in one place.

#include "LoginItem.h"
#include "UpdateChecker.h"

#include <QString>

namespace SystemMessages {

QString loginItemFailed(const LoginItemError &error);

QString updateCheckFailed(const UpdateCheckError &error);
QString updateAvailable(const QString &latestVersion, const QString &currentVersion);
QString upToDate(const QString &currentVersion);

} // namespace SystemMessages
