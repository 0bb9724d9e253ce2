#include "app/headlessconversion.h"

#include "core/apperror.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "core/settingsfolder.h"
#include "core/textutil.h"
#include "engine/conversionplan.h"
#include "engine/conversionqueue.h"
#include "intake/destinationpath.h"
#include "intake/folderscan.h"
#include "platform/pathrules.h"
#include "platform/specialfolders.h"
#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

const char kHelp[] =
    "Usage: tonewright --convert [OPTION]... PATH...\n"
    "Extracts the sound of video files into audio files with FFmpeg, without a window.\n"
    "PATHs are files or folders; folders are searched with all their subfolders for media\n"
    "files, as \"Add Folder\" does.\n"
    "\n"
    "  --profile NAME       MP3 (the default), WMA, FLAC, WAV, AIFF, AAC, M4A, OGG, OPUS, AC3,\n"
    "                       EAC3, or ORIGINAL: the sound as it is, without re-encoding, in\n"
    "                       the container that fits its codec (--parameters do not apply)\n"
    "  --tracks first|all   the first audio track of each file (the default: AudioTracks in\n"
    "                       settings.ini, else first), or every track, one file each:\n"
    "                       \"name.mp3\", \"name (track 2).mp3\", ...\n"
    "  --destination DIR    where the audio files go (default: the destination in\n"
    "                       settings.ini, else the music folder); a relative DIR means one inside\n"
    "                       the home folder\n"
    "  --jobs N             how many files convert at once (default: ParallelConversions in\n"
    "                       settings.ini, else the number of processors)\n"
    "  --parameters TEXT    extra FFmpeg arguments (default: the remembered audio settings)\n"
    "  --help               shows this text\n"
    "  --version            shows the version\n"
    "\n"
    "One line per file goes to standard output: the verdict, the source and the output\n"
    "(every output, with several tracks), separated by tabs. An existing file is never\n"
    "overwritten: the new one is numbered.\n"
    "Exit status: 0 when every file converted, 1 when any failed, 2 for a usage error,\n"
    "130 or 143 when stopped by SIGINT or SIGTERM.\n"
    "\n"
    "Other ways to start the program: tonewright (the window), tonewright -input FILE\n"
    "-output FILE (one file, in the window).\n";

struct Options
{
    QString profile = QStringLiteral("MP3");
    std::optional<QString> destination;
    std::optional<int> jobs;
    std::optional<QString> parameters;
    std::optional<bool> allTracks;
    QStringList paths;
};

int usageError(const QString& message)
{
    std::fprintf(stderr, "tonewright: %s\nTry 'tonewright --help' for more.\n",
                 message.toLocal8Bit().constData());
    return 2;
}

void printLine(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Reads the options after --convert; answers an exit status when the run ends here.
std::optional<int> parseOptions(const QStringList& arguments, Options& options)
{
    bool pathsOnly = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (pathsOnly || !argument.startsWith(QLatin1String("--"))) {
            options.paths << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            pathsOnly = true;
            continue;
        }
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        std::optional<QString> given;
        if (argument == QLatin1String("--profile")) {
            if (!(given = value()))
                return usageError(QStringLiteral("--profile needs a name"));
            const QStringList& profiles = conversionProfiles();
            const auto known =
                std::find_if(profiles.cbegin(), profiles.cend(), [&given](const QString& profile) {
                    return profile.compare(*given, Qt::CaseInsensitive) == 0;
                });
            if (known == profiles.cend())
                return usageError(QStringLiteral("unknown profile '%1'").arg(*given));
            options.profile = *known;
        } else if (argument == QLatin1String("--tracks")) {
            if (!(given = value()))
                return usageError(QStringLiteral("--tracks needs first or all"));
            if (*given == QLatin1String("first") || *given == QLatin1String("all"))
                options.allTracks = *given == QLatin1String("all");
            else
                return usageError(
                    QStringLiteral("--tracks takes first or all, not '%1'").arg(*given));
        } else if (argument == QLatin1String("--destination")) {
            if (!(given = value()))
                return usageError(QStringLiteral("--destination needs a folder"));
            options.destination = *given;
        } else if (argument == QLatin1String("--jobs")) {
            if (!(given = value()))
                return usageError(QStringLiteral("--jobs needs a number"));
            bool ok = false;
            const int jobs = given->toInt(&ok);
            if (!ok || jobs < 1)
                return usageError(QStringLiteral("--jobs needs a number of at least 1"));
            options.jobs = jobs;
        } else if (argument == QLatin1String("--parameters")) {
            if (!(given = value()))
                return usageError(QStringLiteral("--parameters needs a text"));
            options.parameters = *given;
        } else {
            return usageError(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }
    if (options.paths.isEmpty())
        return usageError(QStringLiteral("no file or folder to convert"));
    return std::nullopt;
}

// The sources the paths name, in order: files as given, folders searched.
QStringList collectSources(const QStringList& paths, QStringList& missing)
{
    QStringList sources;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString absolute = QDir::cleanPath(info.absoluteFilePath());
        if (info.isDir()) {
            QStringList found;
            const FolderScanReport report = scanFolder(absolute, found);
            if (report.skippedNames > 0)
                printLine(stderr, QStringLiteral("tonewright: %1 names skipped in %2: they are "
                                                 "not valid UTF-8")
                                      .arg(report.skippedNames)
                                      .arg(absolute));
            sources << found;
        } else if (info.exists()) {
            sources << absolute;
        } else {
            missing << path;
        }
    }
    return sources;
}

} // namespace

bool isHeadlessCommand(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return false;
    const QString& first = arguments.first();
    return first == QLatin1String("--convert") || first == QLatin1String("--help") ||
           first == QLatin1String("--version");
}

int runHeadlessCommand(const QStringList& arguments, const QString& programFile)
{
    const QString& command = arguments.first();
    if (command == QLatin1String("--help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    AppInfo info;
    try {
        info = readAppInfo(programFile);
    } catch (const AppError& error) {
        printLine(stderr, QStringLiteral("tonewright: ") + error.message());
        return 1;
    }
    if (command == QLatin1String("--version")) {
        printLine(stdout, info.product + QLatin1Char(' ') + info.version);
        return 0;
    }

    Options options;
    if (const std::optional<int> ended = parseOptions(arguments, options))
        return *ended;
    // From here on SIGINT and SIGTERM stop the run cleanly instead of killing it outright.
    platform::TerminationSignals terminationSignals;
    int endSignal = 0;

    // The settings give the defaults; nothing is written to them.
    const QString programFolder = QFileInfo(programFile).absolutePath();
    const Settings settings = Settings::readOnly(
        findSettingsFolder(programFolder, platform::userConfigPath(), info.company, info.product));
    const QString typed = options.destination.value_or(settings.value(Settings::Destination));
    const QString parameters = options.parameters.value_or(
        settings.remembersAudioSettings() ? settings.value(Settings::FFmpegParameters) : QString());
    const int jobs = options.jobs.value_or(settings.parallelConversions());
    const bool allTracks = options.allTracks.value_or(settings.convertsAllAudioTracks());
    if (typed.isEmpty()) {
        printLine(stderr, QStringLiteral("tonewright: no destination folder"));
        return 1;
    }
    if (platform::hasInvalidPathCharacters(typed)) {
        printLine(stderr, QStringLiteral("tonewright: Invalid characters in path: ") + typed);
        return 1;
    }
    const QString destination = resolveDestination(typed, QDir::homePath());

    QStringList missing;
    const QStringList sources = collectSources(options.paths, missing);
    bool anyFailed = false;
    for (const QString& path : std::as_const(missing)) {
        printLine(stdout, QStringLiteral("Error (File not found)\t") + path + QLatin1Char('\t'));
        anyFailed = true;
    }
    if (sources.isEmpty())
        return anyFailed ? 1 : 0;
    QDir().mkpath(destination);

    qsizetype nextIndex = 0;
    ConversionQueue queue(
        [&]() -> std::optional<ConversionQueue::Entry> {
            if (nextIndex >= sources.size())
                return std::nullopt;
            const int id = int(nextIndex);
            return ConversionQueue::Entry{id, sources[nextIndex++]};
        },
        ConversionQueue::MakePlan([&](const ConversionQueue::Entry& entry,
                                      const AudioStreams* streams, const QSet<QString>& reserved) {
            const ConversionChoice choice{destination, options.profile, parameters, programFolder,
                                          allTracks};
            return planConversion(choice, entry.source, streams, reserved);
        }));

    // A live line on a terminal: how many are done and how far the running ones are.
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    QHash<int, double> running;
    int done = 0;
    QElapsedTimer sinceShown;
    const auto showLine = [&](bool force) {
        if (!showProgress || (!force && sinceShown.isValid() && sinceShown.elapsed() < 100))
            return;
        sinceShown.start();
        double total = done;
        for (const double fraction : std::as_const(running))
            total += qMax(0.0, fraction);
        std::fprintf(stderr, "\r\033[K%d of %lld done, %lld running, %3d %%", done,
                     static_cast<long long>(sources.size()), static_cast<long long>(running.size()),
                     int(100.0 * total / double(sources.size())));
        std::fflush(stderr);
    };
    QObject::connect(&queue, &ConversionQueue::entryStarted, [&](int id, const QString&) {
        running.insert(id, 0.0);
        showLine(true);
    });
    QObject::connect(&queue, &ConversionQueue::entryProgress,
                     [&](int id, double fraction, qint64, double) {
                         running[id] = fraction;
                         showLine(false);
                     });
    QObject::connect(&queue, &ConversionQueue::entryFinished,
                     [&](int id, const ConversionResult& result) {
                         running.remove(id);
                         ++done;
                         if (result.status != ConversionStatus::Ok)
                             anyFailed = true;
                         if (showProgress)
                             std::fputs("\r\033[K", stderr);
                         // Every track's output, when there are several.
                         QString outputs = result.output;
                         outputs.replace(QLatin1Char('\n'), QLatin1Char('\t'));
                         printLine(stdout, result.verdict + QLatin1Char('\t') + sources[id] +
                                               QLatin1Char('\t') + outputs);
                         showLine(true);
                     });
    QObject::connect(&terminationSignals, &platform::TerminationSignals::received, [&](int number) {
        if (!endSignal)
            endSignal = number;
        queue.stop();
    });
    QObject::connect(&queue, &ConversionQueue::failed, [&](const QString& message) {
        printLine(stderr, QStringLiteral("tonewright: ") + message);
        anyFailed = true;
    });
    QObject::connect(&queue, &ConversionQueue::allFinished, [&] {
        if (showProgress)
            std::fputs("\r\033[K", stderr);
        QCoreApplication::exit(0);
    });
    queue.start(jobs);
    if (queue.isRunning())
        QCoreApplication::exec();
    if (endSignal)
        return 128 + endSignal;
    return anyFailed ? 1 : 0;
}
