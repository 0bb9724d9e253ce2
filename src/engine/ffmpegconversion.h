#pragma once

#include "engine/consolecommand.h"
#include "engine/consolelog.h"
#include "platform/fileidentity.h"

#include <QObject>
#include <QString>
#include <QStringList>

// How FFmpeg is started for one conversion: the program, its arguments, and the command as
// text for the log's first line.
struct FFmpegInvocation
{
    QString program;
    QStringList arguments;
    QString commandText;
};

// Splits free text into arguments the way a shell would split words: blanks separate, double
// and single quotes group, a backslash takes the next character as it is. Nothing is expanded.
QStringList SplitArguments(const QString& text);

// The FFmpeg in the program's folder when there is one, else the one on the search path.
QString FindFFmpeg(const QString& programFolder);

FFmpegInvocation BuildFFmpegInvocation(const QString& ffmpeg, const QString& infile,
                                       const QString& parameters, const QString& outfile);

struct FFmpegMarkers
{
    bool noAudio = false;
    bool invalidInput = false;
};
// The first log line holding one of FFmpeg's two known failure messages decides.
FFmpegMarkers ScanFFmpegMarkers(const QStringList& logLines);

// How FFmpeg ended and what the output path held before it started.
struct FFmpegRun
{
    bool exitedCleanly = false; // ended by itself with exit status 0
    platform::FileIdentity outputBefore;
};

// Whether the file at the path was made or changed since the snapshot was taken.
bool WrittenSince(const platform::FileIdentity& before, const platform::FileIdentity& now);

// The verdict of a finished run. Success needs all of: FFmpeg ended by itself with status 0,
// and the output is a non-empty file that this run wrote (one that was there before and
// stayed untouched is not this run's work). On failure, whatever this run wrote at the output
// path is removed: half an audio file is worse than none. The markers only name the failure.
QString JudgeConversion(const FFmpegMarkers& markers, const QString& outfile, const FFmpegRun& run);

inline const QString kVerdictOK = QStringLiteral("OK");
inline const QString kVerdictNoAudio = QStringLiteral("Error (No audio found)");
inline const QString kVerdictInvalidFile = QStringLiteral("Error (Invalid file)");
inline const QString kVerdictError = QStringLiteral("Error");

// One conversion of a media file into an audio file by FFmpeg: its process, its log, its
// verdict. Reports its end by signal.
class FFmpegConversion : public QObject
{
    Q_OBJECT

public:
    FFmpegConversion(const QString& infile, const QString& outfile, const QString& parameters,
                     const QString& programFolder, QObject* parent = nullptr);
    ~FFmpegConversion() override;

    void start();
    // Ends FFmpeg and removes what it wrote so far; finished() follows before this returns.
    void stop();
    bool isRunning() const { return m_command.isRunning(); }

    const ConsoleLog& log() const { return m_log; }
    const QString& verdict() const { return m_verdict; }

signals:
    void finished(const QString& verdict);

private:
    void commandFinished();
    // The program is being ended by exit(): FFmpeg goes, and so does what it wrote.
    void abandon();
    void removeOwnOutput() const;

    QString m_infile;
    QString m_outfile;
    QString m_parameters;
    QString m_programFolder;
    ConsoleLog m_log;
    ConsoleCommand m_command;
    QString m_verdict;
    platform::FileIdentity m_outputBefore;
    bool m_stopped = false;
    int m_exitCleanup = 0;
};

// Runs the conversion to its end while the window stays responsive, and returns its verdict.
// Should the application quit first, the conversion is stopped.
QString RunConversion(FFmpegConversion& conversion);
