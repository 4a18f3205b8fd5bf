// The catalogue, the installed set and its validity rules, model files and the active-model rules,
// on real (sparse) files in a scratch folder.

#include "MemoryStore.h"
#include "ModelFiles.h"
#include "core/AppSettings.h"
#include "models/ActiveModelRules.h"
#include "models/ModelStore.h"
#include "speech/ParakeetTranscriber.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Finds a catalogue entry by exact id with a linear scan. The found iterator is dereferenced
// directly, so every call in this file passes an id that the catalogue lists.
const SpeechModel &entry(const QString &id) { return *std::find_if(SpeechModel::catalog().begin(), SpeechModel::catalog().end(), [&](const SpeechModel &m) { return m.id == id; }); }

// Points a store at the given folder. Leaving the repository unset lets the store choose its own
// repository, from the environment variable or the official base, as repositoryLocation shows.
ModelStoreOptions in(const QString &folder, const std::optional<QUrl> &repository = std::nullopt)
{
    ModelStoreOptions options;
    options.directory = folder;
    options.repositoryBaseURL = repository;
    return options;
}

// Turns a list into a set so that comparisons with installed() ignore scan order; for example,
// {"small", "base"} matches however the folder is listed.
QSet<QString> ids(const QStringList &list) { return QSet<QString>(list.begin(), list.end()); }

} // namespace

// Every test works in a models subfolder of one temporary directory, which lives as long as the
// test object.
class TestModelStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString folder() const { return m_dir.path() + QStringLiteral("/models"); }
    // Writes a sparse file of the catalogue size under the catalogue file name. The store accepts
    // it as installed, so the default head from writeSparseFile passes its validity check.
    void install(const QStringList &modelIDs)
    {
        for (const QString &id : modelIDs)
            QVERIFY(writeSparseFile(folder() + u'/' + entry(id).fileName, entry(id).approxBytes));
    }

private Q_SLOTS:
    // Qt Test runs this before every test function. Emptying the folder keeps files from one test
    // out of the next test's installed set and byte totals.
    void init()
    {
        QDir(folder()).removeRecursively();
        QVERIFY(QDir().mkpath(folder()));
    }

    // Each row's index is the entry's position in catalogue order, which later fallback rules
    // depend on.
    void catalog_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<qint64>("approxBytes");
        QTest::addColumn<bool>("multilingual");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("recommended");
        QTest::addColumn<QString>("digest"); // whisper.cpp's published SHA-1 of the file
        QTest::newRow("large") << 0 << "large-v3-turbo-q5_0" << "Large v3 Turbo" << "ggml-large-v3-turbo-q5_0.bin"
                               << qint64(574041195) << true << "Best accuracy in any language. Needs more memory."
                               << true << "sha1:e050f7970618a659205450ad97eb95a18d69c9ee";
        QTest::newRow("small") << 1 << "small" << "Small" << "ggml-small.bin" << qint64(487601967) << true
                               << "More accurate, especially for non-English languages." << false
                               << "sha1:55356645c2b361a969dfd0ef2c5a50d530afd8d5";
        QTest::newRow("base") << 2 << "base" << "Base" << "ggml-base.bin" << qint64(147951465) << true
                              << "Fast and light, lower accuracy." << false
                              << "sha1:465707469ff3a37a2b9b8d8f89f2f99de7299dac";
        QTest::newRow("small.en") << 3 << "small.en" << "Small (English only)" << "ggml-small.en.bin"
                                  << qint64(487614201) << false
                                  << "Best accuracy for English. Cannot transcribe other languages." << true
                                  << "sha1:db8a495a91d927739e50b3fc1cc4c6b8f6c2d022";
        QTest::newRow("base.en") << 4 << "base.en" << "Base (English only)" << "ggml-base.en.bin" << qint64(147964211)
                                 << false << "Fast and light, English only." << false
                                 << "sha1:137c40403d78fd54d454da0f9bd998f78703390c";
        // The Parakeet row exists only when that engine is built in, which matches the catalogue
        // size of six or five checked in catalog().
        if (ParakeetTranscriber::available())
            QTest::newRow("parakeet v3")
                << 5 << "parakeet-tdt-0.6b-v3-q8_0" << "Parakeet v3" << "ggml-parakeet-tdt-0.6b-v3-q8_0.bin"
                << qint64(668768673) << true
                << "Fast on any computer: its work follows the length of the speech. European languages only." << false
                << QString(); // none published: a download must pass a test decode
    }

    void catalog()
    {
        QFETCH(int, index);
        // The size is checked on every row, so a catalogue that gains or loses an entry fails even
        // where the row's own fields still match.
        QCOMPARE(SpeechModel::catalog().size(), size_t(ParakeetTranscriber::available() ? 6 : 5));
        const SpeechModel &model = SpeechModel::catalog().at(index);
        QTEST(model.id, "id");
        QTEST(model.name, "name");
        QTEST(model.fileName, "fileName");
        QTEST(model.approxBytes, "approxBytes");
        QTEST(model.multilingual, "multilingual");
        QTEST(model.note, "note");
        QTEST(model.isRecommended(), "recommended");
        QTEST(model.digest, "digest");
        // A digest parses exactly for Whisper entries. The Parakeet entry's empty digest yields
        // nothing, so its download is checked by other means.
        QCOMPARE(ModelStore::parseDigest(model.digest).has_value(), model.engine == SpeechModel::Engine::whisper);
        // A lookup by id must return an entry equal to the catalogue's own, field for field.
        QCOMPARE(SpeechModel::model(model.id), model);
    }

    // Which languages each kind of model takes: all of Whisper's, English alone, or a fixed set.
    void languages_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("transcribes");
        QTest::newRow("multilingual Whisper, Japanese") << "small" << "ja" << true;
        // A multilingual Whisper model accepts a less common code such as "jw" as well as common
        // ones.
        QTest::newRow("multilingual Whisper, Javanese") << "base" << "jw" << true;
        QTest::newRow("English-only Whisper, English") << "base.en" << "en" << true;
        QTest::newRow("English-only Whisper, German") << "small.en" << "de" << false;
        // Without the engine the catalogue has no Parakeet id, so entry() on that id would find
        // nothing. Those rows are left out rather than looked up.
        if (!ParakeetTranscriber::available())
            return;
        QTest::newRow("Parakeet v3, English") << "parakeet-tdt-0.6b-v3-q8_0" << "en" << true;
        QTest::newRow("Parakeet v3, Ukrainian") << "parakeet-tdt-0.6b-v3-q8_0" << "uk" << true;
        QTest::newRow("Parakeet v3, Maltese") << "parakeet-tdt-0.6b-v3-q8_0" << "mt" << true;
        // These codes fall outside the fixed set the Parakeet entry reports, even though they are
        // valid Whisper languages.
        QTest::newRow("Parakeet v3, Japanese") << "parakeet-tdt-0.6b-v3-q8_0" << "ja" << false;
        QTest::newRow("Parakeet v3, Turkish") << "parakeet-tdt-0.6b-v3-q8_0" << "tr" << false;
        QTest::newRow("Parakeet v3, Norwegian") << "parakeet-tdt-0.6b-v3-q8_0" << "no" << false;
    }

    void languages()
    {
        QFETCH(QString, id);
        QFETCH(QString, code);
        QTEST(entry(id).transcribes(code), "transcribes");
    }

    // Only a digest the store can check counts; anything else installs nothing.
    void digests_data()
    {
        QTest::addColumn<QString>("digest");
        QTest::addColumn<bool>("usable");
        // The prefix fixes the hex length: 64 characters for sha256, 40 for sha1. So "sha256:"
        // followed by 40 zeros fails on length alone.
        const QString sha256(64, u'a'), sha1(40, u'0');
        QTest::newRow("sha256") << "sha256:" + sha256 << true;
        QTest::newRow("sha1") << "sha1:" + sha1 << true;
        QTest::newRow("none") << QString() << false;
        QTest::newRow("no algorithm") << sha256 << false;
        QTest::newRow("unknown algorithm") << "md5:" + QString(32, u'a') << false;
        QTest::newRow("length of another algorithm") << "sha256:" + sha1 << false;
        // Only lowercase hex is taken, so the same 64 letters in uppercase are rejected.
        QTest::newRow("uppercase") << "sha256:" + sha256.toUpper() << false;
        QTest::newRow("not hexadecimal") << "sha256:" + QString(64, u'g') << false;
    }

    void digests()
    {
        QFETCH(QString, digest);
        QFETCH(bool, usable);
        const auto parsed = ModelStore::parseDigest(digest);
        QCOMPARE(bool(parsed), usable);
        // The decoded bytes, hex-encoded again, must give back the text after the colon. For
        // example, 64 'a' characters decode to 32 bytes and return as the same 64 lowercase
        // letters.
        if (parsed)
            QCOMPARE(parsed->bytes.toHex(), digest.mid(digest.indexOf(u':') + 1).toLatin1());
    }

    // A stand-in repository's own digests replace the catalogue's for the files it names, and
    // only while such a repository is in use.
    void checksumsOverride()
    {
        // The listing gives base.en a digest that differs from its catalogue entry, so an override
        // that takes effect is visible.
        const QString digest(64, u'c');
        QFile listing(m_dir.filePath(QStringLiteral("SHA256SUMS")));
        QVERIFY(listing.open(QIODevice::WriteOnly));
        // The first line is in uppercase hex with the two-space separator; the expected digest
        // below is lowercase, so the store lowercases it. The second line is malformed and must be
        // skipped. The third uses the " *" form for a name outside the catalogue and must change
        // no entry.
        listing.write(digest.toUpper().toLatin1() + "  ggml-base.en.bin\n" + "not a line\n"
                      + QByteArray(64, 'd') + " *ggml-unknown.bin\n");
        listing.close();
        // Both stores are built while the variable is set and it is cleared right after. Any
        // difference between them comes only from the loopback repository given to the first.
        qputenv(ModelStore::kChecksumsOverrideVariable, QFile::encodeName(listing.fileName()));
        ModelStore standIn(in(folder(), QUrl(QStringLiteral("http://127.0.0.1:9/models/"))));
        ModelStore official(in(folder()));
        qunsetenv(ModelStore::kChecksumsOverrideVariable);
        for (const SpeechModel &model : standIn.catalog())
            QCOMPARE(model.digest, model.id == QLatin1String("base.en") ? "sha256:" + digest : entry(model.id).digest);
        // Without an explicit repository, the same listing leaves the whole catalogue as it is.
        QCOMPARE(official.catalog(), SpeechModel::catalog());
    }

    void lookupOfAbsentOrUnknownIDs()
    {
        // Lookup fails on no id, an empty id, an id outside the catalogue, and a case variant:
        // "Base" differs from "base", so matching is case-sensitive.
        QCOMPARE(SpeechModel::model(std::nullopt), std::nullopt);
        QCOMPARE(SpeechModel::model(QString()), std::nullopt);
        QCOMPARE(SpeechModel::model(QStringLiteral("medium")), std::nullopt);
        QCOMPARE(SpeechModel::model(QStringLiteral("Base")), std::nullopt);
    }

    // Size within E/20 (truncated) either way and the signature in the first four bytes.
    void validity_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("installed");
        // e is the catalogue size of base. Integer division gives slack = 147951465 / 20 =
        // 7397573, so sizes from 140553892 to 155349038 inclusive are accepted.
        const qint64 e = 147951465, slack = e / 20;
        const QString base = QStringLiteral("ggml-base.bin");
        QTest::newRow("exact size") << base << e << kModelSignature << true;
        QTest::newRow("E/20 larger") << base << e + slack << kModelSignature << true;
        QTest::newRow("one byte further, larger") << base << e + slack + 1 << kModelSignature << false;
        QTest::newRow("E/20 smaller") << base << e - slack << kModelSignature << true;
        QTest::newRow("one byte further, smaller") << base << e - slack - 1 << kModelSignature << false;
        QTest::newRow("wrong signature") << base << e << QByteArray("GGUF") << false;
        QTest::newRow("signature byte-swapped") << base << e << QByteArray("ggml") << false;
        // With fewer than four bytes there is no room for the signature, whatever the size rule
        // says.
        QTest::newRow("empty file") << base << qint64(0) << QByteArray() << false;
        QTest::newRow("three signature bytes") << base << qint64(3) << kModelSignature << false;
        // Only the exact catalogue file name counts, so a partial download under another name
        // never shows as installed.
        QTest::newRow("other name, right content") << QStringLiteral("ggml-base.bin.part") << e << kModelSignature
                                                   << false;
    }

    void validity()
    {
        QFETCH(QString, fileName);
        QFETCH(qint64, size);
        QFETCH(QByteArray, head);
        QFETCH(bool, installed);
        // The store is built after the file is written, because its scan at construction is what
        // decides installed().
        QVERIFY(writeSparseFile(folder() + u'/' + fileName, size, head));
        ModelStore store(in(folder()));
        QCOMPARE(store.installed().contains(QStringLiteral("base")), installed);
        // No other catalogue entry may appear, so a single file never counts for two models.
        QCOMPARE(store.installed().size(), installed ? 1 : 0);
        // modelURL gives a path only for models the store counts as installed.
        QCOMPARE(store.modelURL(QStringLiteral("base")).has_value(), installed);
    }

    void validityOfWhatIsNoFile()
    {
        // A path that does not exist is not a valid model file.
        QVERIFY(!ModelStore::isValidModelFile(folder() + QStringLiteral("/missing.bin"), 4));
        // A directory under a model's file name is not a file and installs nothing.
        QVERIFY(QDir(folder()).mkdir(QStringLiteral("ggml-base.bin")));
        ModelStore store(in(folder()));
        QVERIFY(store.installed().isEmpty());
    }

    void emptyFolder()
    {
        ModelStore store(in(folder()));
        QVERIFY(store.installed().isEmpty());
        for (const SpeechModel &model : SpeechModel::catalog())
            QCOMPARE(store.modelURL(model.id), std::nullopt);
        QCOMPARE(store.totalModelBytes(), 0);
        MemoryStore memory;
        AppSettings settings(memory);
        // With nothing installed there is no first model. The empty cancel callback is never
        // needed, since nothing is deleted.
        QCOMPARE(ActiveModelRules(settings, store, {}).firstInstalledModelID(), std::nullopt);
    }

    void modelURL_data()
    {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<bool>("found");
        QTest::newRow("no id") << std::optional<QString>() << false;
        QTest::newRow("unknown id") << std::optional<QString>(QStringLiteral("tiny")) << false;
        QTest::newRow("listed, not installed") << std::optional<QString>(QStringLiteral("small")) << false;
        // Only small.en is installed, so only its id yields a path: the folder joined with its
        // catalogue file name.
        QTest::newRow("installed") << std::optional<QString>(QStringLiteral("small.en")) << true;
    }

    void modelURL()
    {
        QFETCH(std::optional<QString>, id);
        QFETCH(bool, found);
        install({QStringLiteral("small.en")});
        ModelStore store(in(folder()));
        const auto url = store.modelURL(id);
        QCOMPARE(url.has_value(), found);
        if (found)
            QCOMPARE(*url, folder() + QStringLiteral("/ggml-small.en.bin"));
    }

    // The folder and its missing parents are made at construction; the application's default
    // lies under the user's data folder.
    void folders()
    {
        // Neither a nor b exists yet, so the store must create every missing parent itself.
        const QString nested = m_dir.path() + QStringLiteral("/a/b/Models");
        ModelStore store(in(nested));
        QVERIFY(QFileInfo(nested).isDir());
        QCOMPARE(store.directory(), nested);

        // The default store's folder is resolved at construction from XDG_DATA_HOME, so pointing
        // it into the scratch directory keeps the test off the real data folder. The variable is
        // cleared right after.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/data")));
        ModelStore defaultStore;
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(defaultStore.directory(), m_dir.path() + QStringLiteral("/data/Parlo/Models"));
        QVERIFY(QFileInfo(defaultStore.directory()).isDir());
    }

    // What a user downloads says what they dictate in: the folder is theirs alone, also when an
    // earlier version made it open to all.
    void modelsFolderIsTheUsersAlone_data()
    {
        QTest::addColumn<int>("before"); // -1: no folder yet
        QTest::newRow("first start") << -1;
        QTest::newRow("open folder") << 0755;
    }
    void modelsFolderIsTheUsersAlone()
    {
        QFETCH(int, before);
        const QString models = m_dir.path() + QStringLiteral("/private/Models");
        // This path lies outside folder(), so init() does not clear it. Removing it here makes the
        // first row start with no folder at all.
        QDir(models).removeRecursively();
        if (before >= 0) {
            QVERIFY(QDir().mkpath(models));
            QCOMPARE(::chmod(QFile::encodeName(models).constData(), mode_t(before)), 0);
        }
        // A zero umask means nothing masks the mode the store sets. A final 0700 therefore comes
        // from the store, and the process mask is restored right after.
        const mode_t umask = ::umask(0);
        ModelStore store(in(models));
        ::umask(umask);
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(models).constData(), &info), 0);
        // Masking with 07777 also keeps the setuid, setgid and sticky bits, so the mode must be
        // exactly owner read, write and execute.
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }

    // Observers hear of `installed` only when the set really changes.
    void installedChangesOnlyWhenDifferent()
    {
        // A refresh that finds the same set as the scan at construction must not signal.
        install({QStringLiteral("base")});
        ModelStore store(in(folder()));
        QSignalSpy spy(&store, &ModelStore::installedChanged);
        store.refresh();
        QCOMPARE(spy.count(), 0);
        install({QStringLiteral("small")});
        QCOMPARE(store.installed(), ids({"base"})); // noticed only at the next refresh
        store.refresh();
        QCOMPARE(spy.count(), 1);
        // The set now holds both files, and this one refresh signalled once.
        QCOMPARE(store.installed(), ids({"small", "base"}));
        store.remove(entry(QStringLiteral("large-v3-turbo-q5_0"))); // no such file: nothing changes
        QCOMPARE(spy.count(), 1);
        // Removing a model that is present deletes its file and updates the set in one call, with
        // one more signal.
        store.remove(entry(QStringLiteral("small")));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(store.installed(), ids({"base"}));
    }

    // Disk used counts every file under a catalogue name, damaged or not, and nothing else.
    void diskUsed()
    {
        install({QStringLiteral("base.en")});
        // A catalogue name holding a damaged file adds to disk use but not to the installed set.
        QVERIFY(writeSparseFile(folder() + QStringLiteral("/ggml-small.bin"), 1000)); // partial
        // A name outside the catalogue is ignored both for installation and for disk use.
        QVERIFY(writeSparseFile(folder() + QStringLiteral("/notes.bin"), 5000));
        ModelStore store(in(folder()));
        QCOMPARE(store.installed(), ids({"base.en"}));
        // fileSize reports the file's length even for a damaged file, and 0 when the file is
        // absent.
        QCOMPARE(store.fileSize(entry(QStringLiteral("small"))), 1000);
        QCOMPARE(store.fileSize(entry(QStringLiteral("base"))), 0);
        // 147964211 is base.en's catalogue size, giving 147965211 in all. The files are sparse, so
        // the total matches only if file lengths are summed rather than blocks used.
        QCOMPARE(store.totalModelBytes(), 147964211 + 1000);
    }

    void deleteAllRemovesOnlyCatalogFiles()
    {
        install({QStringLiteral("base"), QStringLiteral("small.en")});
        // A damaged file under a catalogue name is deleted as well.
        QVERIFY(writeSparseFile(folder() + QStringLiteral("/ggml-small.bin"), 10, "junk"));
        QVERIFY(writeSparseFile(folder() + QStringLiteral("/keep.txt"), 10));
        ModelStore store(in(folder()));
        store.deleteAll();
        QVERIFY(store.installed().isEmpty());
        // A file outside the catalogue survives, and it is the only one left.
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"keep.txt"});
    }

    // Downloads come from HTTPS, or from plain HTTP on this machine's loopback only.
    void repositoryLocation_data()
    {
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("used");
        // Every refused location falls back to this official base.
        const QString official = ModelStore::modelRepositoryBaseURL().toString();
        QTest::newRow("none") << QString() << official;
        QTest::newRow("https") << "https://mirror.example/whisper/resolve/main/"
                               << "https://mirror.example/whisper/resolve/main/";
        QTest::newRow("loopback v4") << "http://127.0.0.1:8080/m/" << "http://127.0.0.1:8080/m/";
        QTest::newRow("loopback range") << "http://127.3.4.5/m/" << "http://127.3.4.5/m/";
        QTest::newRow("loopback v6") << "http://[::1]:9/m/" << "http://[::1]:9/m/";
        QTest::newRow("localhost") << "http://localhost/m/" << "http://localhost/m/";
        // A trailing slash is added to the path when it is missing.
        QTest::newRow("no final slash") << "http://127.0.0.1/m" << "http://127.0.0.1/m/";
        QTest::newRow("plain http elsewhere") << "http://mirror.example/m/" << official;
        // This is a DNS name that only begins with loopback digits, so plain HTTP to it is
        // refused.
        QTest::newRow("loopback-looking name") << "http://127.0.0.1.example/m/" << official;
        QTest::newRow("other scheme") << "ftp://127.0.0.1/m/" << official;
        // A relative reference has no scheme or host and is refused.
        QTest::newRow("not a location") << "resolve/main/" << official;
    }

    void repositoryLocation()
    {
        QFETCH(QString, override);
        QFETCH(QString, used);
        QVERIFY(ModelStore::modelRepositoryBaseURL().scheme() == QLatin1String("https"));
        QVERIFY(ModelStore::modelRepositoryBaseURL().path().endsWith(QLatin1String("resolve/main/")));
        // The "none" row skips the options store and checks that, with no variable set, the
        // official base is used.
        if (!override.isEmpty()) {
            ModelStore fromOptions(in(folder(), QUrl(override)));
            QCOMPARE(fromOptions.repositoryBaseURL().toString(), used);
            // The same text given through the environment must end the same way. It is set only
            // after the options store exists and is read when fromEnvironment is built.
            qputenv(ModelStore::kRepositoryOverrideVariable, override.toUtf8());
        }
        ModelStore fromEnvironment(in(folder()));
        qunsetenv(ModelStore::kRepositoryOverrideVariable);
        QCOMPARE(fromEnvironment.repositoryBaseURL().toString(), used);
    }

    // Start-up repair: (installed, stored active model) → active model afterwards.
    void repairActiveModel_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<std::optional<QString>>("active");
        QTest::addColumn<std::optional<QString>>("repaired");
        using Id = std::optional<QString>;
        // The large model is first in catalogue order (index 0), so it wins over small.en (index
        // 3) even though it comes second in this list.
        QTest::newRow("not installed → first in catalogue order")
            << QStringList{"small.en", "large-v3-turbo-q5_0"} << Id("base") << Id("large-v3-turbo-q5_0");
        // With no stored id, base (index 2) is chosen ahead of base.en (index 4).
        QTest::newRow("absent") << QStringList{"base.en", "base"} << Id() << Id("base");
        QTest::newRow("unknown id") << QStringList{"small.en"} << Id("medium") << Id("small.en");
        QTest::newRow("installed stays") << QStringList{"small", "base.en"} << Id("base.en") << Id("base.en");
        // With nothing installed, repair clears the stored id rather than keeping one it cannot
        // load.
        QTest::newRow("nothing installed") << QStringList{} << Id("small") << Id();
    }

    void repairActiveModel()
    {
        QFETCH(QStringList, installed);
        QFETCH(std::optional<QString>, active);
        install(installed);
        MemoryStore memory;
        AppSettings settings(memory);
        settings.setActiveModelID(active);
        ModelStore store(in(folder()));
        // Repair runs at start-up, when no dictation is in progress, so any cancel call fails the
        // test.
        ActiveModelRules rules(settings, store, [] { QFAIL("repair never cancels a dictation"); });
        rules.repairActiveModel();
        QTEST(settings.activeModelID(), "repaired");
        // Fresh settings over the same memory store read the repaired id, which shows it was
        // written through and not only cached.
        QCOMPARE(AppSettings(memory).activeModelID(), settings.activeModelID()); // persisted
    }

    // Selection takes only installed ids; anything else leaves the active model at base.
    void selectModel_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("active");
        QTest::newRow("installed") << "small.en"
                                   << "small.en";
        QTest::newRow("listed, not installed") << "small"
                                               << "base";
        QTest::newRow("unknown") << "medium"
                                 << "base";
    }

    void selectModel()
    {
        install({QStringLiteral("base"), QStringLiteral("small.en")});
        MemoryStore memory;
        AppSettings settings(memory);
        settings.setActiveModelID(QStringLiteral("base"));
        ModelStore store(in(folder()));
        ActiveModelRules rules(settings, store, {});
        QFETCH(QString, id);
        rules.selectModel(id);
        // The active id was set to base before selection, so it has a value on every row.
        QTEST(*settings.activeModelID(), "active");
    }

    // Deleting the active model cancels the dictation first and falls back in catalogue order;
    // deleting another model touches neither.
    void deleteModel_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<std::optional<QString>>("activeAfter");
        QTest::addColumn<int>("cancels");
        using Id = std::optional<QString>;
        // After the large model is deleted, base (index 2) comes before small.en (index 3) and
        // becomes active.
        QTest::newRow("active → next installed")
            << QStringList{"large-v3-turbo-q5_0", "base", "small.en"} << "large-v3-turbo-q5_0"
            << "large-v3-turbo-q5_0" << Id("base") << 1;
        QTest::newRow("last installed → none") << QStringList{"small"} << "small"
                                               << "small" << Id() << 1;
        // Deleting a model that is not active neither cancels the dictation nor changes the active
        // id.
        QTest::newRow("not active") << QStringList{"base", "small.en"} << "small.en"
                                    << "base" << Id("small.en") << 0;
    }

    void deleteModel()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, active);
        QFETCH(QString, deleted);
        install(installed);
        MemoryStore memory;
        AppSettings settings(memory);
        settings.setActiveModelID(active);
        ModelStore store(in(folder()));
        int cancels = 0;
        // The callback checks that the file still exists when it runs, which proves the dictation
        // is cancelled before deletion.
        ActiveModelRules rules(settings, store, [&] {
            ++cancels;
            // The dictation stops while its model file is still there.
            QVERIFY(QFileInfo::exists(folder() + u'/' + entry(deleted).fileName));
        });
        rules.deleteModel(entry(deleted));
        QVERIFY(!QFileInfo::exists(folder() + u'/' + entry(deleted).fileName));
        QVERIFY(!store.installed().contains(deleted));
        QTEST(settings.activeModelID(), "activeAfter");
        QTEST(cancels, "cancels");
    }

    // Deleting two models cancels the dictation once, clears the active id and leaves no model
    // bytes.
    void deleteAllModels()
    {
        install({QStringLiteral("base"), QStringLiteral("small.en")});
        MemoryStore memory;
        AppSettings settings(memory);
        settings.setActiveModelID(QStringLiteral("base"));
        ModelStore store(in(folder()));
        int cancels = 0;
        ActiveModelRules rules(settings, store, [&] { ++cancels; });
        rules.deleteAllModels();
        QCOMPARE(cancels, 1);
        QVERIFY(store.installed().isEmpty());
        QCOMPARE(settings.activeModelID(), std::nullopt);
        QCOMPARE(store.totalModelBytes(), 0);
    }
};

// Qt Test's main with a non-GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestModelStore)
#include "TestModelStore.moc"
