/*
 * Maps a privacy anchor to an ordered list of settings commands and starts the first one whose
 * program is found on the search path, detached, with the rest of its entry as arguments. An
 * unknown anchor, or none of the programs installed, does nothing.
 */
#include "DesktopPrivacySettings.h"

#include <QProcess>
#include <QStandardPaths>

QList<QStringList> DesktopPrivacySettings::candidates(const QString &anchor)
{
    if (anchor == u"Privacy_Microphone")
        return {
            {QStringLiteral("gnome-control-center"), QStringLiteral("sound")},
            {QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")},
            {QStringLiteral("systemsettings5"), QStringLiteral("kcm_pulseaudio")},
            {QStringLiteral("pavucontrol-qt"), QStringLiteral("--tab=4")},
            {QStringLiteral("pavucontrol"), QStringLiteral("--tab=4")},
            {QStringLiteral("mate-volume-control"), QStringLiteral("--page=input")},
        };
    if (anchor == u"Privacy_Accessibility")
        return {
            {QStringLiteral("gnome-control-center"), QStringLiteral("universal-access")},
            {QStringLiteral("systemsettings"), QStringLiteral("kcm_access")},
            {QStringLiteral("systemsettings5"), QStringLiteral("kcm_access")},
            {QStringLiteral("mate-at-properties")},
            {QStringLiteral("xfce4-accessibility-settings")},
        };
    // Any other anchor gives no commands, so open starts nothing.
    return {};
}

void DesktopPrivacySettings::open(const QString &anchor)
{
    // The list order decides which tool wins when several are installed: the desktop panels come
    // before the standalone mixers.
    for (const QStringList &command : candidates(anchor)) {
        const QString program = QStandardPaths::findExecutable(command.first());
        if (program.isEmpty())
            continue;
        // The launch result is not checked; a program that is found ends the search either way.
        QProcess::startDetached(program, command.mid(1));
        return;
    }
}
