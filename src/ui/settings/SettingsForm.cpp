#include "SettingsForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace SettingsForm {

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor color(Tone tone, const QPalette &palette)
{
    const bool dark = isDark(palette);
    switch (tone) {
    case Tone::secondary: {
        // Between text and background: readable, clearly quieter than the body text.
        const QColor text = palette.color(QPalette::WindowText);
        const QColor window = palette.color(QPalette::Window);
        const double t = 0.62;
        return QColor::fromRgbF(float(text.redF() * t + window.redF() * (1 - t)),
                                float(text.greenF() * t + window.greenF() * (1 - t)),
                                float(text.blueF() * t + window.blueF() * (1 - t)));
    }
    case Tone::warning:
        return dark ? QColor(0xFF, 0xAD, 0x5C) : QColor(0xB3, 0x4D, 0x00);
    case Tone::confirmation:
        return dark ? QColor(0x5F, 0xD3, 0x7C) : QColor(0x1B, 0x7A, 0x34);
    case Tone::error:
        return dark ? QColor(0xFF, 0x7B, 0x72) : QColor(0xC0, 0x1C, 0x28);
    }
    return palette.color(QPalette::WindowText);
}

void setTone(QWidget *widget, Tone tone)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color(tone, palette));
    palette.setColor(QPalette::Text, color(tone, palette));
    widget->setPalette(palette);
}

QVBoxLayout *paneColumn(QWidget *pane)
{
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(14);
    return column;
}

QFormLayout *addSection(QVBoxLayout *pane, const QString &title, QWidget *parent)
{
    auto *group = new QGroupBox(title, parent);
    if (!title.isEmpty())
        group->setAccessibleName(title);
    auto *form = new QFormLayout(group);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setVerticalSpacing(8);
    pane->addWidget(group);
    return form;
}

QLabel *tonedLabel(const QString &text, Tone tone, QWidget *parent, int pointDelta)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (pointDelta != 0) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() + pointDelta);
        label->setFont(font);
    }
    setTone(label, tone);
    return label;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    return tonedLabel(text, Tone::secondary, parent, -1);
}

IconLine::IconLine(Symbol symbol, Tone tone, const QString &text, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_text = tonedLabel(text, tone, this, -1);
    auto *icon = new QLabel(this);
    const int size = QFontMetrics(m_text->font()).height();
    // Drawn, not themed: the icon's colour is part of the message.
    icon->setPixmap(SettingsIcons::drawn(symbol, color(tone, palette())).pixmap(size, size));
    icon->setAccessibleName(QString());
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

void IconLine::setText(const QString &text)
{
    m_text->setText(text);
}

QString IconLine::text() const
{
    return m_text->text();
}

QWidget *segmentRow(const QStringList &titles, QButtonGroup *group, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new QPushButton(titles.at(i), row);
        button->setCheckable(true);
        button->setAccessibleName(titles.at(i));
        button->setMinimumWidth(110);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    layout->addStretch();
    return row;
}

} // namespace SettingsForm
