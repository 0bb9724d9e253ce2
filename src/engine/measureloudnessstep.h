#pragma once

#include "engine/backgroundtask.h"
#include "engine/consolecommand.h"
#include "engine/consolelog.h"
#include "engine/conversionstep.h"
#include "engine/convertstep.h"
#include "engine/loudness.h"
#include "engine/progressparser.h"

#include <QTimer>

#include <memory>

// Measures an output's loudness before it is made: FFmpeg decodes the track, shapes it as the
// audio arguments will (channels, rate, filter chain) and runs it through ebur128, writing
// nothing. What it finds goes to the conversion that follows, through the shared work.
class MeasureLoudnessStep : public ConversionStep
{
    Q_OBJECT

public:
    // request: the conversion the measurement is for.
    MeasureLoudnessStep(ConversionRequest request, std::shared_ptr<LoudnessWork> work,
                        QObject* parent = nullptr);
    ~MeasureLoudnessStep() override;

    void start() override;
    void stop() override;
    // Decoding without encoding: about half of what the conversion takes, much less when the
    // program decodes and measures by itself.
    double weight() const override { return m_inProcess ? 0.2 : 0.5; }

private:
    // The sound as it is, no filters between: read in-process, with no FFmpeg to start.
    void measureInProcess();
    void measuredInProcess(const std::optional<LoudnessMeasurement>& measured);
    void startFFmpeg();
    void commandFinished();
    void readProgress();
    void deliver(const ConversionResult& result);

    ConversionRequest m_request;
    std::shared_ptr<LoudnessWork> m_work;
    ConsoleLog m_log;
    ConsoleCommand m_command;
    ProgressParser m_parser;
    QTimer m_progressTimer;
    BackgroundTask m_task;
    qsizetype m_parsedTo = 0;
    bool m_running = false;
    bool m_stopped = false;
    bool m_waitingForPrefetch = false; // for what the batch's prefetch is measuring
    bool m_inProcess = false;          // the arguments leave the sound as it is
};
