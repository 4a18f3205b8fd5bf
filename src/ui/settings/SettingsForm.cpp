#include "SettingsForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace SettingsForm {

bool isDark(const QPalette &palette, QPalette::ColorRole background)
{
    return palette.color(background).lightnessF() < 0.5;
}

QColor color(Tone tone, const QPalette &palette, QPalette::ColorRole background)
{
    const bool dark = isDark(palette, background);
    switch (tone) {
    case Tone::secondary: {
        // Between text and background: readable, clearly quieter than the body text.
        const QColor text =
            palette.color(background == QPalette::Button ? QPalette::ButtonText : QPalette::WindowText);
        const QColor window = palette.color(background);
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
        return dark ? QColor(0xFF, 0x9B, 0x94) : QColor(0xC0, 0x1C, 0x28);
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

void alignFormFields(QWidget *pane)
{
    const QList<QFormLayout *> forms = pane->findChildren<QFormLayout *>();
    QList<QWidget *> labels;
    int widest = 0;
    int spacing = -1;
    for (QFormLayout *form : forms) {
        spacing = std::max(spacing, form->horizontalSpacing());
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole); item && item->widget()) {
                labels << item->widget();
                widest = std::max(widest, item->widget()->sizeHint().width());
            }
    }
    for (QWidget *label : std::as_const(labels))
        label->setMinimumWidth(widest);
    for (QFormLayout *form : forms)
        form->setHorizontalSpacing(spacing);
}

QLabel *labelBeside(const QString &text, QAbstractButton *button, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(button);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The button draws its text centred in its height; the label's top margin puts the label's
    // baseline on the same line.
    const int height = std::max(button->sizeHint().height(), button->minimumHeight());
    const QFontMetrics buttonMetrics(button->font());
    const QFontMetrics labelMetrics(label->font());
    const int buttonBaseline = (height - buttonMetrics.height()) / 2 + buttonMetrics.ascent();
    label->setContentsMargins(0, std::max(0, buttonBaseline - labelMetrics.ascent()), 0, 0);
    label->setMinimumHeight(height);
    return label;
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

namespace {

const char kSegmentRow[] = "segmentRow";

// The row of segments reads as a group; everything else keeps Qt's own interface.
QAccessibleInterface *segmentRowInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("QWidget") && object->property(kSegmentRow).toBool())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Grouping);
    return nullptr;
}

} // namespace

QWidget *segmentRow(const QStringList &titles, QButtonGroup *group, QWidget *parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(segmentRowInterface);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    auto *row = new QWidget(parent);
    row->setProperty(kSegmentRow, true);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new QPushButton(titles.at(i), row);
        button->setCheckable(true);
        // Exclusive on its own as well as in the group: that makes it a radio button to a
        // screen reader.
        button->setAutoExclusive(true);
        button->setAccessibleName(titles.at(i));
        button->setMinimumWidth(110);
        button->setProperty("segment", i == 0 ? "first" : i + 1 == titles.size() ? "last" : "middle");
        group->addButton(button, i);
        layout->addWidget(button);
    }
    layout->addStretch();
    // Joined buttons, the chosen one in the accent colour, so the choice reads at a glance. The
    // focus ring is drawn in the text colour, which stands out from the accent fill and from
    // the window alike; it is thicker, so the padding gives way by as much.
    row->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); background: palette(button); padding: 3px 10px; }"
        "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); }"
        "QPushButton[segment=\"first\"] { border-top-left-radius: 5px; border-bottom-left-radius: 5px; }"
        "QPushButton[segment=\"middle\"], QPushButton[segment=\"last\"] { border-left: none; }"
        "QPushButton[segment=\"last\"] { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }"
        "QPushButton[segment]:focus { border: 2px solid palette(window-text); padding: 2px 9px; }"));
    return row;
}

void chainTabs(const QList<QWidget *> &widgets)
{
    QList<QWidget *> stops;
    const auto add = [&stops](QWidget *widget) {
        if (widget->focusPolicy() & Qt::TabFocus && !widget->focusProxy())
            stops << widget;
    };
    for (QWidget *widget : widgets) {
        if (!widget)
            continue;
        add(widget);
        // Children come in the order they were made, which is their order in the layout.
        for (QWidget *child : widget->findChildren<QWidget *>())
            add(child);
    }
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

QString fileSizeText(qint64 bytes)
{
    const QLocale locale;
    if (bytes < 1000)
        return locale.toString(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    static const char *const units[] = {"kB", "MB", "GB", "TB"};
    double value = double(bytes) / 1000;
    size_t unit = 0;
    while (value >= 999.5 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    const int decimals = value >= 99.95 ? 0 : value >= 9.995 ? 1 : 2;
    return locale.toString(value, 'f', decimals) + u' ' + QLatin1String(units[unit]);
}

void fadeIn(QWidget *widget, bool animated)
{
    if (!animated) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect); // replaces (and deletes) a fade still under way
    auto *fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(kStateChangeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // The effect renders through an offscreen pixmap: drop it once the fade is over.
    QObject::connect(fade, &QPropertyAnimation::finished, widget, [widget, effect] {
        if (widget->graphicsEffect() == effect)
            widget->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QColor accentColor(const QPalette &palette)
{
    QColor accent = palette.color(QPalette::Highlight);
    // A dark accent on a dark window (or a pale one on a light window) would not read as text.
    if (isDark(palette) && accent.lightnessF() < 0.62)
        accent = QColor::fromHslF(accent.hslHueF(), accent.hslSaturationF(), 0.68);
    else if (!isDark(palette) && accent.lightnessF() > 0.45)
        accent = QColor::fromHslF(accent.hslHueF(), accent.hslSaturationF(), 0.40);
    return accent;
}

void makeProminent(QAbstractButton *button)
{
    // A flat fill rather than the style's bevel: the style would pale the accent down.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: palette(highlight); color: palette(highlighted-text);"
        " border: 1px solid palette(highlight); border-radius: 5px; padding: 4px 14px; font-weight: 500; }"
        "QPushButton:hover { border-color: palette(highlighted-text); }"
        "QPushButton:pressed { background: palette(dark); border-color: palette(dark); }"
        // The ring in the text colour, seen against the accent and against the window.
        "QPushButton:focus { border: 2px solid palette(window-text); padding: 3px 13px; }"));
}

void markDestructive(QAbstractButton *button)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color(Tone::error, palette, QPalette::Button));
    button->setPalette(palette);
}

} // namespace SettingsForm
