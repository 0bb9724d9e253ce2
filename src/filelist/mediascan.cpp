#include "mediascan.h"

#include "textutil.h"

#include <QDirIterator>
#include <QFileInfo>

namespace {

// Tried in this order; a name matches at most one of them anyway.
const char* const kMediaExtensions[] = {".mp4", ".mkv", ".avi", ".mpg", ".mpeg",
                                        ".mov", ".wmv", ".flv", ".mp3", ".webm",
                                        ".wma", ".wav", ".m4a", ".f4v", ".flac"};

// chain: canonical paths of the folders being scanned, from the top down.
void scanInto(const QString& folder, QStringList& results, QStringList& chain)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || chain.contains(canonical))
        return;
    chain.append(canonical);

    const QString prefix = WithTrailingSlash(folder);
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        // The iterator's own path would be cleaned up; the list shows the folder as it was given.
        if (entries.fileInfo().isDir())
            scanInto(prefix + name, results, chain);
        else if (IsSupportedMediaName(name))
            results.append(prefix + name);
    }

    chain.removeLast();
}

} // namespace

bool IsSupportedMediaName(const QString& fileName)
{
    const QString lowered = AsciiLowerCase(fileName);
    for (const char* extension : kMediaExtensions) {
        if (lowered.endsWith(QLatin1String(extension)))
            return true;
    }
    return false;
}

bool IsSupportedMediaExtension(const QString& extension)
{
    const QString lowered = AsciiLowerCase(extension);
    for (const char* known : kMediaExtensions) {
        if (lowered == QLatin1String(known))
            return true;
    }
    return false;
}

void ScanFolder(const QString& folder, QStringList& results)
{
    // An empty name would mean the working folder to the iterator, which nobody asked for.
    if (folder.isEmpty())
        return;
    QStringList chain;
    scanInto(folder, results, chain);
}
