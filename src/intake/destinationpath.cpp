/*
 * Turns a destination text the user typed into a folder a batch can use. checkDestination trims
 * the text, refuses an empty one or one the platform path rules reject, and resolves it against
 * the home folder. It then makes the folder when it is missing and, for writing, proves it
 * writable with a probe file. Each refusal returns a CheckedDestination with only problem and
 * reason set.
 */
#include "intake/destinationpath.h"

#include "core/textutil.h"
#include "platform/pathrules.h"

#include <QDir>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace {

bool isBlankOrControl(QChar c)
{
    // Code points up to 32 cover space and the C0 controls; the category and isSpace checks add
    // DEL, the C1 controls and other Unicode blanks such as the no-break space.
    return c.unicode() <= 32 || c.category() == QChar::Other_Control || c.isSpace();
}

CheckedDestination notWritable(const QString& reason)
{
    CheckedDestination checked;
    checked.problem = CheckedDestination::Problem::NotWritable;
    checked.reason = reason;
    return checked;
}

} // namespace

QString trimDestination(const QString& typed)
{
    qsizetype begin = 0;
    qsizetype end = typed.size();
    // Example: "\n  /tmp/out \t" trims to "/tmp/out"; blanks inside the text stay.
    while (begin < end && isBlankOrControl(typed[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(typed[end - 1]))
        --end;
    return typed.mid(begin, end - begin);
}

QString resolveDestination(const QString& typed, const QString& homeFolder)
{
    if (typed.isEmpty() || QDir::isAbsolutePath(typed))
        return typed;
    if (typed == QLatin1String("~"))
        return homeFolder;
    // A bare "clips" lands under the home folder just as "~/clips" does, and cleanPath folds ".."
    // and doubled slashes, so "~/a/../b" resolves to the home folder's b.
    const QString below = typed.startsWith(QLatin1String("~/")) ? typed.mid(2) : typed;
    return QDir::cleanPath(withTrailingSlash(homeFolder) + below);
}

CheckedDestination checkDestination(const QString& typed, const QString& homeFolder,
                                    DestinationUse use)
{
    CheckedDestination checked;
    const QString trimmed = trimDestination(typed);
    if (trimmed.isEmpty()) {
        checked.problem = CheckedDestination::Problem::Empty;
        checked.reason = QStringLiteral("Unable to create directory");
        return checked;
    }
    // Checked before anything is made: no folder with a line break in its name.
    if (platform::hasInvalidPathCharacters(trimmed)) {
        checked.problem = CheckedDestination::Problem::InvalidCharacters;
        checked.reason = QStringLiteral("Invalid characters in path");
        return checked;
    }
    const QString folder = resolveDestination(trimmed, homeFolder);
    const std::filesystem::path path = std::filesystem::u8path(folder.toStdString());
    std::error_code error;
    // is_directory reports a missing path through error rather than by throwing;
    // create_directories clears or resets that same error, so only its own outcome decides.
    if (!std::filesystem::is_directory(path, error)) {
        std::filesystem::create_directories(path, error);
        if (error)
            return notWritable(QStringLiteral("Cannot create the folder %1: %2")
                                   .arg(folder, QString::fromStdString(error.message())));
    }
    // Show stops once the folder exists: nothing is written into it.
    if (use == DestinationUse::Show) {
        checked.folder = folder;
        return checked;
    }
    // Whether files can go there is only known by writing one: permissions alone do not tell
    // (read-only mounts, access lists, a full disk). The name is this process's own and the
    // file goes again when the check is over.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tonewright-probe-XXXXXX")));
    // A short write or a failed flush counts as not writable, which catches a full disk that
    // opening alone would not; QTemporaryFile removes the probe when it goes out of scope on
    // either return.
    if (!probe.open() || probe.write("probe", 5) != 5 || !probe.flush())
        return notWritable(
            QStringLiteral("Cannot write to %1: %2").arg(folder, probe.errorString()));
    checked.folder = folder;
    return checked;
}
