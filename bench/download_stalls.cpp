// The longest stall of the GUI event loop while a speech model downloads from the onboarding
// window, with the settings window open beside it at Speech Models: a 1 ms timer on the GUI
// thread, the longest gap between two of its ticks, from the click on Download until the model
// is installed and active (and 300 ms after). Settings go to the real settings file.
//   parlo-bench-download-stalls URL   URL: a loopback server of `parlo-bench-model-download serve FILE`
#include "AppModelRig.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/settings/SpeechModelsSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: parlo-bench-download-stalls URL\n";
        return 2;
    }
    AppModelTest::isolateUserFolders();
    QTextStream out(stdout);

    QTemporaryDir dir;
    AppModelTest::Platform fakes;
    AppModel::Options options;
    options.models.directory = dir.filePath(QStringLiteral("Models"));
    options.models.repositoryBaseURL = QUrl(QString::fromLocal8Bit(argv[1]));
    AppModel app(fakes.services(), options);
    AppViews views(app, fakes.services(), {.withTray = false, .withHUD = false});

    // On the heap, as Parlo holds them: both may delete themselves later.
    auto *onboarding = views.newOnboardingView();
    onboarding->show();
    // The pane as the user has it: in the settings window, which outlives the download here.
    views.settingsNavigation().show(SettingsSection::speechModels);
    QWidget *settings = views.windows().find(QStringLiteral("settings"));
    if (!settings || !settings->findChild<SpeechModelsSettings *>()) {
        QTextStream(stderr) << "the settings window did not open at Speech Models\n";
        return 1;
    }
    settings->resize(800, 760);

    // Every gap of the tick timer, and where the download stood when it ended.
    QElapsedTimer clock;
    qint64 last = 0, longest = 0, longestAt = 0, installedAt = -1, gapsOver10 = 0, longestInTransfer = 0,
           longestAtInstall = 0;
    QString longestPhase;
    QString phase = QStringLiteral("starting");
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 gap = now - last;
        if (gap > 10)
            ++gapsOver10;
        if (phase.startsWith(QLatin1String("transfer")))
            longestInTransfer = std::max(longestInTransfer, gap);
        else // the move into place, the windows taking the new model
            longestAtInstall = std::max(longestAtInstall, gap);
        if (gap > longest) {
            longest = gap;
            longestAt = now;
            longestPhase = phase;
        }
        last = now;
    });
    const QString id = OnboardingView::offeredModelID();
    QObject::connect(&app.models(), &ModelStore::downloadsChanged, [&](const QMap<QString, DownloadState> &downloads) {
        const auto state = downloads.constFind(id);
        if (state == downloads.constEnd())
            phase = QStringLiteral("after the transfer");
        else if (state->isFailed())
            phase = QStringLiteral("failed: ") + state->message();
        else
            phase = QStringLiteral("transfer at %1 %").arg(int(state->fraction() * 100));
    });
    QObject::connect(&app.models(), &ModelStore::installedChanged, [&](const QSet<QString> &installed) {
        if (installed.contains(id) && installedAt < 0) {
            installedAt = clock.elapsed();
            phase = QStringLiteral("installed");
            QTimer::singleShot(300, &application, &QCoreApplication::quit);
        }
    });
    QObject::connect(&app.models(), &ModelStore::downloadsChanged, [&](const QMap<QString, DownloadState> &downloads) {
        if (downloads.value(id).isFailed())
            QTimer::singleShot(0, &application, &QCoreApplication::quit);
    });

    QTimer::singleShot(500, [&] { // the windows are up and painted
        QPushButton *download = nullptr;
        for (QPushButton *button : onboarding->findChildren<QPushButton *>())
            if (button->text() == QLatin1String("Download"))
                download = button;
        if (!download) {
            QTextStream(stderr) << "no Download button on the speech model card\n";
            QCoreApplication::exit(1);
            return;
        }
        clock.start();
        ticks.start();
        download->click();
    });
    if (application.exec() != 0)
        return 1;
    if (installedAt < 0) {
        QTextStream(stderr) << "the model was not installed: " << phase << '\n';
        return 1;
    }
    if (app.settings().activeModelID() != id) {
        QTextStream(stderr) << "the model did not become the active one\n";
        return 1;
    }
    out << "download " << installedAt << " ms; longest event-loop stall " << longest << " ms at " << longestAt
        << " ms (" << longestPhase << "); longest while bytes arrive " << longestInTransfer
        << " ms; longest at install " << longestAtInstall << " ms; gaps over 10 ms: " << gapsOver10 << '\n';
    return 0;
}
