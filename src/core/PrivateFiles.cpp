/*
 * Creates owner-only folders and narrows existing files to their owner through POSIX calls on the
 * encoded path, with both going through one lstat-checked helper.
 */
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only what is ours, and never through a link: chmod follows one.
void removeOthersRights(const QString &path, bool folder)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    // Skips links, entries owned by another user and the wrong kind of entry, so a link's target
    // never changes mode. Masking keeps the owner and special bits: 0755 becomes 0700.
    if (::lstat(name.constData(), &info) != 0 || info.st_uid != ::geteuid())
        return;
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return;
    if ((info.st_mode & 077) != 0)
        ::chmod(name.constData(), info.st_mode & 07700);
}

} // namespace

bool PrivateFiles::makeFolder(const QString &path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    // An existing path passes here; the final isDir check then rejects a file standing in its
    // place.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    removeOthersRights(path, true);
    return QFileInfo(path).isDir();
}

void PrivateFiles::tightenFile(const QString &path)
{
    removeOthersRights(path, false);
}
