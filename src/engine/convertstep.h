#pragma once

#include "engine/backgroundtask.h"
#include "engine/consolecommand.h"
#include "engine/consolelog.h"
#include "engine/conversionstep.h"
#include "engine/ffmpeginvocation.h"
#include "engine/loudness.h"
#include "engine/outputcheck.h"
#include "engine/progressparser.h"
#include "platform/fileidentity.h"
#include "platform/lockedfile.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

struct ConversionRequest
{
    QString source;         // absolute
    QString output;         // the name shown while it runs, absolute, made unique by the caller
    QString parameters;     // extra FFmpeg arguments, split like a shell's words
    QString programFolder;  // where FFmpeg runs and a program-folder ffmpeg is looked for
    int audioTrack = 0;     // which of the source's audio streams: 0 is the first
    bool copyAudio = false; // the stream as it is ("Original"); parameters are not used
    // The output was named explicitly (the command line): a whole result replaces what is
    // there, in one rename. Otherwise an existing file is never replaced.
    bool replaceExisting = false;
    // The name wanted before any numbering, with outputLabel at the end of its base: the output
    // takes the first free one of it, "name (2).ext" and so on, once it is whole. Empty: output
    // is the name wanted.
    QString wantedOutput = QString();
    QString outputLabel =
        QString(); // the end of the base that says what the file holds: " (track 2)"
    // What the output holds among the source's several outputs, as its result names it
    // ("Track 2"); empty for a source's only output.
    QString label = QString();
    // The part of the source the output covers: what is cut out of it, and what its progress
    // and its length are measured against. The whole source by default.
    SourcePart part = SourcePart();
    // The source's chapters stay out of the output: it is one of them.
    bool dropChapters = false;
    // Tags of the output's own besides the source's, "KEY=value" (a chapter's title and number).
    QStringList tags = QStringList();
    // Said of the output besides its verdict ("no chapters").
    QString remark = QString();
    // The loudness measured for this output by the step before, and what to do with it; null
    // when the loudness is left as it is.
    std::shared_ptr<LoudnessWork> loudness = nullptr;
};

// One conversion of a media file into an audio file by FFmpeg: its process, its log and its
// state. FFmpeg writes under a hidden temporary name beside the output, and the file takes its
// final name only once it is whole (FFmpeg content and silent about writing, the sound as long
// as the source's, the data on the disk); a file already there is never replaced (the next free
// "name (n).ext" is taken instead). Whatever ends the run early (a failure, stop(), the step's
// destruction, exit()) removes what FFmpeg wrote.
//
// One step of a plan: the output it makes counts as taken while the plan runs.
//
// Nothing here waits: progress comes a few times a second from the event loop, and finished()
// is always delivered from the event loop too, never from inside start() or stop().
class ConvertStep : public ConversionStep
{
    Q_OBJECT

public:
    explicit ConvertStep(ConversionRequest request, QObject* parent = nullptr);
    ~ConvertStep() override;

    // Starts FFmpeg and returns at once. Ignored while the step is running.
    void start() override;
    // Ends FFmpeg and removes what it wrote before returning; finished() with status Stopped
    // follows from the event loop.
    void stop() override;
    QString plannedOutput() const override { return m_request.output; }
    QString outputLabel() const override { return m_request.label; }
    // From start() until finished() has been emitted.
    bool isRunning() const { return m_running; }
    const ConversionRequest& request() const { return m_request; }

private:
    // A source that is not a regular file or extra arguments that reach beyond the output: the
    // result, delivered without FFmpeg ever starting. False when FFmpeg may start.
    bool refuseBeforeStart(const QString& commandText);
    void commandFinished();
    void readProgress();
    void deliver(const ConversionResult& result);
    // Adds the gain or the tags the measurement asks for; false when there is no measurement to
    // act on, the failure then being on its way.
    bool applyLoudness(AudioSelection& selection);
    void runFFmpeg();
    // The true peak of a normalised output, measured after decoding it.
    void checkPeak();
    void peakChecked(const std::optional<LoudnessMeasurement>& encoded);
    // How much the gain must change for the encoded output to meet the target under the
    // ceiling; 0 when it does.
    double correction(const LoudnessMeasurement& encoded);
    // Which of the batch's encoder shifts this output learns from and adds to.
    QString shiftKey() const;
    // Whether the output is whole, before it gets its name.
    void checkOutput();
    // FFmpeg's own verdict, with its complaints of writing; an OK still waits for the check.
    ConversionResult judge();
    void checkFinished(const OutputCheckResult& check);
    // The file gets its final name; false when no free name could be given to it.
    bool giveFinalName(QString* finalName, QString* reason);
    // The program is being ended by exit(): FFmpeg goes, and so does what it wrote.
    void abandon();
    // False when the file is still there: Windows removes no file that another has open.
    bool removeTemporary();
    void unregisterExitCleanup();

    ConversionRequest m_request;
    ConsoleLog m_log;
    ConsoleCommand m_command;
    ProgressParser m_parser;
    QTimer m_progressTimer;
    OutputCheck m_check;        // whether FFmpeg's output is whole, once FFmpeg is content
    ConversionResult m_pending; // FFmpeg's verdict while the check runs
    QString m_note;             // the loudness measured and what was done with it
    QString m_ffmpeg;
    AudioSelection m_selection; // the track, and the gain or tags the loudness asks for
    BackgroundTask m_peakTask;
    int m_peakChecks = 0;
    QString m_temporary;                  // where FFmpeg writes
    platform::LockedFile m_temporaryLock; // held from its making until it is named or removed
    platform::FileIdentity m_temporaryBefore;
    qsizetype m_parsedTo = 0;   // how much of the log the parser has seen
    qsizetype m_commandEnd = 0; // where FFmpeg's own words start in the log
    qint64 m_publishedUs = kUnknownTime;
    double m_publishedFraction = kUnknownFraction;
    double m_publishedSpeed = 0;
    bool m_running = false;
    bool m_stopped = false;
    int m_exitCleanup = 0;
};

// Removes from the folder the hidden files that conversions write into and that no running
// conversion holds: what a program killed outright, or a final rename that failed, left behind.
void removeAbandonedTemporaryFiles(const QString& folder);
