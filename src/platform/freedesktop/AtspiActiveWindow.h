#pragma once
// The application in front where the window system does not say (a Wayland compositor
// without an interface of its own for it): the one whose top-level window is in the ACTIVE
// state on the accessibility bus, kept from the toolkits' window activation events, so asking
// never waits on another application. Applications without accessibility are not seen.

#include "AtspiFocusedElements.h"
#include "platform/FrontmostApplication.h"

#include <QObject>

class AtspiActiveWindow : public QObject, public FrontmostApplication
{
    Q_OBJECT

public:
    // `atspi` must outlive the service; its thread does the watching.
    explicit AtspiActiveWindow(AtspiFocusedElements &atspi, QObject *parent = nullptr);

    // None also when the application last seen active has quit since: a window that closes
    // does not always say it is no longer active.
    std::optional<qint32> frontmostProcessID() const override;
    bool seesEveryApplication() const override { return false; }
    // The application's name on the accessibility bus, empty when none is in front.
    QString frontmostName() const { return m_active ? m_active->name : QString(); }

Q_SIGNALS:
    void changed();

private:
    std::optional<AtspiFocusedElements::ActiveApplication> m_active;
};
