#include "WaylandChoices.h"

#include <QString>
#include <QStringList>

WaylandChoices chooseWaylandServices(const WaylandOffer &offer)
{
    using Kind = ShortcutMechanism::Kind;
    WaylandChoices choices;
    // sway answers for itself on its socket; KWin through a script; any other compositor only
    // through the accessibility bus.
    choices.windowInFront = offer.swayIpc       ? WaylandChoices::WindowInFront::swayTree
                            : offer.kdeSession ? WaylandChoices::WindowInFront::kwinScript
                                               : WaylandChoices::WindowInFront::accessibilityBus;
    // sway's own bindings (with releases, so a lone modifier works); else the portal where the
    // desktop has it; else none: the user binds `parlo --toggle` in the desktop's settings.
    choices.shortcuts = offer.swayIpc           ? ShortcutMechanism{Kind::swayBinding, true}
                        : offer.portalShortcuts ? ShortcutMechanism{Kind::globalShortcutsPortal, false}
                                                : ShortcutMechanism{Kind::desktopCommand, false};
    choices.dataControlClipboard = offer.dataControl;
    choices.layerShellOverlay = offer.layerShell;
    return choices;
}

bool isKdeDesktop(const QString &currentDesktops)
{
    return currentDesktops.split(u':').contains(QLatin1String("KDE"));
}
