#pragma once
// The Language & Text pane: how the recognition language is chosen (all languages, a chosen
// few, or one fixed), and what becomes of the finished text. Every control writes its
// setting at once.
//
// The list of selected languages has one switch per language, made once in its fixed
// order (the common languages, then the others); collapsing and expanding only shows and
// hides rows, so a switch keeps the keyboard focus while the selection changes.

#include <QHash>
#include <QWidget>

class AppSettings;
class QCheckBox;
class QPushButton;
namespace SettingsForm {
class IconLine;
}

class LanguageTextSettings : public QWidget
{
    Q_OBJECT

public:
    explicit LanguageTextSettings(AppSettings &settings, QWidget *parent = nullptr);

    static QString listExplanation();
    static QString fallbackExplanation(bool clipboardOnly);

    bool showAllLanguages() const { return m_showAll; }
    void setShowAllLanguages(bool showAll);
    // The codes of the language rows on show, top to bottom.
    QStringList listedCodes() const;
    QCheckBox *languageSwitch(const QString &code) const { return m_switches.value(code); }

private:
    void showSelection();
    void showMode();

    AppSettings &m_settings;
    bool m_englishOnly = false;
    bool m_showAll = false;
    QWidget *m_selectedBlock = nullptr;
    QWidget *m_fixedBlock = nullptr;
    SettingsForm::IconLine *m_warning = nullptr;
    QPushButton *m_expand = nullptr;
    QWidget *m_rowList = nullptr; // holds the rows
    QList<QCheckBox *> m_rows;    // in list order
    QHash<QString, QCheckBox *> m_switches;
};
