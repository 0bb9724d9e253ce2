#pragma once

#include "testfiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QString>

// A program played by a test (FFmpeg, most often), said in two forms side by side: a POSIX shell
// script for Linux, and steps for the stand-in program that plays it on Windows, where scripts do
// not run (standin.cpp lists the steps). Each case of a test says both in one place.
struct StandIn
{
    QByteArray script;
    QByteArray steps;

    bool isEmpty() const { return script.isEmpty() && steps.isEmpty(); }
};
Q_DECLARE_METATYPE(StandIn)

namespace standin {

// Steps that leave a file that is no program at all in the stand-in's place: it cannot start.
inline const QByteArray kNotAProgram = "(not a program)";

// Makes the program `name` in the folder ("ffmpeg", which is "ffmpeg.exe" on Windows) and
// returns its path; empty when it could not be made.
inline QString make(const QString& folder, const QString& name, const StandIn& standIn)
{
#ifdef Q_OS_WIN
    const QString path = QDir(folder).filePath(name + ".exe");
    if (standIn.steps == kNotAProgram)
        return testfiles::write(path, "MZ but not a program") ? path : QString();
    QFile::remove(path);
    const bool made = QFile::copy(QStringLiteral(TW_STANDIN_PROGRAM), path) &&
                      testfiles::write(QDir(folder).filePath(name + ".steps"), standIn.steps);
#else
    const QString path = QDir(folder).filePath(name);
    const bool made =
        testfiles::write(path, standIn.script) &&
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther);
#endif
    return made ? path : QString();
}

// FFmpeg played in the folder: its script learns the last argument (the output) as $last.
inline bool makeFFmpeg(const QString& folder, StandIn standIn)
{
    if (!standIn.script.startsWith("#!"))
        standIn.script.prepend("#!/bin/sh\nfor last; do :; done\n");
    return !make(folder, QStringLiteral("ffmpeg"), standIn).isEmpty();
}

} // namespace standin
