#pragma once
// A row of the list of selected languages: a check box named with the language's English name
// that also draws the language's own name at the row's right end, in the caption tone. One
// widget a row: a check box and a label in a row widget of their own cost three times as much
// to make, lay out and show, 98 times over.

#include <QCheckBox>

#include <optional>

class LanguageSwitch : public QCheckBox
{
public:
    // `nativeName`: the name drawn, none when no installed font draws it.
    LanguageSwitch(const QString &name, std::optional<QString> nativeName, QWidget *parent = nullptr);

    const std::optional<QString> &nativeName() const { return m_nativeName; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont captionFont() const;
    QSize withNativeName(QSize size) const;

    std::optional<QString> m_nativeName;
    mutable std::optional<QSize> m_nativeSize; // measured once per font: layouts ask often
};
