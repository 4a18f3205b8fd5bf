#pragma once
// A keyboard of Parlo's own on a Wayland compositor: keystrokes sent on it reach the focused
// window as if typed. On wlroots compositors such as sway it is a virtual keyboard carrying the
// complete keymap of the user's layout, so every toolkit reads its keys (a partial keymap of a
// few keys is ignored by GTK); on KWin it is the fake input device, whose keys go through the
// compositor's own keymap (KWin lets it be used by programs whose desktop entry lists
// org_kde_kwin_fake_input in X-KDE-Wayland-Interfaces).

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class VirtualKeyboard
{
public:
    // Connects to the compositor named by $WAYLAND_DISPLAY; not available when it offers
    // neither virtual keyboards nor fake input.
    VirtualKeyboard();
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard &) = delete;
    VirtualKeyboard &operator=(const VirtualKeyboard &) = delete;

    bool isAvailable() const;

    // The keymap's key code (evdev code + 8) of an X keysym name ("v", "Control_L", "space"),
    // or none when the layout has no such key.
    std::optional<quint32> keyCode(const QString &keysymName) const;
    // Presses or releases a key; modifier keys also change the modifier state sent along.
    // False when the compositor connection has failed.
    bool setKeyDown(quint32 keyCode, bool down);
    // Presses and releases the key while the named modifier keys are held, then lets them go.
    bool tap(const QString &keysymName, const QStringList &modifierKeysymNames);
    // Waits until the compositor has handled everything sent so far.
    bool sync();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
