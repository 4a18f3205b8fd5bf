#pragma once

#include "platform/FocusedElement.h"

#include <QObject>

#include <functional>
#include <optional>

// The focused element of an application through AT-SPI 2, the desktop's accessibility bus.
// The application is found by its process id among those registered on the bus; its focused
// element is the descendant in the FOCUSED state. Text goes in through EditableText, and is
// read back: a field that does not then hold exactly what was meant counts as one that could
// not be set. Every call to libatspi runs on a thread of its own: they wait on the other
// application, which may be slow or stopped.
class AtspiFocusedElements : public FocusedElementSource
{
public:
    // One request (finding the focused element, inserting text, reading it) gives up after
    // this long. Each call to the application may use what is left of it: a busy application
    // that answers slowly still answers, one that does not answer costs this at most.
    static constexpr int kRequestBudgetMs = 1500;
    // Each call made while following the active window, where one application that does not
    // answer must not keep the others from being looked at.
    static constexpr int kWatchCallTimeoutMs = 800;

    AtspiFocusedElements();
    ~AtspiFocusedElements() override;
    AtspiFocusedElements(const AtspiFocusedElements &) = delete;
    AtspiFocusedElements &operator=(const AtspiFocusedElements &) = delete;

    QFuture<std::shared_ptr<FocusedElement>> focusedElement(qint32 pid) override;

    struct ActiveApplication
    {
        qint32 pid = 0;
        QString name; // as the application calls itself on the bus ("zenity", "konsole")
    };
    // Reports to `receiver`'s thread the application whose window is active (the ACTIVE state
    // of a top-level accessible), at once and at each window activation the toolkits announce;
    // none while no window says it is active. Stops with the receiver.
    void watchActiveWindow(QObject *receiver, std::function<void(const std::optional<ActiveApplication> &)> report);

private:
    struct Thread;
    std::unique_ptr<Thread> m_thread;
};
