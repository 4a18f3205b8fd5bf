#pragma once
// The building blocks every settings pane and the onboarding window share: grouped sections,
// captions, the three signal colours, and two-way bindings between controls and settings.

#include <QCheckBox>
#include <QColor>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>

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

} // namespace SettingsForm
