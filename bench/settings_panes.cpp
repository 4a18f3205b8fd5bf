// The longest stall of the event loop while the Dictation and Language & Text panes are
// built and used, in the settings window and alone, with a sound server that accepts
// connections and never answers (the worst a stopped or hung server can do), beside one direct
// device listing against that server.
#include "AppModelRig.h"
#include "platform/freedesktop/PulseAudioInput.h"
#include "ui/settings/DictationSettings.h"
#include "ui/settings/LanguageTextSettings.h"
#include "ui/settings/SettingsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace {

// Runs the action inside the event loop and returns the longest gap between two ticks of a
// 1 ms timer while it and the following 300 ms ran.
qint64 longestStall(const std::function<void()> &action)
{
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticks.start();
    QTimer::singleShot(5, action);
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    return longest;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    AppModelTest::isolateUserFolders();
    QTextStream out(stdout);

    QTemporaryDir dir;
    QLocalServer silent; // accepts, never speaks
    silent.listen(dir.filePath(QStringLiteral("native")));
    QList<QLocalSocket *> held;
    QObject::connect(&silent, &QLocalServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    PulseConnection pulse(QByteArray("unix:") + dir.filePath(QStringLiteral("native")).toUtf8());
    PulseAudioSources sources(pulse);

    AppModelTest::Platform fakes;
    PlatformServices services = fakes.services();
    PlatformServices platform{services.frontmost, services.trust, services.focusedElements, services.keyboard,
                              services.pasteboard, services.sounds, services.microphone, services.privacy,
                              services.audioEngine, sources, services.sleep, services.hotKeys, services.keyMonitoring};
    MemoryStore store;
    AppModel::Options options;
    options.store = &store;
    options.models.directory = dir.filePath(QStringLiteral("Models"));
    AppModel app(platform, options);
    AppViews views(app, platform, {.withTray = false, .withHUD = false});
    SettingsNavigation &navigation = views.settingsNavigation();

    // In the settings window (800 × 560, the pane in a scroll area), as a user meets them; then
    // each pane alone as a window as tall as its content, where every row is painted.
    using Actions = std::vector<std::pair<QString, std::function<void()>>>;
    const auto button = [](QWidget *pane, const QString &name) { return pane->findChild<QPushButton *>(name); };
    const auto selected = [&] { app.settings().setLanguageMode(RecognitionLanguageMode::automaticSelected); };
    const auto fixed = [&] { app.settings().setLanguageMode(RecognitionLanguageMode::fixed); };
    const auto section = [&](SettingsSection s) { return [&navigation, s] { navigation.setSection(s); }; };

    navigation.setSection(SettingsSection::general);
    const std::unique_ptr<SettingsView> windowOwner(views.newSettingsView());
    SettingsView &window = *windowOwner;
    window.show();
    longestStall([] {}); // the window's own first showing is not a pane's
    const auto pane = [&window] { return window.pane(); };
    const auto languages = [&] { return qobject_cast<LanguageTextSettings *>(pane()); };
    const Actions inWindow{
        {u"build the Dictation pane"_qs, section(SettingsSection::dictation)},
        {u"Refresh Devices"_qs, [&] { button(pane(), u"refreshDevices"_qs)->click(); }},
        {u"build the Language & Text pane"_qs, section(SettingsSection::languageText)},
        {u"selected languages"_qs, selected},
        {u"Show All 98 Languages"_qs, [&] { button(pane(), u"showAllLanguages"_qs)->click(); }},
        {u"switch a language on"_qs, [&] { languages()->languageSwitch(u"eu"_qs)->click(); }},
        {u"Show Fewer Languages"_qs, [&] { button(pane(), u"showAllLanguages"_qs)->click(); }},
        {u"fixed language"_qs, fixed},
        {u"leave the Language & Text pane"_qs, section(SettingsSection::general)},
        // Again: whatever is loaded once per process (fonts for the names' scripts) is loaded.
        {u"build the Language & Text pane again"_qs, section(SettingsSection::languageText)},
        {u"selected languages again"_qs, selected},
        {u"Show All 98 Languages again"_qs, [&] { button(pane(), u"showAllLanguages"_qs)->click(); }},
        {u"Show Fewer Languages again"_qs, [&] { button(pane(), u"showAllLanguages"_qs)->click(); }},
        {u"leave it again"_qs, section(SettingsSection::general)},
    };
    DictationSettings *dictation = nullptr;
    LanguageTextSettings *language = nullptr;
    const Actions alone{
        {u"build the Dictation pane"_qs, [&] { (dictation = qobject_cast<DictationSettings *>(views.newSettingsPane(SettingsSection::dictation)))->show(); }},
        {u"Refresh Devices"_qs, [&] { button(dictation, u"refreshDevices"_qs)->click(); }},
        {u"leave the Dictation pane"_qs, [&] { delete dictation; }},
        {u"build the Language & Text pane"_qs, [&] { (language = qobject_cast<LanguageTextSettings *>(views.newSettingsPane(SettingsSection::languageText)))->show(); }},
        {u"selected languages"_qs, selected},
        {u"Show All 98 Languages"_qs, [&] { button(language, u"showAllLanguages"_qs)->click(); }},
        {u"Show Fewer Languages"_qs, [&] { button(language, u"showAllLanguages"_qs)->click(); }},
        {u"fixed language"_qs, fixed},
        {u"leave the Language & Text pane"_qs, [&] { delete language; }},
    };
    // The target is the window's; alone, the pane is a window as tall as its 98 rows and each
    // change paints them all, which no user meets.
    std::vector<qint64> worst;
    for (const auto &[host, actions] : {std::pair{u"in the settings window"_qs, &inWindow},
                                        std::pair{u"alone, as tall as its content"_qs, &alone}}) {
        out << host << ":\n";
        worst.push_back(0);
        for (const auto &[name, action] : *actions) {
            const qint64 stall = longestStall(action);
            worst.back() = std::max(worst.back(), stall);
            out << "  " << name << ": longest stall " << stall << " ms\n";
            out.flush();
        }
    }
    QElapsedTimer direct;
    direct.start();
    app.inputDevices().list();
    const qint64 listing = direct.elapsed();
    out << "worst stall in the settings window: " << worst[0] << " ms (target ≤ 50 ms); alone: " << worst[1]
        << " ms; one direct listing against the silent server: " << listing << " ms, "
        << QString::number(double(listing) / std::max<qint64>(worst[0], 1), 'f', 0) << "× the worst stall\n";
    return 0;
}
