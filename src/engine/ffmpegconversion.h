#pragma once

#include "engine/consolecommand.h"
#include "engine/consolelog.h"
#include "engine/verdict.h"
#include "platform/fileidentity.h"

#include <QObject>
#include <QString>
#include <QStringList>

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
QString runConversion(FFmpegConversion& conversion);
