#pragma once
// Launch at login through XDG autostart: Parlo is an enabled login item while
// $XDG_CONFIG_HOME/autostart/parlo.desktop exists and is not marked hidden.
// The file is the truth; it is re-read after every change, never remembered.

#include "core/Expected.h"

#include <QObject>
#include <QString>

#include <optional>

// Why Launch at Login could not be changed.
struct LoginItemError
{
    enum class Kind { folderNotCreated, fileNotChanged };
    Kind kind;
    QString detail; // folderNotCreated: the folder; fileNotChanged: the file system's description
};

class LoginItem : public QObject
{
    Q_OBJECT

public:
    // executable: what the autostart entry runs (the installed binary).
    explicit LoginItem(QString autostartFile = defaultAutostartFile(), QString executable = defaultExecutable(),
                       QObject *parent = nullptr);

    static QString defaultAutostartFile();
    static QString defaultExecutable();

    bool isEnabled() const { return m_isEnabled; }
    const std::optional<QString> &message() const { return m_message; }

    void setEnabled(bool on);

Q_SIGNALS:
    void isEnabledChanged(bool);
    void messageChanged(const std::optional<QString> &);

private:
    bool readStatus() const;
    // Nothing on success, otherwise why not.
    Expected<void, LoginItemError> write(bool on) const;
    void setMessage(const std::optional<QString> &message);

    QString m_file;
    QString m_executable;
    bool m_isEnabled = false;
    std::optional<QString> m_message;
};
