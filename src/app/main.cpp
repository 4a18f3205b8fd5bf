#include "app/TranscribeCommand.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    if (TranscribeCommand::isRequested(argc, argv))
        return TranscribeCommand::run(argc, argv);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Parlo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARLO_VERSION));
    QTextStream(stdout) << "Parlo " << PARLO_VERSION << ": nothing to show yet.\n";
    return 0;
}
