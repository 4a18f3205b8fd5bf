/*
 * A check box that also draws a second name. It widens both size hints by a fixed gap plus the
 * name's measured size, and paints the name in a smaller secondary-toned font after the box paints
 * itself. The measurement is cached and dropped when the font or style changes.
 */
#include "LanguageSwitch.h"

#include "SettingsForm.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <utility>

namespace {
constexpr int kGap = 12; // between the English name and the own name, at the least
}

LanguageSwitch::LanguageSwitch(const QString &name, std::optional<QString> nativeName, QWidget *parent)
    : QCheckBox(name, parent), m_nativeName(std::move(nativeName))
{
}

QFont LanguageSwitch::captionFont() const
{
    QFont font = this->font(); // a point smaller, as the settings' captions
    // One point smaller than the widget's own font.
    font.setPointSizeF(font.pointSizeF() - 1);
    return font;
}

QSize LanguageSwitch::withNativeName(QSize size) const
{
    if (!m_nativeName)
        return size;
    // Measured on first request and kept until changeEvent drops it.
    if (!m_nativeSize) {
        const QFontMetrics metrics(captionFont());
        m_nativeSize = QSize(metrics.horizontalAdvance(*m_nativeName), metrics.height());
    }
    // Example: a base hint of 100×20 with a name measuring 60×16 gives 172×20.
    return {size.width() + kGap + m_nativeSize->width(), std::max(size.height(), m_nativeSize->height())};
}

QSize LanguageSwitch::sizeHint() const
{
    return withNativeName(QCheckBox::sizeHint());
}

QSize LanguageSwitch::minimumSizeHint() const
{
    return withNativeName(QCheckBox::minimumSizeHint());
}

void LanguageSwitch::changeEvent(QEvent *event)
{
    // Reset before the base handler runs, so the next size hint measures again with the new font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_nativeSize.reset();
    QCheckBox::changeEvent(event);
}

void LanguageSwitch::paintEvent(QPaintEvent *event)
{
    QCheckBox::paintEvent(event);
    if (!m_nativeName)
        return;
    QPainter painter(this);
    painter.setFont(captionFont());
    painter.setPen(SettingsForm::color(SettingsForm::Tone::secondary, palette()));
    // At the row's far end from the box: the left end in a right-to-left layout.
    const Qt::Alignment farEnd = QStyle::visualAlignment(layoutDirection(), Qt::AlignRight);
    // Drawn across the whole rect. Because the size hints reserve the gap and the name's width,
    // the name clears the box's own text whenever the row gets at least its hint.
    painter.drawText(rect(), farEnd | Qt::AlignVCenter | Qt::TextSingleLine, *m_nativeName);
}
