#pragma once

#include <QStringList>

// Whether the arguments ask for the command without a window (--convert, --help, --version).
bool isHeadlessCommand(const QStringList& arguments);

// Runs that command to its end under a QCoreApplication and answers the exit status:
// 0 when every file converted, 1 when any failed, 2 for a usage error, 128 + the signal when
// SIGINT or SIGTERM stopped it.
int runHeadlessCommand(const QStringList& arguments, const QString& programFile);
