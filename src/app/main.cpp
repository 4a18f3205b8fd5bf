#include "app/AppModel.h"
#include "app/AppViews.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "app/TranscribeCommand.h"
#include "platform/SessionPlatform.h"
#include "speech/ComputeDevice.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

// `parlo --toggle` and its kin: hand the command to the running instance and exit.
int sendCommand(int argc, char *argv[], SingleInstance::Command command)
{
    QCoreApplication app(argc, argv);
    const auto location = SingleInstance::defaultLocation();
    if (location.path.isEmpty()) {
        print(stderr, location.problem + u'\n');
        return 1;
    }
    switch (SingleInstance(location.path).deliver(command)) {
    case SingleInstance::Delivery::answered:
        return 0;
    case SingleInstance::Delivery::nobodyListens:
        print(stderr, QStringLiteral("Parlo isn't running in this desktop session; start it first.\n"));
        return 1;
    case SingleInstance::Delivery::noAnswer:
        print(stderr, QStringLiteral("Parlo is running but didn't answer within %1 seconds; the command may still "
                                     "be carried out.\n")
                          .arg(SingleInstance::kAnswerTimeoutMs / 1000));
        return 1;
    }
    return 1;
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
    const CommandLine::Request request = CommandLine::parse(argc, argv);
    if (request.error) {
        print(stderr, *request.error + u'\n');
        return CommandLine::kBadUsage;
    }
    if (request.transcription)
        return TranscribeCommand::run(argc, argv, *request.transcription);
    if (request.help) {
        print(stdout, CommandLine::helpText());
        return 0;
    }
    if (request.version) {
        QTextStream(stdout) << "Parlo " << PARLO_VERSION << "\nSpeech: "
                            << QString::fromStdString(ComputeDevice::describe()) << '\n';
        return 0;
    }
    if (request.command)
        return sendCommand(argc, argv, *request.command);

    // Parlo's own windows expose their controls to assistive technology from the start.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    SessionPlatform::prepareToolkit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parlo"));
    QApplication::setApplicationVersion(QStringLiteral(PARLO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("parlo"));
    // A tray application keeps running with no window open.
    QApplication::setQuitOnLastWindowClosed(false);

    const auto location = SingleInstance::defaultLocation();
    SingleInstance instance(location.path);
    if (instance.send(SingleInstance::Command::reopen)) {
        QTextStream(stdout) << "Parlo is already running; it was asked to open its settings.\n";
        return 0;
    }
    if (location.path.isEmpty())
        print(stderr, location.problem + QStringLiteral(" Commands such as parlo --toggle won't reach it.\n"));
    else if (!instance.listen())
        print(stderr, QStringLiteral("Parlo can't listen on %1; commands such as parlo --toggle won't reach it.\n")
                          .arg(location.path));

    // Started at login, Parlo may come up before the desktop's panel: its icon then appears
    // as soon as a system tray does, and the shortcut works meanwhile.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QTextStream(stderr) << "Parlo is waiting for the desktop's system tray; its shortcut works meanwhile.\n";

    const auto platform = SessionPlatform::create();
    // The services first, without any view; then the views over them.
    const PlatformServices services = platform->services();
    AppModel model(services, {});
    AppViews views(model, services, {.openSettingsAtLaunch = request.openSettingsAtLaunch});

    QObject::connect(&instance, &SingleInstance::commandReceived, &model, [&](SingleInstance::Command command) {
        DictationCoordinator &dictation = model.coordinator();
        switch (command) {
        case SingleInstance::Command::reopen:
            views.reopen();
            break;
        case SingleInstance::Command::toggle:
            if (dictation.state().is(DictationState::Kind::recording))
                dictation.stop();
            else
                dictation.start();
            break;
        case SingleInstance::Command::start:
            dictation.start();
            break;
        case SingleInstance::Command::stop:
            dictation.stop();
            break;
        case SingleInstance::Command::cancel:
            dictation.cancel();
            break;
        }
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &model, [&model] { model.shutdown(); });
    quitOnSignals();
    return app.exec();
}
