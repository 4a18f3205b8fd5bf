#pragma once
// Which scripts the installed fonts can draw. A native language name that no installed font
// covers is left out rather than drawn as empty boxes; it also spares Qt's search through
// every font for the missing script, tens of milliseconds per script on the GUI thread.

#include <QFontDatabase>
#include <QList>
#include <QString>

#include <optional>

class ScriptCoverage
{
public:
    // The writing systems of the fonts installed now.
    ScriptCoverage();
    explicit ScriptCoverage(QList<QFontDatabase::WritingSystem> installed);

    // False when a letter of `text` belongs to a script no installed font covers. Scripts the
    // font database has no writing system for are assumed drawable.
    bool canShow(const QString &text) const;
    // `text` when it can be shown.
    std::optional<QString> shown(const std::optional<QString> &text) const;

private:
    QList<QFontDatabase::WritingSystem> m_installed;
};
