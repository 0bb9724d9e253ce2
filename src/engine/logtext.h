#pragma once

#include <QString>

// FFmpeg's log as a person reads it: a line that FFmpeg kept rewriting with carriage returns
// (its progress) shows as a terminal would show it, with only its last state.
QString terminalView(const QString& log);

// The log kept within bounds: its first and last `keep` characters, with a line in between
// saying how much was left out. Logs that fit are kept whole.
QString boundedLog(const QString& log, qsizetype keep = 256 * 1024);
