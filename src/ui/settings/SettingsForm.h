#pragma once
// The building blocks every settings pane and the onboarding window share: grouped sections,
// captions, the three signal colours, and two-way bindings between controls and settings.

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

#include <functional>

class QVBoxLayout;

namespace SettingsForm {

// Colours with a meaning; each keeps its contrast on a light or a dark window.
enum class Tone { secondary, warning, confirmation, error };
QColor color(Tone tone, const QPalette &palette);
bool isDark(const QPalette &palette);

// A titled group appended to the pane's column; its rows go into the returned layout. An empty
// title gives a group without a header.
QFormLayout *addSection(QVBoxLayout *pane, const QString &title, QWidget *parent);
// The column a pane's sections stack in, with the pane's standard margins.
QVBoxLayout *paneColumn(QWidget *pane);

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

// Binds an exclusive button group (a segmented choice) both ways: the button whose id is
// `current()` is checked, again on each `changed` signal of `owner`; a click calls `choose` with its id.
template <typename Owner, typename Signal>
void bindButtonGroup(QButtonGroup *group, Owner *owner, Signal changed, std::function<int()> current,
                     std::function<void(int)> choose)
{
    const auto show = [group, current] {
        if (QAbstractButton *button = group->button(current())) {
            const QSignalBlocker blocker(group);
            button->setChecked(true);
        }
    };
    show();
    QObject::connect(owner, changed, group, show);
    QObject::connect(group, &QButtonGroup::idClicked, group, [choose](int id) { choose(id); });
}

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

} // namespace SettingsForm
