#include "app/headlessconversion.h"

#include "app/headlessreport.h"
#include "app/outputnamingoptions.h"
#include "core/apperror.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "core/settingsfolder.h"
#include "core/textutil.h"
#include "engine/conversionbatch.h"
#include "engine/outputname.h"
#include "engine/outputnaming.h"
#include "intake/destinationpath.h"
#include "intake/folderscan.h"
#include "intake/folderscanner.h"
#include "intake/folderwatcher.h"
#include "platform/openfilelimit.h"
#include "platform/specialfolders.h"
#include "platform/terminal.h"
#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char kHelp[] =
    "Usage: tonewright --convert [OPTION]... PATH...\n"
    "  or:  tonewright --convert --watch FOLDER [OPTION]... [PATH]...\n"
    "Extracts the sound of video files into audio files with FFmpeg, without a window.\n"
    "PATHs are files or folders; folders are searched with all their subfolders for media\n"
    "files, as \"Add Folder\" does. Relative paths start from the current folder.\n"
    "\n"
    "  --profile NAME       MP3 (the default), WMA, FLAC, WAV, AIFF, AAC, M4A, OGG, OPUS, AC3,\n"
    "                       EAC3, or ORIGINAL: the sound as it is, without re-encoding, in\n"
    "                       the container that fits its codec (--parameters do not apply)\n"
    "  --tracks first|all   the first audio track of each file (the default: AudioTracks in\n"
    "                       settings.ini, else first), or every track, one file each:\n"
    "                       \"name.mp3\", \"name (track 2).mp3\", ...\n"
    "  --loudness off|replaygain|TARGET\n"
    "                       TARGET (LUFS, -70 to -5, e.g. -16): each output measured first,\n"
    "                       then brought to the target by one linear gain, kept 1 dB below\n"
    "                       full scale in true peak; replaygain: measured and tagged, the\n"
    "                       sound untouched (default: Loudness in settings.ini, else off)\n"
    "  --split none|chapters\n"
    "                       none: one file per source; chapters: one file per chapter of each\n"
    "                       source (default: Split in settings.ini, else none)\n"
    "  --from TIME          converts each source from TIME on (default: PartStart in\n"
    "                       settings.ini, else from its start)\n"
    "  --to TIME            up to TIME (default: PartEnd in settings.ini, else to its end);\n"
    "                       TIME is h:mm:ss.fff, m:ss or seconds (1:02:03.5, 2:05, 90), with a\n"
    "                       minus in front counted back from the source's end (-0:30); an\n"
    "                       empty TIME means the start or the end\n"
    "  --name TEMPLATE      names the outputs from fields: {name} (the source's name), {title},\n"
    "                       {artist}, {album}, {date}, {track}, {language}, {chapter},\n"
    "                       {chapter_title}, {folder}, {index}, e.g. \"{artist} - {title}\"\n"
    "                       (default: OutputName in settings.ini, else the source's name)\n"
    "  --keep-folders       the outputs of a folder's files keep the tree below that folder\n"
    "  --no-keep-folders    all outputs go straight into the destination (the default:\n"
    "                       KeepFolders in settings.ini, else this)\n"
    "  --skip-existing      a source whose output is there already is skipped as converted\n"
    "  --no-skip-existing   an existing output is never overwritten: the new one is numbered\n"
    "                       (the default: ExistingOutput in settings.ini, else this)\n"
    "  --destination DIR    where the audio files go (default: the destination in\n"
    "                       settings.ini, else the current folder)\n"
    "  --jobs N             how many files convert at once (default: ParallelConversions in\n"
    "                       settings.ini, else the number of processors)\n"
    "  --parameters TEXT    extra FFmpeg arguments (default: the remembered audio settings)\n"
    "  --json               one JSON object per line on standard output instead of columns\n"
    "  --watch FOLDER       converts what FOLDER holds, then keeps running and converts every\n"
    "                       media file that appears below it once it is complete (no process\n"
    "                       has it open for writing, and it has not changed for two seconds),\n"
    "                       until SIGINT or SIGTERM\n"
    "  --help               shows this text\n"
    "  --version            shows the version\n"
    "\n"
    "One line per file goes to standard output: the verdict, the source and the output\n"
    "(every output, with several tracks), separated by tabs; a line that is not OK has the\n"
    "reason in a fourth column instead of outputs. With --loudness, a last column says what\n"
    "was measured and done, for each output. Files not started when the run was\n"
    "stopped get a \"Stopped\" line; whatever a folder search had to leave out (a folder\n"
    "that cannot be read, a name that is not UTF-8, a path too long) gets a \"Skipped\"\n"
    "line, and a source skipped by --skip-existing a \"Skipped (already converted)\" line.\n"
    "On a terminal, standard error shows how far the run is and the time left; at the end\n"
    "it says how many files converted, failed, were skipped, left out and stopped, and how\n"
    "long it took.\n"
    "Exit status: 0 when every file converted or was skipped as converted before, 1 when\n"
    "any failed or was left out, 2 for a usage error, 130 or 143 when stopped by SIGINT or\n"
    "SIGTERM, 141 when standard output was closed.\n"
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
    std::optional<LoudnessChoice> loudness;
    std::optional<SplitMode> split;
    // As typed, checked already: empty for the source's start or end.
    std::optional<QString> from;
    std::optional<QString> to;
    OutputNamingOptions naming;
    bool json = false;
    std::optional<QString> watch; // the folder as given
    QStringList paths;
    // --help or --version met among the options: the run only shows that.
    bool help = false;
    bool version = false;
};

// What each running conversion costs the process in open files: FFmpeg's output pipe and the
// process's own bookkeeping, the hidden output file, the source while its streams are read, and
// the short-lived pipes of starting a process. Generous, so that no conversion fails on it.
constexpr long kOpenFilesPerJob = 8;
// Kept free for everything else: the settings, the event loop, the libraries' own files.
constexpr long kOpenFilesSpare = 16;

// Writes a line of UTF-8 and answers whether it arrived: a reader that went away makes it fail
// (EPIPE).
bool printBytes(FILE* stream, const QByteArray& line)
{
    return platform::writeText(stream, line + '\n');
}

bool printLine(FILE* stream, const QString& text)
{
    return printBytes(stream, text.toUtf8());
}

int usageError(const QString& message)
{
    printLine(stderr, QStringLiteral("tonewright: ") + message +
                          QStringLiteral("\nTry 'tonewright --help' for more."));
    return 2;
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
        if (argument == QLatin1String("--help")) {
            options.help = true;
        } else if (argument == QLatin1String("--version")) {
            options.version = true;
        } else if (argument == QLatin1String("--profile")) {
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
        } else if (argument == QLatin1String("--loudness")) {
            if (!(given = value()))
                return usageError(QStringLiteral("--loudness needs off, replaygain or a target"));
            options.loudness = LoudnessChoice::parse(*given);
            if (!options.loudness)
                return usageError(QStringLiteral("--loudness takes off, replaygain or a target "
                                                 "from -70 to -5 LUFS, not '%1'")
                                      .arg(*given));
        } else if (argument == QLatin1String("--split")) {
            if (!(given = value()))
                return usageError(QStringLiteral("--split needs none or chapters"));
            options.split = parseSplitMode(*given);
            if (!options.split)
                return usageError(
                    QStringLiteral("--split takes none or chapters, not '%1'").arg(*given));
        } else if (argument == QLatin1String("--from") || argument == QLatin1String("--to")) {
            if (!(given = value()))
                return usageError(
                    QStringLiteral("%1 needs a time (h:mm:ss.fff, m:ss or seconds)").arg(argument));
            if (!given->trimmed().isEmpty() && !parsePartTime(*given))
                return usageError(QStringLiteral("%1 takes a time as h:mm:ss.fff, m:ss or "
                                                 "seconds, with a minus in front to count back "
                                                 "from the end, not '%2'")
                                      .arg(argument, *given));
            (argument == QLatin1String("--from") ? options.from : options.to) = *given;
        } else if (argument == QLatin1String("--name")) {
            if (!(given = value()))
                return usageError(QStringLiteral("--name needs a template, such as "
                                                 "\"{artist} - {title}\""));
            if (const std::optional<QString> unknown = unknownOutputNameField(*given)) {
                if (*unknown == QLatin1String("{"))
                    return usageError(
                        QStringLiteral("--name: a brace is left open in '%1'").arg(*given));
                return usageError(
                    QStringLiteral("--name: unknown field {%1} in '%2'; the "
                                   "fields are {%3}")
                        .arg(*unknown, *given, outputNameFields().join(QStringLiteral("}, {"))));
            }
            options.naming.outputName = *given;
        } else if (argument == QLatin1String("--keep-folders") ||
                   argument == QLatin1String("--no-keep-folders")) {
            options.naming.keepFolders = argument == QLatin1String("--keep-folders");
        } else if (argument == QLatin1String("--skip-existing") ||
                   argument == QLatin1String("--no-skip-existing")) {
            options.naming.skipExisting = argument == QLatin1String("--skip-existing");
        } else if (argument == QLatin1String("--json")) {
            options.json = true;
        } else if (argument == QLatin1String("--watch")) {
            if (!(given = value()))
                return usageError(QStringLiteral("--watch needs a folder"));
            options.watch = *given;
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
    if (options.paths.isEmpty() && !options.watch && !options.help && !options.version)
        return usageError(QStringLiteral("no file or folder to convert"));
    return std::nullopt;
}

// A destination given on the command line: a relative one starts from the current folder, as
// the paths to convert do ("~" and "~/..." still mean the home folder, as a shell has them).
QString commandLineDestination(const QString& given)
{
    const QString trimmed = trimDestination(given);
    if (trimmed.isEmpty() || trimmed == QLatin1String("~") ||
        trimmed.startsWith(QLatin1String("~/")) || !QDir::isRelativePath(trimmed))
        return given;
    return QDir::cleanPath(QDir::current().absoluteFilePath(trimmed));
}

// How many conversions may run at once without running out of open files; the warning goes to
// standard error when fewer than asked.
int jobsWithinOpenFileLimit(int wanted, bool fromOption)
{
    const long allowed = qMax(1L, (platform::openFilesLeft() - kOpenFilesSpare) / kOpenFilesPerJob);
    if (wanted <= allowed)
        return wanted;
    const QString asked =
        fromOption ? QStringLiteral("--jobs %1").arg(wanted)
                   : QStringLiteral("ParallelConversions=%1 in settings.ini").arg(wanted);
    printLine(stderr, QStringLiteral("tonewright: %1 is more than the open-file limit allows; "
                                     "using %2")
                          .arg(asked)
                          .arg(allowed));
    return int(allowed);
}

// One run of the command: the paths named, searched, converted, and every line printed; with
// --watch, then every file that appears in the watched folder, until a signal ends it.
class HeadlessRun
{
public:
    HeadlessRun(const Options& options, const ConversionBatch::Request& request,
                const QString& watchFolder)
        : m_options(options), m_request(request), m_watchFolder(watchFolder),
          m_report(options.json ? HeadlessReport::Format::Json : HeadlessReport::Format::Text,
                   request.loudness.isOn()),
          m_showProgress(platform::standardErrorIsTerminal())
    {
        m_clock.start();
        QObject::connect(&m_signals, &platform::TerminationSignals::received,
                         [this](int number) { endBySignal(number); });
        QObject::connect(&m_scanner, &FolderScanner::scanned,
                         [this](const QString&, const QStringList& files,
                                const FolderScanReport& report) { folderScanned(files, report); });
        QObject::connect(&m_watcher, &FolderWatcher::filesReady,
                         [this](const QStringList& files) { watchedFilesReady(files); });
        QObject::connect(&m_watcher, &FolderWatcher::leftOut,
                         [this](const ScanSkip& skip) { leftOut(skip); });
        QObject::connect(&m_batch, &ConversionBatch::entryStarted, [this](int row) {
            report(m_report.started(m_batch.entryAt(row).source));
            showProgress(true);
        });
        QObject::connect(&m_batch, &ConversionBatch::rowChanged,
                         [this](int row) { entryProgress(m_batch.entryAt(row)); });
        QObject::connect(&m_batch, &ConversionBatch::progressChanged,
                         [this] { showProgress(false); });
        QObject::connect(&m_batch, &ConversionBatch::entryFinished,
                         [this](int row) { entryFinished(m_batch.entryAt(row)); });
        QObject::connect(&m_batch, &ConversionBatch::batchFinished,
                         [this](const BatchOutcome& outcome) { batchFinished(outcome); });
    }

    int run()
    {
        // Files as given, folders searched, in the order named; the searches run off this
        // thread so that a signal ends them at once.
        for (const QString& path : m_options.paths) {
            // Standard output closed on an earlier line: nothing more to search.
            if (m_exitCode != 0)
                break;
            const QFileInfo info(path);
            const QString absolute = QDir::cleanPath(info.absoluteFilePath());
            if (info.isDir()) {
                m_parts.append(Part{QStringList(), absolute});
                m_scanParts.append(m_parts.size() - 1);
                m_scanner.scan(absolute);
            } else if (info.exists()) {
                m_parts.append(Part{QStringList{absolute}, QString()});
            } else {
                report(m_report.notFound(path));
                ++m_counts.failed;
            }
        }
        if (!m_watchFolder.isEmpty() && m_exitCode == 0) {
            // The destination's own tree, when it lies inside, is where the outputs appear.
            m_watcher.start(m_watchFolder, {destinationInWatch()});
            m_running = true;
        }
        if (!m_scanner.isBusy())
            convertNamed();
        // Ends when the searches found nothing to convert, or the conversions are over.
        if (m_scanner.isBusy() || m_running)
            QCoreApplication::exec();
        const int exitCode = exitStatus();
        clearProgress();
        report(m_report.summary(m_counts, m_clock.elapsed(), exitCode));
        printLine(stderr, HeadlessReport::summaryText(m_counts, m_clock.elapsed()));
        return exitCode;
    }

private:
    // The files of a path named, with the folder they were found through.
    struct Part
    {
        QStringList files;
        QString throughFolder;
    };

    int exitStatus() const
    {
        if (m_exitCode != 0)
            return m_exitCode;
        return m_counts.failed + m_counts.leftOut + m_counts.stopped > 0 || m_batchFailed ? 1 : 0;
    }

    void folderScanned(const QStringList& files, const FolderScanReport& found)
    {
        // Ended meanwhile: once the search under way has stopped, so does the event loop.
        if (m_exitCode != 0) {
            if (!m_scanner.isBusy() && !m_batch.isRunning())
                QCoreApplication::exit(0);
            return;
        }
        m_parts[m_scanParts.takeFirst()].files = files;
        for (const ScanSkip& skip : found.skipped)
            leftOut(skip);
        if (!m_scanner.isBusy()) {
            convertNamed();
            if (!m_running)
                QCoreApplication::exit(0);
        }
    }

    void leftOut(const ScanSkip& skip)
    {
        report(m_report.leftOut(skip.path, skip.text));
        ++m_counts.leftOut;
    }

    // The files of the paths named, once every search is over, as one batch.
    void convertNamed()
    {
        for (const Part& part : std::as_const(m_parts))
            add(part.files, part.throughFolder);
        m_parts.clear();
        startIdleBatch();
    }

    void convert(const QStringList& sources, const QString& throughFolder)
    {
        add(sources, throughFolder);
        startIdleBatch();
    }

    // A running batch takes them in their turn.
    void add(const QStringList& sources, const QString& throughFolder)
    {
        // A source named twice is converted twice, as asked.
        if (m_exitCode == 0 && !sources.isEmpty())
            m_batch.addSources(sources, ConversionBatch::Repeats::Keep, throughFolder);
    }

    void startIdleBatch()
    {
        if (m_exitCode != 0 || m_batch.isRunning())
            return;
        for (int row = 0; row < m_batch.count(); ++row) {
            if (m_batch.entryAt(row).state == ConversionBatch::State::Waiting) {
                startBatch();
                return;
            }
        }
    }

    void startBatch()
    {
        // Rows told already go: a watch would otherwise convert its failures again with every
        // new file, and hold every file it ever saw.
        QList<int> done;
        for (int row = 0; row < m_batch.count(); ++row) {
            if (m_batch.entryAt(row).state == ConversionBatch::State::Done)
                done << row;
        }
        m_batch.removeRows(done);
        try {
            if (m_batch.start(m_request) == ConversionBatch::Started::Yes)
                m_running = true;
        } catch (const AppError& error) {
            // The destination went away while the folders were searched, and cannot be made.
            BatchOutcome unstarted;
            unstarted.error = error.message();
            batchFinished(unstarted);
        }
    }

    // At most a few progress lines a second for each file.
    void entryProgress(const ConversionBatch::Entry& entry)
    {
        if (m_report.format() == HeadlessReport::Format::Text ||
            entry.state != ConversionBatch::State::Running || entry.fraction < 0)
            return;
        QElapsedTimer& shown = m_progressShown[entry.id];
        if (shown.isValid() && shown.elapsed() < kProgressIntervalMs)
            return;
        shown.start();
        report(m_report.progress(entry.source, entry.fraction));
    }

    // The destination as the watch's paths spell it, when it lies inside the watched folder.
    QString destinationInWatch() const
    {
        const QString watched = QFileInfo(m_watchFolder).canonicalFilePath();
        const QString destination = QFileInfo(m_request.destination).canonicalFilePath();
        if (watched.isEmpty() || !destination.startsWith(watched + QLatin1Char('/')))
            return m_request.destination;
        return m_watchFolder + destination.mid(watched.size());
    }

    // A file this run made is never a source, however the watch came to it (a link, say).
    void watchedFilesReady(const QStringList& files)
    {
        QStringList sources;
        for (const QString& file : files) {
            if (!m_madeHere.contains(QFileInfo(file).canonicalFilePath()))
                sources << file;
        }
        convert(sources, m_watchFolder);
    }

    void entryFinished(const ConversionBatch::Entry& entry)
    {
        m_progressShown.remove(entry.id);
        if (!m_watchFolder.isEmpty()) {
            for (const QString& output : entry.result.outputPaths())
                m_madeHere.insert(QFileInfo(output).canonicalFilePath());
        }
        report(m_report.finished(entry.source, entry.result));
        switch (entry.result.status) {
        case ConversionStatus::Ok:
            ++m_counts.converted;
            break;
        case ConversionStatus::Skipped:
            ++m_counts.skipped;
            break;
        case ConversionStatus::Stopped:
            ++m_counts.stopped;
            break;
        default:
            ++m_counts.failed;
            break;
        }
        showProgress(true);
    }

    void batchFinished(const BatchOutcome& outcome)
    {
        clearProgress();
        if (!outcome.error.isEmpty()) {
            printLine(stderr, QStringLiteral("tonewright: ") + outcome.error);
            m_batchFailed = true;
        }
        // What the stop kept from starting is named too, so that a script knows what is left.
        const QString reason = m_exitCode != 0 ? QStringLiteral("Not started: the run was stopped")
                                               : QStringLiteral("Not started: the run ended");
        for (int row = 0; row < m_batch.count(); ++row) {
            const ConversionBatch::Entry& entry = m_batch.entryAt(row);
            if (entry.state != ConversionBatch::State::Waiting)
                continue;
            report(m_report.notStarted(entry.source, reason));
            ++m_counts.stopped;
        }
        // A watch goes on with the files to come, unless the destination failed it.
        if (!m_watchFolder.isEmpty() && m_exitCode == 0 && !m_batchFailed) {
            startIdleBatch();
            return;
        }
        m_running = false;
        m_watcher.stop();
        QCoreApplication::exit(0);
    }

    // Ends the run: a signal (128 + its number) or a reader that went away.
    void endBySignal(int number) { end(128 + number); }

    void end(int exitCode)
    {
        if (m_exitCode == 0)
            m_exitCode = exitCode;
        m_scanner.stop();
        m_watcher.stop();
        if (m_batch.isRunning()) {
            m_batch.stop();
        } else {
            m_running = false;
            QCoreApplication::exit(0);
        }
    }

    // A line on standard output. Once its reader is gone nothing more is written there, and the
    // run stops as SIGPIPE would have stopped it, but cleanly.
    void report(const QByteArray& line)
    {
        if (m_outputClosed || line.isEmpty())
            return;
        clearProgress();
        if (printBytes(stdout, line))
            return;
        m_outputClosed = true;
        // errno here is the C library's, on every system.
        if (errno == EPIPE) {
            end(128 + 13);
        } else {
            printLine(stderr, QStringLiteral("tonewright: cannot write to standard output: ") +
                                  QString::fromLocal8Bit(std::strerror(errno)));
            end(1);
        }
    }

    // A live line on a terminal: how many are done, how far the running ones are, the time left.
    void showProgress(bool force)
    {
        if (!m_showProgress || !m_batch.isRunning() ||
            (!force && m_sinceShown.isValid() && m_sinceShown.elapsed() < 100))
            return;
        m_sinceShown.start();
        const double share = m_batch.share();
        QString left;
        // A terminal line is read at a glance: the estimate shows from the first progress on.
        if (const std::optional<qint64> ms = m_batch.msLeft(0, 0.0))
            left = QStringLiteral(", %1 left").arg(HeadlessReport::clockText(*ms));
        std::fprintf(stderr, "\r\033[K%d of %d done, %d running, %3d %%%s", m_batch.doneCount(),
                     m_batch.totalCount(), m_batch.runningCount(), int(100.0 * share),
                     left.toLocal8Bit().constData());
        std::fflush(stderr);
    }

    void clearProgress()
    {
        if (m_showProgress && m_sinceShown.isValid())
            std::fputs("\r\033[K", stderr);
    }

    static constexpr qint64 kProgressIntervalMs = 250;

    const Options& m_options;
    const ConversionBatch::Request m_request;
    const QString m_watchFolder; // empty without --watch
    const HeadlessReport m_report;
    const bool m_showProgress;
    // SIGINT and SIGTERM stop the run cleanly instead of killing it outright.
    platform::TerminationSignals m_signals;
    FolderScanner m_scanner;
    FolderWatcher m_watcher;
    ConversionBatch m_batch;

    // The sources of each path named, in order; a folder's once its search is over.
    QList<Part> m_parts;
    QList<qsizetype> m_scanParts; // the parts whose searches are still under way, in order
    bool m_running = false;       // a batch or a watch keeps the event loop going
    bool m_batchFailed = false;
    bool m_outputClosed = false;
    int m_exitCode = 0;

    HeadlessCounts m_counts;
    QHash<int, QElapsedTimer> m_progressShown; // by entry
    QSet<QString> m_madeHere;                  // a watch's outputs, canonical
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceShown;
};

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
    // A reader that goes away (| head) must not kill the run before it cleans up.
    platform::ignoreBrokenPipe();
    const QString& command = arguments.first();
    Options options;
    if (command == QLatin1String("--convert")) {
        if (const std::optional<int> ended = parseOptions(arguments, options))
            return *ended;
    }
    if (command == QLatin1String("--help") || options.help) {
        std::fputs(kHelp, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    AppInfo info;
    try {
        info = readAppInfo(programFile);
    } catch (const AppError& error) {
        printLine(stderr, QStringLiteral("tonewright: ") + error.message());
        return 1;
    }
    if (command == QLatin1String("--version") || options.version)
        return printLine(stdout, info.product + QLatin1Char(' ') + info.version) ? 0 : 1;

    // The settings give the defaults; nothing is written to them.
    const QString programFolder = QFileInfo(programFile).absolutePath();
    const Settings settings = Settings::readOnly(
        findSettingsFolder(programFolder, platform::userConfigPath(), info.company, info.product));
    // A folder on the command line starts from the current one, as every path there does; a
    // stored destination keeps the window's meaning; with neither, the outputs go here.
    const QString typed = options.destination ? commandLineDestination(*options.destination)
                                              : (settings.isStored(Settings::Destination)
                                                     ? settings.value(Settings::Destination)
                                                     : QDir::currentPath());
    const QString parameters = options.parameters.value_or(
        settings.remembersAudioSettings() ? settings.value(Settings::FFmpegParameters) : QString());
    const int jobs = options.jobs.value_or(settings.parallelConversions());
    const bool allTracks = options.allTracks.value_or(settings.convertsAllAudioTracks());
    const PartChoice part = storedPart(options.from.value_or(settings.value(Settings::PartStart)),
                                       options.to.value_or(settings.value(Settings::PartEnd)));
    // Nothing of any source lies in such a part: said once rather than failed file by file.
    if (startsAtOrAfterEnd(part))
        return usageError(
            QStringLiteral("the part from %1 to %2 ends where or before it starts "
                           "(--from and --to, or PartStart and PartEnd in "
                           "settings.ini)")
                .arg(partTimeText(part.fromUs.value_or(0)), partTimeText(part.toUs.value_or(0))));
    // Decided once, before anything runs: a folder that cannot take the files is one line.
    const CheckedDestination checked = ConversionBatch::checkDestination(typed);
    switch (checked.problem) {
    case CheckedDestination::Problem::None:
        break;
    case CheckedDestination::Problem::Empty:
        printLine(stderr, QStringLiteral("tonewright: no destination folder"));
        return 1;
    case CheckedDestination::Problem::InvalidCharacters:
        printLine(stderr, QStringLiteral("tonewright: Invalid characters in path: ") +
                              trimDestination(typed));
        return 1;
    case CheckedDestination::Problem::NotWritable:
        printLine(stderr, QStringLiteral("tonewright: ") + checked.reason);
        return 1;
    }
    ConversionBatch::Request request;
    request.destination = checked.folder;
    request.profile = options.profile;
    request.parameters = parameters;
    request.programFolder = programFolder;
    request.allTracks = allTracks;
    request.loudness = options.loudness.value_or(
        LoudnessChoice::parse(settings.value(Settings::Loudness)).value_or(LoudnessChoice()));
    request.split = options.split.value_or(
        parseSplitMode(settings.value(Settings::Split)).value_or(SplitMode::Whole));
    request.part = part;
    options.naming.applyTo(request, settings);
    // A stored template that names an unknown field would fail every file: said once instead.
    if (unknownOutputNameField(request.outputName))
        return usageError(QStringLiteral("OutputName in settings.ini, '%1', names an unknown "
                                         "field or leaves a brace open: give --name")
                              .arg(request.outputName));
    request.parallel = jobsWithinOpenFileLimit(jobs, options.jobs.has_value());
    QString watchFolder;
    if (options.watch) {
        const QFileInfo watched(*options.watch);
        if (!watched.isDir()) {
            printLine(
                stderr,
                QStringLiteral("tonewright: cannot watch %1: not a folder").arg(*options.watch));
            return 1;
        }
        watchFolder = QDir::cleanPath(watched.absoluteFilePath());
        // Outputs written into the watched folder itself would be converted again, endlessly.
        if (watched.canonicalFilePath() == QFileInfo(checked.folder).canonicalFilePath())
            return usageError(QStringLiteral("the destination cannot be the watched folder %1 "
                                             "itself: give --destination")
                                  .arg(watchFolder));
    }
    HeadlessRun run(options, request, watchFolder);
    return run.run();
}
