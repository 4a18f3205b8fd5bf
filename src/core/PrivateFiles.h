#pragma once
// Files and folders that only their user may read: the settings (which may hold a desktop's
// restore token) and the speech models (which say what the user dictates in).

#include <QString>

namespace PrivateFiles {

// Makes the folder (and any missing parents, as the umask has them) and leaves the folder itself
// open to its owner alone (0700), also when it was there already with a wider mode. False when
// it could not be made.
bool makeFolder(const QString &path);

// Takes group and others' rights away from a file of the user's that exists; nothing otherwise.
void tightenFile(const QString &path);

} // namespace PrivateFiles
