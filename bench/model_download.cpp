// Downloads a model through ModelStore from a loopback server, for bench/model_download.sh.
//   model_download serve FILE   serve FILE as every catalogue file name; prints the base location
//   model_download fetch URL    download "base.en" from URL into a scratch folder; prints the
//                               peak memory growth over the download in kB

#include "../tests/models/LoopbackHttpServer.h"
#include "models/ModelStore.h"

#include "ProcessStatus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int serve(const QString &file)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply reply;
    reply.bodyFile = file;
    for (const SpeechModel &model : SpeechModel::catalog())
        server.setReply(QStringLiteral("/models/") + model.fileName, reply);
    if (!server.listen())
        return 1;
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
    if (args.size() == 3 && args.at(1) == QLatin1String("serve"))
        return serve(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("fetch"))
        return fetch(QUrl(args.at(2)));
    std::fprintf(stderr, "usage: model_download serve FILE | fetch URL\n");
    return 2;
}
