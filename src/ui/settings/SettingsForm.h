#pragma once
// The building blocks every settings pane and the onboarding window share: grouped sections,
// captions, the three signal colours, and two-way bindings between controls and settings.

#include "SettingsIcons.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>

#include <utility>
#include <vector>
#include <functional>

class QVBoxLayout;

namespace SettingsForm {

// Colours with a meaning; each keeps its contrast on a light or a dark window.
enum class Tone { secondary, warning, confirmation, error };
// `background`: the role the colour is drawn on (a button's face for a button's text).
QColor color(Tone tone, const QPalette &palette, QPalette::ColorRole background = QPalette::Window);
bool isDark(const QPalette &palette, QPalette::ColorRole background = QPalette::Window);

// A titled group appended to the pane's column; its rows go into the returned layout. An empty
// title gives a group without a header.
QFormLayout *addSection(QVBoxLayout *pane, const QString &title, QWidget *parent);
// The column a pane's sections stack in, with the pane's standard margins.
QVBoxLayout *paneColumn(QWidget *pane);

// Lines up the fields of every form in `pane`, nested ones included: each label column is as
// wide as the widest label of them all, so the controls start at one x down the pane.
void alignFormFields(QWidget *pane);
// A form label whose text sits on the baseline of the button beside it (a taller button with a
// larger font would otherwise leave the label's line above the button's).
QLabel *labelBeside(const QString &text, QAbstractButton *button, QWidget *parent);

// A wrapped explanation one point smaller than the body text, in the secondary colour.
QLabel *caption(const QString &text, QWidget *parent = nullptr);
// A label painted in one of the tones (a warning under a switch, a state text).
QLabel *tonedLabel(const QString &text, Tone tone, QWidget *parent = nullptr, int pointDelta = 0);
void setTone(QWidget *widget, Tone tone);

// Binds a check box both ways to a Boolean property of `owner`: the property's change signal
// updates the box, toggling the box calls the setter.
template <typename Owner, typename Setter, typename Signal>
void bindCheckBox(QCheckBox *box, Owner *owner, bool (Owner::*get)() const, Setter set, Signal changed)
{
    box->setChecked((owner->*get)());
    QObject::connect(owner, changed, box, [box](bool on) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    });
    QObject::connect(box, &QCheckBox::toggled, owner, [owner, set](bool on) { (owner->*set)(on); });
}

// A small icon before a wrapped caption-size text in a tone: the warnings under a control.
class IconLine : public QWidget
{
public:
    IconLine(Symbol symbol, Tone tone, const QString &text = {}, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;

private:
    QLabel *m_text;
};

// One choice of a picker: its title and the value it stands for.
template <typename Value> using Choices = std::vector<std::pair<QString, Value>>;

template <typename Value> int choiceIndex(const Choices<Value> &choices, const Value &value)
{
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].second == value)
            return int(i);
    return -1;
}

// Fills a combo box with the choices and binds it both ways to a property of `owner`.
template <typename Value, typename Owner, typename Getter, typename Setter, typename Signal>
void bindComboBox(QComboBox *box, const Choices<Value> &choices, Owner *owner, Getter get, Setter set, Signal changed)
{
    for (const auto &choice : choices)
        box->addItem(choice.first);
    box->setCurrentIndex(choiceIndex(choices, Value((owner->*get)())));
    QObject::connect(owner, changed, box, [box, choices](const Value &value) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(choiceIndex(choices, value));
    });
    QObject::connect(box, &QComboBox::activated, owner, [owner, set, choices](int index) {
        if (index >= 0 && index < int(choices.size()))
            (owner->*set)(choices[size_t(index)].second);
    });
}

// A row of joined toggle buttons, one per choice, exactly one pressed, bound both ways to a
// property of `owner`. The buttons are the returned group's, in the returned widget. Assistive
// technology meets the row as a group (named by the caller's accessible name) of radio
// buttons.
QWidget *segmentRow(const QStringList &titles, QButtonGroup *group, QWidget *parent);

template <typename Value, typename Owner, typename Getter, typename Setter, typename Signal>
QWidget *bindSegments(const Choices<Value> &choices, Owner *owner, Getter get, Setter set, Signal changed,
                      QWidget *parent)
{
    auto *group = new QButtonGroup(parent);
    QStringList titles;
    for (const auto &choice : choices)
        titles << choice.first;
    QWidget *row = segmentRow(titles, group, parent);
    const auto show = [group, choices](const Value &value) {
        const QSignalBlocker blocker(group);
        if (QAbstractButton *button = group->button(choiceIndex(choices, value)))
            button->setChecked(true);
    };
    show(Value((owner->*get)()));
    QObject::connect(owner, changed, group, show);
    // On the checked state, not on clicks: a screen reader's action toggles without a click.
    QObject::connect(group, &QButtonGroup::idToggled, owner, [owner, set, choices](int id, bool checked) {
        if (checked && id >= 0 && id < int(choices.size()))
            (owner->*set)(choices[size_t(id)].second);
    });
    return row;
}

// Binds a combo box both ways to a value kept elsewhere: `current` gives the data of the item
// to show (an invalid value or one no item carries shows an empty selection) and is asked again
// on each `changed` signal of `owner`; a choice of the user's calls `choose` with the item's data.
template <typename Owner, typename Signal>
void bindComboBox(QComboBox *box, Owner *owner, Signal changed, std::function<QVariant()> current,
                  std::function<void(const QVariant &)> choose)
{
    const auto show = [box, current] {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(box->findData(current()));
    };
    show();
    QObject::connect(owner, changed, box, show);
    QObject::connect(box, &QComboBox::activated, box, [box, choose](int index) { choose(box->itemData(index)); });
}

// Makes Tab visit the focusable widgets in and under `widgets` in this order (the order they
// read on screen), whatever order they were made in.
void chainTabs(const QList<QWidget *> &widgets);

// A byte count the way file managers show it: decimal units, three significant digits ("574 MB").
QString fileSizeText(qint64 bytes);

// Lets a widget whose content just changed state fade in over a short eased moment; with
// `animated` false (the desktop asks for less motion) it simply shows.
void fadeIn(QWidget *widget, bool animated);
constexpr int kStateChangeMs = 300;

// The colour of a badge or a link: the desktop's accent, readable on the window.
QColor accentColor(const QPalette &palette);

// A push button drawn in the accent colour: the one action a card or window expects next.
void makeProminent(QAbstractButton *button);
// A button whose action destroys something (a confirmation's Delete), its label in the error
// colour so it stands apart from Cancel.
void markDestructive(QAbstractButton *button);

} // namespace SettingsForm
