#pragma once

#include "engine/conversionresult.h"

#include <QByteArray>
#include <QString>

// What a headless run came to, source by source.
struct HeadlessCounts
{
    int converted = 0; // became audio files
    int failed = 0;    // could not be converted, or were not found
    int skipped = 0;   // converted before: their outputs were there already
    int leftOut = 0;   // what a folder search could not list: "Skipped" lines
    int stopped = 0;   // cut short or never started by a stop: "Stopped" lines
};

// The lines the headless command writes on standard output, without their line break: a line
// of tab-separated columns per source, or with --json one JSON object per line for every event
// (see each function). A line the format does not have comes back empty.
class HeadlessReport
{
public:
    enum class Format
    {
        Text,
        Json,
    };
    // loudness: whether a loudness choice is on, which adds a last column to the text lines.
    HeadlessReport(Format format, bool loudness) : m_format(format), m_loudness(loudness) {}

    Format format() const { return m_format; }

    // {"event":"started","source":...}
    QByteArray started(const QString& source) const;
    // {"event":"progress","source":...,"fraction":0.425}, fraction from 0 to 1.
    QByteArray progress(const QString& source, double fraction) const;
    // The source's verdict: {"event":"finished","source":...,"status":...,"verdict":...,
    // "outputs":[...]} with "reason" when it is neither OK nor skipped, "loudness" when measured.
    QByteArray finished(const QString& source, const EntryResult& result) const;
    // A source a stop (or the batch's end) kept from starting; reason says which.
    QByteArray notStarted(const QString& source, const QString& reason) const;
    // A path named on the command line that is not there.
    QByteArray notFound(const QString& path) const;
    // What a folder search left out: {"event":"skipped","path":...,"verdict":"Skipped",
    // "reason":...}.
    QByteArray leftOut(const QString& path, const QString& reason) const;
    // {"event":"summary","converted":...,"failed":...,"skipped":...,"left_out":...,
    // "stopped":...,"seconds":...,"exit_status":...}; the text format has its summary on
    // standard error instead (summaryText).
    QByteArray summary(const HeadlessCounts& counts, qint64 ms, int exitStatus) const;

    // "12 converted, 1 failed, 2 skipped in 3:12", with ", 3 left out" and ", 1 stopped" before
    // " in" where there are any.
    static QString summaryText(const HeadlessCounts& counts, qint64 ms);
    // "3:12", or "1:02:03" from an hour on.
    static QString clockText(qint64 ms);
    // The word the JSON lines give a status, stable for scripts: "ok", "no_audio", ...
    static QString statusName(ConversionStatus status);

private:
    QByteArray line(ConversionStatus status, const QString& verdict, const QString& source,
                    const QStringList& outputs, const QString& reason,
                    const QString& loudness) const;

    Format m_format;
    bool m_loudness;
};
