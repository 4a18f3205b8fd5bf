#include "core/AppSettings.h"
#include "core/JsonFileStore.h"
#include "core/MemoryStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using MaybeStored = std::optional<StoredValue>;
Q_DECLARE_METATYPE(MaybeStored)

namespace {

QString show(const std::optional<QString> &s) { return s ? *s : QStringLiteral("<none>"); }
QString show(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Each preference as one comparable string, so the read rules fit one table.
QString readBack(const AppSettings &s, const QString &key)
{
    if (key == u"soundFeedback") return show(s.soundFeedback());
    if (key == u"autoCheckUpdates") return show(s.autoCheckUpdates());
    if (key == u"alwaysShowInDock") return show(s.alwaysShowInDock());
    if (key == u"shortcut") return QString::fromUtf8(s.shortcut().toJson());
    if (key == u"recordingMode") return rawValue(s.recordingMode());
    if (key == u"inputDeviceUID") return show(s.inputDeviceUID());
    if (key == u"languageMode") return rawValue(s.languageMode());
    if (key == u"selectedLanguages") return s.selectedLanguages().join(u',');
    if (key == u"fixedLanguage") return s.fixedLanguage();
    if (key == u"insertionMode") return rawValue(s.insertionMode());
    if (key == u"clipboardFallback") return show(s.clipboardFallback());
    if (key == u"activeModelID") return show(s.activeModelID());
    if (key == u"onboardingCompleted") return show(s.onboardingCompleted());
    return QStringLiteral("<unknown key>");
}

const QString kDefaultShortcut = QStringLiteral(R"({"keyCode":49,"modifiers":6144})");

} // namespace

class TestAppSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<MaybeStored>("stored");
        QTest::addColumn<QString>("read");
        auto row = [](const char *name, const char *key, MaybeStored stored, const QString &read) {
            QTest::newRow(name) << QString::fromLatin1(key) << stored << read;
        };
        const QString t = QStringLiteral("true"), f = QStringLiteral("false");
        const MaybeStored missing;
        row("soundFeedback missing", "soundFeedback", missing, f);
        row("soundFeedback true", "soundFeedback", true, t);
        row("soundFeedback as string", "soundFeedback", QStringLiteral("true"), f);
        row("autoCheckUpdates missing", "autoCheckUpdates", missing, t);
        row("autoCheckUpdates false", "autoCheckUpdates", false, f);
        row("autoCheckUpdates foreign", "autoCheckUpdates", ForeignValue{}, t);
        row("alwaysShowInDock missing", "alwaysShowInDock", missing, f);
        row("alwaysShowInDock true", "alwaysShowInDock", true, t);
        row("shortcut missing", "shortcut", missing, kDefaultShortcut);
        row("shortcut data", "shortcut", QByteArray(R"({"modifiers":256,"keyCode":2})"),
            QStringLiteral(R"({"keyCode":2,"modifiers":256})"));
        row("shortcut as string", "shortcut", QStringLiteral(R"({"keyCode":2,"modifiers":256})"), kDefaultShortcut);
        row("shortcut undecodable", "shortcut", QByteArray(R"({"keyCode":2})"), kDefaultShortcut);
        row("recordingMode toggle", "recordingMode", QStringLiteral("toggle"), QStringLiteral("toggle"));
        row("recordingMode Toggle", "recordingMode", QStringLiteral("Toggle"), QStringLiteral("pushToTalk"));
        row("inputDeviceUID string", "inputDeviceUID", QStringLiteral("alsa_input.usb"), QStringLiteral("alsa_input.usb"));
        row("inputDeviceUID wrong type", "inputDeviceUID", true, QStringLiteral("<none>"));
        row("languageMode fixed", "languageMode", QStringLiteral("fixed"), QStringLiteral("fixed"));
        row("languageMode selected", "languageMode", QStringLiteral("automaticSelected"), QStringLiteral("automaticSelected"));
        row("languageMode junk", "languageMode", QStringLiteral("Fixed"), QStringLiteral("automaticAll"));
        row("selectedLanguages filtered, duplicates kept", "selectedLanguages",
            QStringList{QStringLiteral("ru"), QStringLiteral("de"), QStringLiteral("de")}, QStringLiteral("de,de"));
        row("selectedLanguages nothing known", "selectedLanguages", QStringList{QStringLiteral("ru"), QStringLiteral("jv")},
            QStringLiteral("en"));
        row("selectedLanguages not a list", "selectedLanguages", QStringLiteral("de"), QStringLiteral("en"));
        row("selectedLanguages mixed list", "selectedLanguages", ForeignValue{}, QStringLiteral("en"));
        row("fixedLanguage known", "fixedLanguage", QStringLiteral("uk"), QStringLiteral("uk"));
        row("fixedLanguage unknown", "fixedLanguage", QStringLiteral("ru"), QStringLiteral("en"));
        row("insertionMode clipboardOnly", "insertionMode", QStringLiteral("clipboardOnly"), QStringLiteral("clipboardOnly"));
        row("insertionMode junk", "insertionMode", QStringLiteral("paste"), QStringLiteral("automatic"));
        row("clipboardFallback missing", "clipboardFallback", missing, t);
        row("clipboardFallback false", "clipboardFallback", false, f);
        row("activeModelID", "activeModelID", QStringLiteral("small"), QStringLiteral("small"));
        row("activeModelID missing", "activeModelID", missing, QStringLiteral("<none>"));
        row("onboardingCompleted true", "onboardingCompleted", true, t);
    }
    void readRules()
    {
        QFETCH(QString, key);
        QFETCH(MaybeStored, stored);
        QFETCH(QString, read);
        MemoryStore store;
        if (stored)
            store.setValue(key, *stored);
        const AppSettings settings(store);
        QCOMPARE(readBack(settings, key), read);
    }

    void emptyStoreGivesDefaultsAndWritesNothing()
    {
        MemoryStore store;
        const AppSettings settings(store);
        QCOMPARE(store.writeCount(), 0);
        QCOMPARE(settings.snapshot(), SessionSettings{});
        QCOMPARE(settings.shortcut(), KeyShortcut::defaultShortcut());
        QCOMPARE(settings.selectedLanguages(), QStringList{QStringLiteral("en")});
    }

    void assignmentWritesThroughAndNotifiesOnChange()
    {
        MemoryStore store;
        AppSettings settings(store);
        QSignalSpy changed(&settings, &AppSettings::recordingModeChanged);
        settings.setRecordingMode(RecordingMode::pushToTalk); // same value: written, not notified
        QCOMPARE(store.writeCount(), 1);
        QCOMPARE(store.value(QStringLiteral("recordingMode")), MaybeStored(QStringLiteral("pushToTalk")));
        QCOMPARE(changed.count(), 0);
        settings.setRecordingMode(RecordingMode::toggle);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store.value(QStringLiteral("recordingMode")), MaybeStored(QStringLiteral("toggle")));

        QSignalSpy uidChanged(&settings, &AppSettings::inputDeviceUIDChanged);
        settings.setInputDeviceUID(QStringLiteral("mic"));
        QCOMPARE(store.value(QStringLiteral("inputDeviceUID")), MaybeStored(QStringLiteral("mic")));
        settings.setInputDeviceUID(std::nullopt);
        QVERIFY(!store.value(QStringLiteral("inputDeviceUID")));
        QCOMPARE(uidChanged.count(), 2);

        settings.setShortcut(KeyShortcut{61, 0});
        QCOMPARE(store.value(QStringLiteral("shortcut")), MaybeStored(QByteArray(R"({"keyCode":61,"modifiers":0})")));
        settings.setSelectedLanguages({QStringLiteral("de"), QStringLiteral("uk")});
        QCOMPARE(store.value(QStringLiteral("selectedLanguages")),
                 MaybeStored(QStringList{QStringLiteral("de"), QStringLiteral("uk")}));
        settings.setOnboardingCompleted(true);
        QCOMPARE(store.value(QStringLiteral("onboardingCompleted")), MaybeStored(true));
    }

    void languageSelection()
    {
        MemoryStore store;
        AppSettings settings(store);
        QCOMPARE(settings.languageSelection(), LanguageSelection::autoDetect());
        settings.setLanguageMode(RecognitionLanguageMode::automaticSelected);
        settings.setSelectedLanguages({QStringLiteral("de"), QStringLiteral("uk")});
        QCOMPARE(settings.languageSelection(), LanguageSelection::allowed({QStringLiteral("de"), QStringLiteral("uk")}));
        const SessionSettings snapshot = settings.snapshot();
        settings.setSelectedLanguages({QStringLiteral("fr")});
        QCOMPARE(snapshot.language, LanguageSelection::allowed({QStringLiteral("de"), QStringLiteral("uk")}));
        settings.setSelectedLanguages({});
        QCOMPARE(settings.languageSelection(), LanguageSelection::autoDetect());
        settings.setLanguageMode(RecognitionLanguageMode::fixed);
        settings.setFixedLanguage(QStringLiteral("pt"));
        QCOMPARE(settings.languageSelection(), LanguageSelection::fixed(QStringLiteral("pt")));
    }

    void resetKeepsModelAndOnboarding()
    {
        MemoryStore store;
        AppSettings settings(store);
        settings.setSoundFeedback(true);
        settings.setInputDeviceUID(QStringLiteral("mic"));
        settings.setLanguageMode(RecognitionLanguageMode::fixed);
        settings.setFixedLanguage(QStringLiteral("de"));
        settings.setShortcut(KeyShortcut{61, 0});
        settings.setActiveModelID(QStringLiteral("small"));
        settings.setOnboardingCompleted(true);
        settings.resetToDefaults();
        QCOMPARE(settings.snapshot().modelID, std::optional<QString>(QStringLiteral("small")));
        QVERIFY(settings.onboardingCompleted());
        QVERIFY(!store.value(QStringLiteral("inputDeviceUID")));
        QCOMPARE(store.value(QStringLiteral("fixedLanguage")), MaybeStored(QStringLiteral("en")));
        // What a fresh start reads back equals what the reset left in memory.
        const AppSettings reread(store);
        for (const char *key : {"soundFeedback", "shortcut", "languageMode", "fixedLanguage", "activeModelID",
                                "onboardingCompleted", "inputDeviceUID", "selectedLanguages"})
            QCOMPARE(readBack(reread, QLatin1String(key)), readBack(settings, QLatin1String(key)));
    }

    void jsonFileKeepsTypesApartAcrossRestarts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Parlo/settings.json"));
        {
            JsonFileStore store(path);
            AppSettings settings(store);
            settings.setSoundFeedback(true);
            settings.setShortcut(KeyShortcut{61, 0});
            settings.setSelectedLanguages({QStringLiteral("de"), QStringLiteral("jw")});
            settings.setActiveModelID(QStringLiteral("base.en"));
        }
        JsonFileStore store(path);
        QCOMPARE(store.value(QStringLiteral("shortcut")), MaybeStored(QByteArray(R"({"keyCode":61,"modifiers":0})")));
        const AppSettings settings(store);
        QVERIFY(settings.soundFeedback());
        QCOMPARE(settings.shortcut(), (KeyShortcut{61, 0}));
        QCOMPARE(settings.selectedLanguages(), (QStringList{QStringLiteral("de"), QStringLiteral("jw")}));
        QCOMPARE(settings.activeModelID(), std::optional<QString>(QStringLiteral("base.en")));
        // Only the settings file is left in the folder: no temporary files from the atomic writes.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("Parlo"))).entryList(QDir::Files), QStringList{QStringLiteral("settings.json")});
    }

    void jsonFileWithWrongTypesFallsBackPerKey()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"soundFeedback": "yes", "autoCheckUpdates": false, "selectedLanguages": ["de", 3],
                       "fixedLanguage": "uk", "shortcut": {"data": "%%%"}, "recordingMode": 1})");
        file.close();
        JsonFileStore store(path);
        const AppSettings settings(store);
        QVERIFY(!settings.soundFeedback());
        QVERIFY(!settings.autoCheckUpdates());
        QCOMPARE(settings.selectedLanguages(), QStringList{QStringLiteral("en")});
        QCOMPARE(settings.fixedLanguage(), QStringLiteral("uk"));
        QCOMPARE(settings.shortcut(), KeyShortcut::defaultShortcut());
        QCOMPARE(settings.recordingMode(), RecordingMode::pushToTalk);
        QVERIFY(store.setAsidePath().isEmpty());
    }

    void unparseableFileIsSetAsideNotLost()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QByteArray damaged = R"({"soundFeedback": tr)";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();

        JsonFileStore store(path);
        AppSettings settings(store);
        QVERIFY(!settings.soundFeedback());
        QVERIFY(!store.setAsidePath().isEmpty());
        QFile aside(store.setAsidePath());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), damaged);

        settings.setSoundFeedback(true);
        QVERIFY(store.lastWriteSucceeded());
        QVERIFY(JsonFileStore(path).value(QStringLiteral("soundFeedback")) == MaybeStored(true));
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "TestAppSettings.moc"
