#include "app/AppModel.h"
#include "app/SingleInstance.h"
#include "app/TimingTrace.h"
#include "app/TranscribeCommand.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/menubar/MenuBar.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTextStream>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool hasArgument(int argc, char *argv[], const char *argument)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], argument) == 0)
            return true;
    return false;
}

int quitSignalPipe[2] = {-1, -1};

// SIGTERM and SIGINT (logout, kill, Ctrl+C) end Parlo like Quit does: the dictation is
// cancelled, the model released and the tray icon withdrawn. The handler only writes a byte;
// the event loop does the rest.
void quitOnSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, quitSignalPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = [](int) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(quitSignalPipe[0], &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    auto *notifier = new QSocketNotifier(quitSignalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
}

} // namespace

int main(int argc, char *argv[])
{
    if (TranscribeCommand::isRequested(argc, argv))
        return TranscribeCommand::run(argc, argv);
    if (hasArgument(argc, argv, "--version")) {
        QTextStream(stdout) << "Parlo " << PARLO_VERSION << '\n';
        return 0;
    }

    // Parlo's own windows expose their controls to assistive technology from the start.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parlo"));
    QApplication::setApplicationVersion(QStringLiteral(PARLO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("parlo"));
    // A tray application keeps running with no window open.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (instance.notifyRunningInstance()) {
        QTextStream(stdout) << "Parlo is already running; it was asked to open its settings.\n";
        return 0;
    }
    instance.listen();

    // Started at login, Parlo may come up before the desktop's panel: its icon then appears
    // as soon as a system tray does, and the shortcut works meanwhile.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QTextStream(stderr) << "Parlo is waiting for the desktop's system tray; its shortcut works meanwhile.\n";

    LinuxPlatform platform;
    AppModel model(platform.services(), {});
    TimingTrace *trace = TimingTrace::attachIfRequested(model);
    MenuBar menuBar(model, hasArgument(argc, argv, "-uitest-open-settings"));
    if (trace)
        QObject::connect(&menuBar, &MenuBar::iconShown, trace, [trace] { trace->mark("tray-icon"); });

    QObject::connect(&instance, &SingleInstance::reopenRequested, &model, [&model] {
        if (!model.windows().hasVisibleWindows())
            model.openSettings();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &model, [&model] { model.shutdown(); });
    quitOnSignals();
    return app.exec();
}
