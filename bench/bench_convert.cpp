// Runs the program's console runner and FFmpeg conversions exactly as the program does, so that
// bench/run.sh can compare them with the bare cost of the same work.

#include "consolecommandrun.h"
#include "engine/consolecommand.h"
#include "engine/consolelog.h"
#include "engine/conversionqueue.h"
#include "engine/convertstep.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

int Usage()
{
    QTextStream(stderr) << "usage: bench_convert run PROGRAM [ARGS...]\n"
                           "       bench_convert convert OUTDIR JOBS CLIP...\n";
    return 2;
}

int RunMode(const QStringList& args)
{
    if (args.isEmpty())
        return Usage();
    ConsoleLog log;
    runConsoleCommandToEnd(args.first(), args.mid(1), QDir::currentPath(), log);
    // Printing the size keeps the log's content in use.
    QTextStream(stdout) << log.text().size() << '\n';
    return 0;
}

int ConvertMode(const QStringList& args)
{
    if (args.size() < 3)
        return Usage();
    const QDir outDir(args[0]);
    bool ok = false;
    const int jobs = args[1].toInt(&ok);
    if (!outDir.exists() || !ok || jobs < 1) {
        QTextStream(stderr) << "bench_convert: no folder " << args[0] << " or bad job count\n";
        return 2;
    }
    // An empty folder holds no ffmpeg, so the one on the search path is used, as by hand.
    QTemporaryDir programFolder;
    if (!programFolder.isValid()) {
        QTextStream(stderr) << "bench_convert: cannot make a temporary folder\n";
        return 2;
    }

    // Through the program's own queue, as a batch in the window runs.
    const QStringList clips = args.mid(2);
    qsizetype next = 0;
    ConversionQueue queue(
        [&]() -> std::optional<ConversionQueue::Entry> {
            if (next >= clips.size())
                return std::nullopt;
            const int id = int(next);
            return ConversionQueue::Entry{id, clips[next++]};
        },
        [&](const ConversionQueue::Entry& entry, const QSet<QString>&) {
            ConversionRequest request;
            request.source = entry.source;
            request.output = outDir.filePath(QFileInfo(entry.source).completeBaseName() +
                                             QStringLiteral(".mp3"));
            // Every run must encode from scratch, whatever an earlier run left behind.
            QFile::remove(request.output);
            request.programFolder = programFolder.path();
            return ConversionQueue::Steps{new ConvertStep(request)};
        });
    int failures = 0;
    QObject::connect(
        &queue, &ConversionQueue::entryFinished, [&](int id, const EntryResult& result) {
            if (result.status == ConversionStatus::Ok)
                return;
            ++failures;
            QTextStream(stderr) << clips[id] << ": " << result.verdict() << '\n' << result.log;
        });
    QObject::connect(&queue, &ConversionQueue::allFinished, [] { QCoreApplication::exit(0); });
    queue.start(jobs);
    if (queue.isRunning())
        QCoreApplication::exec();
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    if (args.first() == "run")
        return RunMode(args.mid(1));
    if (args.first() == "convert")
        return ConvertMode(args.mid(1));
    return Usage();
}
