// Downloads a model through ModelStore from a loopback server, for bench/model_download.sh.
//   parlo-bench-model-download serve FILE [--hold-at-half]
//                               serve FILE as every catalogue file name; prints the base location.
//                               With --hold-at-half each transfer stops half-way, prints "held"
//                               and goes on once the server receives SIGUSR1 (the headless run
//                               takes its screenshots of a download in progress meanwhile).
//   parlo-bench-model-download fetch URL    download "base.en" from URL into a scratch folder; prints the
//                               peak memory growth over the download in kB

#include "../tests/models/LoopbackHttpServer.h"
#include "models/ModelStore.h"

#include "ProcessStatus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int releasePipe[2] = {-1, -1};

int serve(const QString &file, bool holdAtHalf)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply reply;
    reply.bodyFile = file;
    if (holdAtHalf)
        reply.holdAfter = QFileInfo(file).size() / 2;
    for (const SpeechModel &model : SpeechModel::catalog())
        server.setReply(QStringLiteral("/models/") + model.fileName, reply);
    if (!server.listen())
        return 1;
    QObject::connect(&server, &LoopbackHttpServer::held, [](const QString &) {
        std::printf("held\n");
        std::fflush(stdout);
    });
    // SIGUSR1 lets the held transfers go on; the handler only writes a byte for the event loop.
    if (holdAtHalf && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, releasePipe) == 0) {
        struct sigaction action = {};
        action.sa_handler = [](int) {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(releasePipe[0], &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR1, &action, nullptr);
        auto *notifier = new QSocketNotifier(releasePipe[1], QSocketNotifier::Read, &server);
        QObject::connect(notifier, &QSocketNotifier::activated, &server, [&server] {
            char byte;
            [[maybe_unused]] const auto read = ::read(releasePipe[1], &byte, 1);
            for (const SpeechModel &model : SpeechModel::catalog())
                server.release(QStringLiteral("/models/") + model.fileName);
        });
    }
    std::printf("%s\n", qPrintable(server.url().toString()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int fetch(const QUrl &url)
{
    QTemporaryDir folder;
    ModelStoreOptions options;
    options.directory = folder.path();
    options.repositoryBaseURL = url;
    ModelStore store(options);
    const SpeechModel model = *SpeechModel::model(QStringLiteral("base.en"));
    QObject::connect(&store, &ModelStore::downloadsChanged, &store, [&](const QMap<QString, DownloadState> &d) {
        if (!d.contains(model.id) || d.value(model.id).isFailed())
            QCoreApplication::exit(0);
    });
    const qint64 before = statusKB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    store.download(model);
    QCoreApplication::exec();
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        std::fprintf(stderr, "download took %lld ms\n", static_cast<long long>(clock.elapsed()));
    const qint64 growth = statusKB("VmHWM:") - before;
    if (!store.installed().contains(model.id)) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(store.downloads().value(model.id).message()));
        return 1;
    }
    std::printf("peak memory growth: %lld kB\n", static_cast<long long>(growth));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if ((args.size() == 3 || (args.size() == 4 && args.at(3) == QLatin1String("--hold-at-half")))
        && args.at(1) == QLatin1String("serve"))
        return serve(args.at(2), args.size() == 4);
    if (args.size() == 3 && args.at(1) == QLatin1String("fetch"))
        return fetch(QUrl(args.at(2)));
    std::fprintf(stderr, "usage: parlo-bench-model-download serve FILE [--hold-at-half] | fetch URL\n");
    return 2;
}
