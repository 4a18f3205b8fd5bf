// What each command line asks for, without running anything: the modes, their precedence, and
// the options left to Qt when Parlo starts.
#include "app/CommandLine.h"

#include <QTest>

// Feeds argument lists to CommandLine::parse and reduces each Request to one word, so the data
// rows can state the expected mode as a string.
class TestCommandLineParse : public QObject
{
    Q_OBJECT

    // One word per request: "start", "start+settings", "help", "version", "command:<n>",
    // "transcribe", "error".
    static QString described(const CommandLine::Request &r)
    {
        // The word comes from the first field set, in this order, so a Request with several fields
        // set is reported by the first one only.
        if (r.error)
            return u"error"_qs;
        if (r.transcription)
            return u"transcribe"_qs;
        if (r.help)
            return u"help"_qs;
        if (r.version)
            return u"version"_qs;
        if (r.command)
            return u"command:%1"_qs.arg(int(*r.command));
        // A request with no mode set means a normal start; openSettingsAtLaunch tells the two
        // start words apart.
        return r.openSettingsAtLaunch ? u"start+settings"_qs : u"start"_qs;
    }

private Q_SLOTS:
    void requests_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("request");
        // Commands are written as their integer value, the same form that described() produces.
        const auto command = [](SingleInstance::Command c) { return u"command:%1"_qs.arg(int(c)); };

        QTest::newRow("nothing") << QStringList{} << u"start"_qs;
        // Qt's own options and unknown options do not change the request.
        QTest::newRow("Qt's own options") << QStringList{"-platform", "offscreen", "-style", "fusion"} << u"start"_qs;
        QTest::newRow("an option nobody knows") << QStringList{"--fast"} << u"start"_qs;
        // -uitest-open-settings among Qt's options still gives a normal start, with settings
        // opened at launch.
        QTest::newRow("settings at launch") << QStringList{"-platform", "xcb", "-uitest-open-settings"}
                                            << u"start+settings"_qs;
        QTest::newRow("help") << QStringList{"--help"} << u"help"_qs;
        QTest::newRow("short help") << QStringList{"-h"} << u"help"_qs;
        // Help takes precedence over version, and version over commands, whatever their order on
        // the line.
        QTest::newRow("help before version and commands") << QStringList{"--toggle", "--version", "--help"} << u"help"_qs;
        QTest::newRow("version before commands") << QStringList{"--cancel", "--version"} << u"version"_qs;
        QTest::newRow("toggle") << QStringList{"--toggle"} << command(SingleInstance::Command::toggle);
        // With several commands given, the first one is used.
        QTest::newRow("the first command") << QStringList{"--stop", "--start"} << command(SingleInstance::Command::stop);
        QTest::newRow("a command among Qt's options")
            << QStringList{"-platform", "xcb", "--cancel"} << command(SingleInstance::Command::cancel);
        QTest::newRow("transcription") << QStringList{"--transcribe", "a.wav", "--model", "m.bin"} << u"transcribe"_qs;
        // --transcribe together with --help or with Qt's options gives an error, not either mode.
        QTest::newRow("transcription wins over help")
            << QStringList{"--help", "--transcribe", "a.wav", "--model", "m.bin"} << u"error"_qs;
        // --transcribe as the last argument has no file after it.
        QTest::newRow("transcription without a file") << QStringList{"--model", "m.bin", "--transcribe"} << u"error"_qs;
        QTest::newRow("transcription with Qt's options")
            << QStringList{"--transcribe", "a.wav", "--model", "m.bin", "-platform", "offscreen"} << u"error"_qs;
    }
    void requests()
    {
        QFETCH(QStringList, arguments);
        // parse takes the whole argv, program name included, so "parlo" is put first.
        QTEST(described(CommandLine::parse(QStringList{u"parlo"_qs} + arguments)), "request");
    }

    // The language of a transcription: the last one given, each checked.
    void transcriptionOptions()
    {
        // --language appears both before and after --transcribe; the later "it,fr" replaces "de"
        // and is split at the comma.
        const auto r = CommandLine::parse(
            {u"parlo"_qs, u"--language"_qs, u"de"_qs, u"--model"_qs, u"m.bin"_qs, u"--transcribe"_qs, u"a.wav"_qs,
             u"--language"_qs, u"it,fr"_qs});
        QVERIFY(r.transcription);
        QCOMPARE(r.transcription->audioPath, u"a.wav"_qs);
        QCOMPARE(r.transcription->modelPath, u"m.bin"_qs);
        QVERIFY(r.transcription->language == LanguageSelection::allowed({u"it"_qs, u"fr"_qs}));
    }
};

QTEST_GUILESS_MAIN(TestCommandLineParse)
#include "TestCommandLineParse.moc"
