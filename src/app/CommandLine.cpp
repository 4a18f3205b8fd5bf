/*
 * Turns Parlo's command-line arguments into a Request: help, version, a command for the running
 * instance, or a transcription without the desktop. The option table from options() feeds both the
 * Qt parser and helpText, so an entry added there is parsed and documented alike. Any mention of
 * --transcribe sends the arguments through a strict check that reports its first failure in
 * request.error. The other paths ignore what they do not know, so Qt's own options pass through
 * them. helpText lays out the table itself, with descriptions wrapped at a fixed column.
 */
#include "CommandLine.h"

#include "core/LanguageCodes.h"

#include <QCommandLineParser>

#include <algorithm>

namespace {

// Names without dashes, as the parser reports them; the table, the lookups and the transcription
// check all share them.
const QString kTranscribe = QStringLiteral("transcribe");
const QString kModel = QStringLiteral("model");
const QString kLanguage = QStringLiteral("language");
// Kept out of the table, so it never shows in --help.
const QString kOpenSettings = QStringLiteral("uitest-open-settings");

// The width --help wraps its descriptions to, and where they start.
constexpr qsizetype kLineWidth = 96;
// Descriptions start at column 28, and a word that would pass column 96 goes onto the next line.
constexpr qsizetype kDescriptionColumn = 28;

// One-letter names get one dash and longer ones two, so {"help","h"} reads "--help, -h" and the
// model option reads "--model PATH".
QString spelled(const CommandLine::Option &option)
{
    QStringList names;
    for (const QString &name : option.names)
        names << (name.size() == 1 ? u"-"_qs : u"--"_qs) + name;
    QString text = names.join(u", "_qs);
    if (!option.valueName.isEmpty())
        text += u' ' + option.valueName;
    return text;
}

// The argument as it was typed for an option name the parser reports ("fast" for "--fast").
QString typedAs(const QStringList &arguments, const QString &name)
{
    // Starts at 1 to skip the program name. Any "=value" and all leading dashes are stripped, so
    // "-fast" and "--fast=1" both match "fast". If nothing matches, the name is spelled with two
    // dashes.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString bare = arguments[i].section(u'=', 0, 0);
        while (bare.startsWith(u'-'))
            bare.remove(0, 1);
        if (bare == name)
            return arguments[i];
    }
    return u"--"_qs + name;
}

// "auto", one code (fixed) or a comma-separated list (the languages to choose among).
std::optional<LanguageSelection> parseLanguage(const QString &value, QString *error)
{
    // "auto" must match exactly and stands alone; it is never part of a list.
    if (value == QLatin1String("auto"))
        return LanguageSelection::autoDetect();
    // Empty parts are kept, so "de,,fr" reaches the check with an empty code and gets its own
    // sentence when isKnown rejects it.
    const QStringList codes = value.split(QLatin1Char(','));
    for (const QString &code : codes) {
        if (!LanguageCodes::isKnown(code)) {
            *error = code.isEmpty() ? QStringLiteral("The language list has an empty entry.")
                                    : QStringLiteral("Unknown language code “%1”.").arg(code);
            return std::nullopt;
        }
    }
    // "de" becomes a fixed language; "de,fr" becomes a choice between two languages.
    return codes.size() == 1 ? LanguageSelection::fixed(codes.first()) : LanguageSelection::allowed(codes);
}

// A transcription takes its three options and nothing else: it has no window for Qt's.
CommandLine::Request transcription(const QCommandLineParser &parser, const QStringList &arguments, bool parsed)
{
    CommandLine::Request request;
    // Each failure returns a request that carries only the error.
    const auto fail = [&request](const QString &sentence) {
        request.error = sentence;
        return request;
    };
    const QString usage = QStringLiteral("; use --transcribe AUDIO-FILE --model PATH [--language auto|CODE|CODE,CODE].");
    // The checks run in this order, and the first failure is the one reported: unknown options,
    // then Parlo's other options such as --toggle, then stray words, then a missing value, then
    // empty values, then the language, then the two required options.
    if (!parser.unknownOptionNames().isEmpty())
        return fail(QStringLiteral("Unknown option “%1”").arg(typedAs(arguments, parser.unknownOptionNames().first()))
                    + usage);
    for (const QString &name : parser.optionNames())
        if (name != kTranscribe && name != kModel && name != kLanguage)
            return fail(QStringLiteral("Unknown option “%1”").arg(typedAs(arguments, name)) + usage);
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unknown option “%1”").arg(parser.positionalArguments().first()) + usage);
    // Only the last argument can lack its value: the parser takes whatever follows an option.
    if (!parsed)
        return fail(QStringLiteral("The option %1 needs a value.").arg(arguments.last()));
    // An explicit empty value, such as "--model=", is caught here.
    for (const QString &name : {kTranscribe, kModel, kLanguage})
        if (parser.values(name).contains(QString()))
            return fail(QStringLiteral("The option --%1 needs a value.").arg(name));

    TranscribeCommand::Options options;
    // Every --language given is checked and any bad one fails; when all are valid the last one
    // wins, so "--language de --language fr" fixes fr.
    for (const QString &value : parser.values(kLanguage)) {
        QString error;
        const auto language = parseLanguage(value, &error);
        if (!language)
            return fail(error);
        options.language = *language;
    }
    // This comes after the language check, so a bad language is reported even when the file or
    // model is also missing.
    if (!parser.isSet(kTranscribe) || !parser.isSet(kModel))
        return fail(QStringLiteral("Give both the audio file (--transcribe AUDIO-FILE) and the model (--model PATH)."));
    options.audioPath = parser.value(kTranscribe);
    options.modelPath = parser.value(kModel);
    request.transcription = options;
    return request;
}

} // namespace

namespace CommandLine {

const QList<Option> &options()
{
    // Table order is help order. An empty value name makes the option a flag.
    static const QList<Option> table{
        {{u"toggle"_qs}, {}, u"Start a dictation, or finish the one that is recording."_qs},
        {{u"start"_qs}, {}, u"Start a dictation."_qs},
        {{u"stop"_qs}, {}, u"Finish the dictation: the text is typed into the focused field."_qs},
        {{u"cancel"_qs}, {}, u"Cancel the dictation; nothing is typed."_qs},
        {{kTranscribe},
         u"FILE"_qs,
         u"Print the text of a sound file (WAV, FLAC, Ogg Vorbis, Opus or MP3, up to an hour), without the "
         u"desktop. Needs --model."_qs},
        {{kModel}, u"PATH"_qs, u"The Whisper model file (ggml format) to transcribe with."_qs},
        {{kLanguage},
         u"auto|CODE|CODE,CODE..."_qs,
         u"With --transcribe: auto lets the model detect the language (the default), one language code such as "
         u"de fixes it, a list such as de,fr lets detection choose among those languages."_qs},
        {{u"version"_qs}, {}, u"Print the version and whether speech is computed on the CPU or a GPU (Vulkan)."_qs},
        {{u"help"_qs, u"h"_qs}, {}, u"Print a short help text."_qs},
    };
    return table;
}

Request parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // "-platform xcb" and Qt's other options come with one dash; so may Parlo's own.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const Option &option : options())
        parser.addOption(QCommandLineOption(option.names, option.description, option.valueName));
    // Parsed like the table's options but hidden from Qt's help.
    QCommandLineOption openSettings(kOpenSettings);
    openSettings.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(openSettings);
    // parse treats the first element as the program name, so an empty list gets one. Its result is
    // used only by the transcription check, so other unknown options, such as Qt's, do not fail
    // here.
    const bool parsed = parser.parse(arguments.isEmpty() ? QStringList{u"parlo"_qs} : arguments);

    // Named anywhere, even where another option took it for its value, --transcribe makes a
    // transcription.
    if (parser.isSet(kTranscribe) || arguments.mid(1).contains(u"--transcribe"_qs))
        return transcription(parser, arguments, parsed);

    // Help takes precedence over version, and version over the instance commands.
    Request request;
    if (parser.isSet(u"help"_qs)) {
        request.help = true;
    } else if (parser.isSet(u"version"_qs)) {
        request.version = true;
    } else {
        for (const QString &name : parser.optionNames()) {
            // The first option the parser reports that maps to a command wins; options that map to
            // none leave the loop running.
            request.command = SingleInstance::commandForOption(u"--"_qs + name);
            if (request.command)
                break;
        }
    }
    // Set on every path that gets here, alongside help, version or a command.
    request.openSettingsAtLaunch = parser.isSet(openSettings);
    return request;
}

Request parse(int argc, char *argv[])
{
    // argv[0] is kept, because parse expects the program name first; each argument is decoded with
    // the locale's encoding.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return parse(arguments);
}

QString helpText()
{
    QString text = QStringLiteral(
        "Usage: parlo [OPTION]\n"
        "Offline dictation: Parlo lives in the system tray. Hold or tap its shortcut in any application,\n"
        "speak, and Parlo types what you said into the focused field.\n"
        "\n"
        "  parlo                  start Parlo (started again, it opens the running Parlo's settings)\n"
        "  parlo --toggle | --start | --stop | --cancel\n"
        "  parlo --transcribe FILE --model PATH [--language auto|CODE|CODE,CODE]\n"
        "  parlo --version | --help\n"
        "\n"
        "Options:\n");
    for (const Option &option : options()) {
        QString line = u"  "_qs + spelled(option);
        // At least two spaces are added. "  --toggle" is 10 characters, so 18 spaces bring it to
        // column 28. "  --language auto|CODE|CODE,CODE..." is 35 characters and reaches 37, past
        // 28, so the next line rebuilds it with the description starting on a line of its own.
        line += QString(std::max<qsizetype>(kDescriptionColumn - line.size(), 2), u' ');
        if (line.size() > kDescriptionColumn)
            line = u"  "_qs + spelled(option) + u'\n' + QString(kDescriptionColumn, u' ');
        // The column counts from the last newline, so in both layouts the description starts at
        // column 28.
        const qsizetype lineStart = line.lastIndexOf(u'\n') + 1;
        qsizetype column = line.size() - lineStart;
        bool first = true;
        for (const QString &word : option.description.split(u' ', Qt::SkipEmptyParts)) {
            // Before a word, one space is counted in the check; the first word is never moved, so
            // a word wider than the room stays on the line.
            if (!first && column + 1 + word.size() > kLineWidth) {
                line += u'\n' + QString(kDescriptionColumn, u' ');
                column = kDescriptionColumn;
            } else if (!first) {
                line += u' ';
                ++column;
            }
            line += word;
            column += word.size();
            first = false;
        }
        text += line + u'\n';
    }
    // This closing paragraph is fixed text and is not wrapped by the loop above.
    text += QStringLiteral(
        "\n"
        "--toggle, --start, --stop and --cancel go to the Parlo running in this desktop session. Bind\n"
        "them to keys in your desktop's keyboard shortcut settings; for push-to-talk, bind --start to\n"
        "the key press and --stop to its release where the desktop offers release bindings.\n");
    return text;
}

} // namespace CommandLine
