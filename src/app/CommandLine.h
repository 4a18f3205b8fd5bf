#pragma once
// Parlo's command line: one table of options that the parser, `parlo --help` and the manual
// page (data/parlo.1, checked against --help by the tests) all follow.
//
//   parlo                                  starts Parlo (or opens the running Parlo's settings)
//   parlo --toggle|--start|--stop|--cancel hands the command to the running Parlo
//   parlo --transcribe FILE --model PATH [--language auto|CODE|CODE,CODE…]
//   parlo --version|--help
//
// Options the table does not know are left to Qt when Parlo starts (-platform, -style…); only a
// transcription, which has no window, refuses them.

#include "app/SingleInstance.h"
#include "app/TranscribeCommand.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace CommandLine {

struct Option
{
    QStringList names; // without dashes: "help", "h"
    QString valueName; // empty for a switch
    QString description;
};

// Every documented option, in the order --help and the manual page list them.
const QList<Option> &options();

// The exit status of a command line that cannot be carried out as written.
constexpr int kBadUsage = 2;

// What the command line asks for, the first that is set: error, transcription, help, version,
// command; none of them means: start Parlo.
struct Request
{
    std::optional<QString> error; // one sentence, for a transcription's bad command line
    std::optional<TranscribeCommand::Options> transcription;
    bool help = false;
    bool version = false;
    std::optional<SingleInstance::Command> command;
    bool openSettingsAtLaunch = false; // the "-uitest-open-settings" launch argument
};

// arguments as QCoreApplication::arguments() gives them, the program first.
Request parse(const QStringList &arguments);
Request parse(int argc, char *argv[]);

// The text of `parlo --help`.
QString helpText();

} // namespace CommandLine
