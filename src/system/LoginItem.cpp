/*
 * Turns launch at login on and off through an XDG autostart desktop entry, and reports whether
 * that entry is active. `setEnabled` writes or removes the file through `write` and turns any
 * failure into a message for the user. It then reads the file back with `readStatus` and emits
 * `isEnabledChanged` only when that read differs from the cached state. The constructor reads the
 * state once, so `isEnabled` reflects the file as of construction or the last `setEnabled`.
 */
#include "LoginItem.h"

#include "SystemMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

Expected<void, LoginItemError> failed(LoginItemError::Kind kind, const QString &detail)
{
    return Expected<void, LoginItemError>::failure({kind, detail});
}

// Desktop-entry Exec values quote arguments with double quotes and escape \ " ` $ inside them.
QString quotedExec(const QString &path)
{
    QString escaped;
    // Each backslash, double quote, backtick and dollar gets a backslash before it, so a/b$c"d
    // becomes "a/b\$c\"d" with the outer quotes added below.
    for (const QChar c : path) {
        if (c == u'\\' || c == u'"' || c == u'`' || c == u'$')
            escaped += u'\\';
        escaped += c;
    }
    return u'"' + escaped + u'"';
}

} // namespace

LoginItem::LoginItem(QString autostartFile, QString executable, QObject *parent)
    : QObject(parent), m_file(std::move(autostartFile)), m_executable(std::move(executable))
{
    m_isEnabled = readStatus();
}

QString LoginItem::defaultAutostartFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart/parlo.desktop");
}

QString LoginItem::defaultExecutable()
{
    return QCoreApplication::applicationFilePath();
}

bool LoginItem::readStatus() const
{
    QFile file(m_file);
    // A missing or unreadable file counts as disabled.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // A group header switches `inEntry`, so Hidden=true counts only inside [Desktop Entry] and
        // not in any other group. The key check after the '=' test rejects longer keys that merely
        // start with Hidden.
        if (line.startsWith(u'['))
            inEntry = line == u"[Desktop Entry]";
        else if (inEntry && line.startsWith(u"Hidden") && line.section(u'=', 1).trimmed() == u"true"
                 && line.section(u'=', 0, 0).trimmed() == u"Hidden")
            return false;
    }
    // A readable file with no Hidden=true in its entry group is enabled.
    return true;
}

Expected<void, LoginItemError> LoginItem::write(bool on) const
{
    // Turning off deletes the file, and a file that is already absent is success.
    if (!on) {
        QFile file(m_file);
        if (file.exists() && !file.remove())
            return failed(LoginItemError::Kind::fileNotChanged, file.errorString());
        return {};
    }
    // `mkpath` also returns true when the folder already exists.
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath()))
        return failed(LoginItemError::Kind::folderNotCreated, QFileInfo(m_file).absolutePath());
    // `QSaveFile` writes to a temporary file and replaces the target only on `commit`, so a failed
    // write leaves any earlier entry in place.
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return failed(LoginItemError::Kind::fileNotChanged, file.errorString());
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Parlo\n"
                                         "Comment=Offline dictation\n"
                                         "Exec=%1\n"
                                         "Icon=parlo\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(quotedExec(m_executable));
    file.write(entry.toUtf8());
    if (!file.commit())
        return failed(LoginItemError::Kind::fileNotChanged, file.errorString());
    return {};
}

void LoginItem::setEnabled(bool on)
{
    const auto written = write(on);
    // Approval is never required by XDG autostart, so success leaves no note.
    setMessage(written ? std::nullopt : std::optional(SystemMessages::loginItemFailed(written.error())));
    // The state is re-read rather than taken from `on`, so it stays true to the file after a
    // failure; for example, a removal that failed leaves the item enabled.
    const bool enabled = readStatus();
    if (enabled != m_isEnabled) {
        m_isEnabled = enabled;
        Q_EMIT isEnabledChanged(m_isEnabled);
    }
}

void LoginItem::setMessage(const std::optional<QString> &message)
{
    // An unchanged message emits nothing, so a repeated failure with the same text does not signal
    // again.
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT messageChanged(m_message);
}
