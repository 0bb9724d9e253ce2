// Runs the program's console runner and FFmpeg conversions exactly as the program does, so that
// bench/run.sh can compare them with the bare cost of the same work.

#include "consolecommandrun.h"
#include "engine/consolecommand.h"
#include "engine/consolelog.h"
#include "engine/ffmpegconversion.h"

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
                           "       bench_convert convert OUTDIR CLIP...\n";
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
    if (args.size() < 2)
        return Usage();
    const QDir outDir(args.first());
    if (!outDir.exists()) {
        QTextStream(stderr) << "bench_convert: no folder " << args.first() << '\n';
        return 2;
    }
    // An empty folder holds no ffmpeg, so the one on the search path is used, as by hand.
    QTemporaryDir programFolder;
    if (!programFolder.isValid()) {
        QTextStream(stderr) << "bench_convert: cannot make a temporary folder\n";
        return 2;
    }

    int failures = 0;
    for (const QString& clip : args.mid(1)) {
        const QString outfile =
            outDir.filePath(QFileInfo(clip).completeBaseName() + QStringLiteral(".mp3"));
        // Every run must encode from scratch, whatever an earlier run left behind.
        QFile::remove(outfile);
        FFmpegConversion conversion(clip, outfile, QString(), programFolder.path());
        const QString verdict = runConversion(conversion);
        if (verdict != kVerdictOK) {
            ++failures;
            QTextStream(stderr) << clip << ": " << verdict << '\n' << conversion.log().text();
        }
    }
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
