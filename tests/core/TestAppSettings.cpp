/*
 * Checks AppSettings over two stores. MemoryStore covers the rules for reading, write-through,
 * signals, language selection and reset, and JsonFileStore covers what reaches the disk. The read
 * rules expect each key with a missing, wrongly typed or unknown value to fall back to its own
 * default, with nothing written back. The file tests cover restarts, the 0700 and 0600 modes,
 * setting aside a file that cannot be parsed, leaving an unreadable file untouched, and reporting
 * a failed write once. StderrCapture redirects descriptor 2 into a temporary file so those
 * messages can be compared, and WithoutFileOverride drops the thread's file-permission
 * capabilities so root meets the same refusals as any user.
 */
#include "MemoryStore.h"
#include "core/AppSettings.h"
#include "core/JsonFileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using MaybeStored = std::optional<StoredValue>;
// Lets an optional StoredValue be a column of data-driven tests, an empty one meaning nothing is
// stored.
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
    // The shortcut is compared as its JSON, which puts keyCode before modifiers whatever order the
    // store held, as the "shortcut data" row shows.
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

// What the default shortcut serializes to: the expected read for every row whose stored shortcut
// is missing or unusable.
const QString kDefaultShortcut = QStringLiteral(R"({"keyCode":49,"modifiers":6144})");

// What the process writes to standard error while it lives.
class StderrCapture
{
public:
    // Flushes stdio first so text already buffered still goes to the real stderr. It then keeps a
    // duplicate of descriptor 2 for restore and points descriptor 2 at the temporary file, so any
    // write to that descriptor is captured.
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    // Flushes and rereads the whole file by name, so it sees everything written so far and still
    // works after restore, as long as the capture object lives.
    QString text()
    {
        std::fflush(stderr);
        QFile read(m_file.fileName());
        return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
    }
    // Flushes, puts the saved descriptor back and marks it gone, so a second call, such as the
    // destructor's after an explicit restore, does nothing.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Root reads any file whatever its mode; without these two capabilities (in this thread)
// it meets permissions as every user does.
class WithoutFileOverride
{
public:
    WithoutFileOverride()
    {
        // Reads the thread's capability sets first; if that fails nothing is dropped and the
        // destructor leaves them alone.
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        // Restoring happens only when the drop worked, so a process without these capabilities
        // runs the tests unchanged.
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutFileOverride()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    // Version 3 of the interface uses two data structs, hence the arrays of two; pid 0 means the
    // calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_dropped = false;
};

// Empty when the file cannot be opened.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
        // Each row names a key, the value put in the store or none, and what readBack must give
        // for it.
        auto row = [](const char *name, const char *key, MaybeStored stored, const QString &read) {
            QTest::newRow(name) << QString::fromLatin1(key) << stored << read;
        };
        const QString t = QStringLiteral("true"), f = QStringLiteral("false");
        const MaybeStored missing;
        // The rows show each key's fallback: a missing value, a value of another type, a wrong
        // case or an unknown value all read as the key's default.
        row("soundFeedback missing", "soundFeedback", missing, f);
        row("soundFeedback true", "soundFeedback", true, t);
        // The string "true" is not a bool, so the default false is read.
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
        // Bytes that parse as JSON but lack modifiers are no shortcut, so the default is read.
        row("shortcut undecodable", "shortcut", QByteArray(R"({"keyCode":2})"), kDefaultShortcut);
        row("recordingMode toggle", "recordingMode", QStringLiteral("toggle"), QStringLiteral("toggle"));
        // Enum values are matched case-sensitively.
        row("recordingMode Toggle", "recordingMode", QStringLiteral("Toggle"), QStringLiteral("pushToTalk"));
        row("inputDeviceUID string", "inputDeviceUID", QStringLiteral("alsa_input.usb"), QStringLiteral("alsa_input.usb"));
        row("inputDeviceUID wrong type", "inputDeviceUID", true, QStringLiteral("<none>"));
        row("languageMode fixed", "languageMode", QStringLiteral("fixed"), QStringLiteral("fixed"));
        row("languageMode selected", "languageMode", QStringLiteral("automaticSelected"), QStringLiteral("automaticSelected"));
        row("languageMode junk", "languageMode", QStringLiteral("Fixed"), QStringLiteral("automaticAll"));
        // Codes not known to the settings are dropped while known duplicates stay; when nothing is
        // left, as in the next row, the list falls back to en.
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
        // The store gets a value only when the row has one, so the "missing" rows read from an
        // empty store.
        if (stored)
            store.setValue(key, *stored);
        const AppSettings settings(store);
        QCOMPARE(readBack(settings, key), read);
    }

    void emptyStoreGivesDefaultsAndWritesNothing()
    {
        MemoryStore store;
        const AppSettings settings(store);
        // Reading defaults must not put them into the store: zero writes after construction.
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
        // A setter writes through even when the value equals the default it already had, but
        // signals only on a real change.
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
        // Setting no device removes the key; both calls change the value, hence two signals.
        settings.setInputDeviceUID(std::nullopt);
        QVERIFY(!store.value(QStringLiteral("inputDeviceUID")));
        QCOMPARE(uidChanged.count(), 2);

        settings.setShortcut(KeyShortcut{61, 0});
        // The shortcut is stored as JSON bytes, keyCode first.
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
        // The snapshot is a copy: later changes to the settings do not reach it.
        const SessionSettings snapshot = settings.snapshot();
        settings.setSelectedLanguages({QStringLiteral("fr")});
        QCOMPARE(snapshot.language, LanguageSelection::allowed({QStringLiteral("de"), QStringLiteral("uk")}));
        // An empty allowed list in automaticSelected mode gives auto-detection rather than an
        // allowed list of nothing.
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
        // Reset restores the preferences but keeps the active model and the onboarding flag; the
        // device key is removed and fixedLanguage is written back as en.
        settings.resetToDefaults();
        QCOMPARE(settings.snapshot().modelID, std::optional<QString>(QStringLiteral("small")));
        QVERIFY(settings.onboardingCompleted());
        QVERIFY(!store.value(QStringLiteral("inputDeviceUID")));
        QCOMPARE(store.value(QStringLiteral("fixedLanguage")), MaybeStored(QStringLiteral("en")));
        // What a fresh start reads back equals what the reset left in memory.
        const AppSettings reread(store);
        // A second AppSettings over the same store must read every key, kept ones included, as the
        // reset one holds it.
        for (const char *key : {"soundFeedback", "shortcut", "languageMode", "fixedLanguage", "activeModelID",
                                "onboardingCompleted", "inputDeviceUID", "selectedLanguages"})
            QCOMPARE(readBack(reread, QLatin1String(key)), readBack(settings, QLatin1String(key)));
    }

    void jsonFileKeepsTypesApartAcrossRestarts()
    {
        QTemporaryDir dir;
        // The file lies in a folder that does not exist yet; the store has to create it on its
        // first write.
        const QString path = dir.filePath(QStringLiteral("Parlo/settings.json"));
        {
            // The inner scope destroys settings and store before the file is opened again, as a
            // restart would.
            JsonFileStore store(path);
            AppSettings settings(store);
            settings.setSoundFeedback(true);
            settings.setShortcut(KeyShortcut{61, 0});
            settings.setSelectedLanguages({QStringLiteral("de"), QStringLiteral("jw")});
            settings.setActiveModelID(QStringLiteral("base.en"));
        }
        JsonFileStore store(path);
        // After the round trip the shortcut is still bytes, not a string; a string would read as
        // the default, as the table's "shortcut as string" row shows.
        QCOMPARE(store.value(QStringLiteral("shortcut")), MaybeStored(QByteArray(R"({"keyCode":61,"modifiers":0})")));
        const AppSettings settings(store);
        QVERIFY(settings.soundFeedback());
        QCOMPARE(settings.shortcut(), (KeyShortcut{61, 0}));
        QCOMPARE(settings.selectedLanguages(), (QStringList{QStringLiteral("de"), QStringLiteral("jw")}));
        QCOMPARE(settings.activeModelID(), std::optional<QString>(QStringLiteral("base.en")));
        // Only the settings file is left in the folder: no temporary files from the atomic writes.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("Parlo"))).entryList(QDir::Files), QStringList{QStringLiteral("settings.json")});
    }

    // The settings may hold a desktop's restore token: other users of the machine read neither
    // the file nor the folder's names, however permissive the umask, the folder's earlier mode
    // or the file's.
    void settingsAreTheUsersAlone_data()
    {
        QTest::addColumn<int>("folderBefore"); // -1: no folder yet
        QTest::addColumn<int>("fileBefore");   // -1: no file yet
        QTest::newRow("first start") << -1 << -1;
        QTest::newRow("open folder, no file") << 0755 << -1;
        QTest::newRow("open folder and file") << 0755 << 0644;
        QTest::newRow("world-writable both") << 0777 << 0666;
    }
    void settingsAreTheUsersAlone()
    {
        QFETCH(int, folderBefore);
        QFETCH(int, fileBefore);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("config/Parlo"));
        const QString path = folder + QStringLiteral("/settings.json");
        // A folder left from an earlier start, with the row's mode.
        if (folderBefore >= 0) {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderBefore)), 0);
        }
        if (fileBefore >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"soundFeedback": true})");
            file.close();
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(fileBefore)), 0);
        }
        // Permission bits of a path, setuid, setgid and sticky included, or -1 when it cannot be
        // examined.
        const auto modeOf = [](const QString &name) {
            struct stat info = {};
            return ::stat(QFile::encodeName(name).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
        };

        // Taken before the store runs; -1 in the first-start row, where the store must make config
        // itself.
        const int parentBefore = modeOf(dir.filePath(QStringLiteral("config")));
        // With a umask of 0 nothing narrows a loose mode, so the modes checked below come from the
        // store's own choices; the old umask is put back after the scope.
        const mode_t umask = ::umask(0);
        {
            JsonFileStore store(path);
            AppSettings settings(store);
            if (fileBefore >= 0) // tightened at start, before any change is written
                QCOMPARE(modeOf(path), 0600);
            settings.setFixedLanguage(QStringLiteral("uk"));
            // The write must succeed for the final modes to prove anything.
            QVERIFY(store.lastWriteSucceeded());
        }
        ::umask(umask);
        // Whatever the row's starting modes, the folder ends at 0700 and the file at 0600.
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(path), 0600);
        // The folders above Parlo's own are the user's business.
        const int parentAfter = modeOf(dir.filePath(QStringLiteral("config")));
        // A config folder the store had to make gets the 0777 that umask 0 allows, and an existing
        // one keeps its mode, so only the app's own folder is tightened.
        QCOMPARE(parentAfter, parentBefore < 0 ? 0777 : parentBefore);
    }

    void jsonFileWithWrongTypesFallsBackPerKey()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The JSON parses, so the file is used and each wrongly typed value falls back alone:
        // "yes", the list holding 3, the object for the shortcut and the number for recordingMode.
        // The well-typed false and "uk" are still read.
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
        // A file that parses is not set aside, even when its values are wrong.
        QVERIFY(store.setAsidePath().isEmpty());
    }

    // A file Parlo cannot use is kept beside for the user, who is told once where it went.
    void unparseableFileIsSetAsideNotLost_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QString>("why");
        const QString parse = QStringLiteral("cannot be parsed");
        QTest::newRow("truncated") << QByteArray(R"({"soundFeedback": tr)") << parse;
        QTest::newRow("garbage") << QByteArray("\x7f" "ELF\x02\x01\x01", 7) << parse;
        // A null QByteArray writes an empty file, which is no valid JSON.
        QTest::newRow("empty") << QByteArray() << parse;
        QTest::newRow("an array") << QByteArray(R"(["soundFeedback", true])") << parse;
        QTest::newRow("not UTF-8") << QByteArray("{\"fixedLanguage\": \"\xff\xfe\"}") << parse;
        // Settings are a few KB; a file this large is no settings file and is not read whole.
        QByteArray large = "{\"soundFeedback\": true, \"padding\": \"";
        // The padding alone is kLargestFile bytes, so with the JSON around it the file is larger
        // than the limit.
        large += QByteArray(JsonFileStore::kLargestFile, 'x') + "\"}";
        QTest::newRow("larger than any settings file") << large << QStringLiteral("is larger than settings ever are");
    }
    void unparseableFileIsSetAsideNotLost()
    {
        QFETCH(QByteArray, damaged);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();

        // Capturing starts before the store opens the file, since the report comes at load.
        StderrCapture stderrCapture;
        QStringList reported;
        // The callback must get the same sentence that goes to stderr.
        JsonFileStore store(path, [&reported](const QString &sentence) { reported << sentence; });
        AppSettings settings(store);
        QVERIFY(!settings.soundFeedback());
        QVERIFY(!store.setAsidePath().isEmpty());
        QFile aside(store.setAsidePath());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // The set-aside copy must hold the damaged bytes unchanged.
        QCOMPARE(aside.readAll(), damaged);

        // A later write succeeds and makes a new file at the original path, which reads back as
        // valid JSON.
        settings.setSoundFeedback(true);
        QVERIFY(store.lastWriteSucceeded());
        QVERIFY(JsonFileStore(path).value(QStringLiteral("soundFeedback")) == MaybeStored(true));
        // Restored before reading, so the comparison sees a finished, flushed capture.
        stderrCapture.restore();

        const QString sentence = QStringLiteral("Parlo's settings file %1 %2; it was moved to %3 and Parlo starts "
                                                "on default settings.")
                                     .arg(path, why, store.setAsidePath());
        // Exactly one report, with the path, the reason and the set-aside path, both through the
        // callback and as a single stderr line.
        QCOMPARE(reported, QStringList{sentence});
        QCOMPARE(stderrCapture.text(), sentence + u'\n');
    }

    void fileThatCannotBeReadIsNeverWrittenOver_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("write-only for its owner (0200)") << "0200" << "cannot be read (Permission denied)";
        QTest::newRow("a FIFO") << "fifo" << "is not a regular file";
        QTest::newRow("a folder") << "folder" << "is not a regular file";
    }
    void fileThatCannotBeReadIsNeverWrittenOver()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QByteArray users = R"({"soundFeedback": true, "recordingMode": "toggle"})";
        // Real settings in a file made write-only for its owner, so it exists but cannot be read.
        if (kind == u"0200") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(users);
            file.close();
            QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        } else if (kind == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QVERIFY(QDir().mkpath(path));
        }

        StderrCapture stderrCapture;
        {
            // Without the two capabilities root is refused the 0200 file too, so the row means the
            // same for every user.
            WithoutFileOverride asAUser;
            // Confirms the file really is unreadable before the store tries it.
            QVERIFY(kind != u"0200" || !QFile(path).open(QIODevice::ReadOnly));
            // Opening a FIFO for reading waits for a writer: should the store do that, this
            // writer comes along, lets it read nothing, and the test goes on to fail below.
            std::atomic<bool> loaded = false;
            std::thread rescue([&] {
                for (int i = 0; i < 100 && !loaded; ++i) {
                    // With O_NONBLOCK, opening a FIFO for writing fails while nobody has it open
                    // for reading, so this succeeds only once the store waits in its open. It
                    // retries 100 times, 30 ms apart, about 3 seconds in all, or until the store
                    // has loaded.
                    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        ::close(fd);
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                }
            });
            JsonFileStore store(path);
            // Stops the retries once the store has returned.
            loaded = true;
            rescue.join();
            AppSettings settings(store); // on defaults in memory
            QVERIFY(!settings.soundFeedback());
            QCOMPARE(settings.recordingMode(), RecordingMode::pushToTalk);
            settings.setSoundFeedback(true);
            settings.setLanguageMode(RecognitionLanguageMode::fixed);
            // Writes are refused, so what lies at the path is not replaced.
            QVERIFY(!store.lastWriteSucceeded());
            QCOMPARE(settings.languageMode(), RecognitionLanguageMode::fixed); // kept for this run
        }
        stderrCapture.restore();

        // What was there is there still, untouched, and nothing was put beside it.
        const QFileInfo info(path);
        // The path is what it was before: a file only in the 0200 row, a folder only in the folder
        // row, and neither in the fifo row.
        QCOMPARE(info.isFile(), kind == u"0200");
        QCOMPARE(info.isDir(), kind == u"folder");
        QCOMPARE(info.isFile() || info.isDir(), kind != u"fifo");
        if (kind == u"0200")
            QCOMPARE(contents(path), users);
        // System is needed for the FIFO to be listed; the listing must show no set-aside or
        // temporary file beside the path.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("settings.json")});
        // Said once, with the file and what it means, never on each change.
        const QString text = stderrCapture.text();
        // A single line naming the path and the row's reason, though two changes were made.
        QCOMPARE(text, QStringLiteral("Parlo's settings file %1 %2. Parlo runs on default settings and leaves the file "
                                      "as it is.\n").arg(path, said));
    }

    void failedWriteIsSaidOnce()
    {
        QTemporaryDir dir;
        // The settings folder cannot be made: a file holds its name.
        QFile blocker(dir.filePath(QStringLiteral("Parlo")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The store's path lies inside that name, so making the folder fails.
        const QString path = dir.filePath(QStringLiteral("Parlo/settings.json"));

        StderrCapture stderrCapture;
        JsonFileStore store(path);
        AppSettings settings(store);
        // Two failing writes in a row; the message must appear for the first only.
        settings.setFixedLanguage(QStringLiteral("uk"));
        QVERIFY(!store.lastWriteSucceeded());
        settings.setSelectedLanguages({QStringLiteral("de"), QStringLiteral("fr")});
        QVERIFY(!store.lastWriteSucceeded());
        // The value stays in memory although it was not saved.
        QCOMPARE(settings.fixedLanguage(), QStringLiteral("uk"));
        QString text = stderrCapture.text();
        QVERIFY2(text.startsWith(QStringLiteral("Parlo could not save its settings to %1 (").arg(path)), qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral("). Changes last until Parlo quits.\n")));
        // One line for both failures.
        QCOMPARE(text.count(u'\n'), 1);
        // The values themselves are never in the message (the random folder name may hold the letters).
        const QString withoutPath = QString(text).remove(dir.path());
        QVERIFY(!withoutPath.contains(QStringLiteral("uk")) && !withoutPath.contains(QStringLiteral("fr")));

        // Once writes work again, a later failure is news again.
        QVERIFY(blocker.remove());
        settings.setSoundFeedback(true);
        QVERIFY(store.lastWriteSucceeded());
        QCOMPARE(JsonFileStore(path).value(QStringLiteral("fixedLanguage")), MaybeStored(QStringLiteral("uk")));
        // Blocks the folder again, so the next failure starts a new failed period.
        QVERIFY(QDir(dir.filePath(QStringLiteral("Parlo"))).removeRecursively());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Two more failing writes add just one message, two lines in all.
        settings.setSoundFeedback(false);
        settings.setSoundFeedback(true);
        store.flush(); // the writes run on the store's own thread
        stderrCapture.restore();
        QCOMPARE(stderrCapture.text().count(u'\n'), 2);
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "TestAppSettings.moc"
