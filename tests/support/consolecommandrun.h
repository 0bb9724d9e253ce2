#pragma once

#include "engine/consolecommand.h"
#include "engine/consolelog.h"

#include <QEventLoop>

// Runs a console command to its end in a local event loop. The program never waits like this;
// tests and benchmarks do, to look at the log afterwards.
inline void runConsoleCommandToEnd(const QString& program, const QStringList& arguments,
                                   const QString& workingDirectory, ConsoleLog& log)
{
    ConsoleCommand command(log);
    QEventLoop loop;
    QObject::connect(&command, &ConsoleCommand::finished, &loop, &QEventLoop::quit);
    command.start(program, arguments, workingDirectory);
    if (command.isRunning())
        loop.exec();
    command.stop();
}
