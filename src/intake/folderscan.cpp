#include "intake/folderscan.h"

#include "core/textutil.h"
#include "platform/folderlisting.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace {

// The common video containers, then the audio ones; a name matches at most one of them.
const char* const kMediaExtensions[] = {
    // Video
    ".mp4", ".mkv", ".avi", ".mpg", ".mpeg", ".mov", ".wmv", ".flv", ".webm", ".f4v", ".m4v",
    ".mts", ".m2ts", ".ts", ".m2t", ".vob", ".3gp", ".3g2", ".ogv", ".asf", ".divx", ".mxf", ".rm",
    ".rmvb", ".dv", ".qt",
    // Audio
    ".mp3", ".wma", ".wav", ".m4a", ".flac", ".aac", ".ogg", ".oga", ".opus", ".mka", ".ac3",
    ".eac3", ".aif", ".aiff", ".m4b", ".mp2", ".ape", ".wv", ".amr", ".dts"};

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether the text ends with the extension (small letters), folding only A-Z of the text. Called
// for every name a scan meets, so it makes no copy.
bool endsWithAsciiFolded(QStringView text, QLatin1String extension)
{
    if (text.size() < extension.size())
        return false;
    const QStringView tail = text.right(extension.size());
    for (qsizetype k = 0; k < tail.size(); ++k) {
        char16_t c = tail[k].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(extension[k].unicode()))
            return false;
    }
    return true;
}

// The case-folded code point at i; i moves past it (two units for a surrogate pair).
char32_t foldedCodePoint(QStringView text, qsizetype& i)
{
    char32_t code = text[i].unicode();
    if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        code = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
        ++i;
    }
    ++i;
    if (code < 0x80)
        return code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code;
    return QChar::toCaseFolded(code);
}

// Three bytes, most significant first: byte-wise comparison then orders by value.
void appendElement(QByteArray& key, char32_t value)
{
    key.append(char(value >> 16 & 0xFF));
    key.append(char(value >> 8 & 0xFF));
    key.append(char(value & 0xFF));
}

// A byte string whose plain byte-wise order is the natural order of the names. A character is
// its folded code point; a run of digits is the code of '0' (so numbers sort among the other
// characters where digits do), the count of its significant digits, then those digits, one byte
// each. Digits are only ever compared with digits at the same place, as two runs of the same
// length line up.
QByteArray naturalKey(QStringView name)
{
    QByteArray key;
    key.reserve(name.size() * 3);
    qsizetype i = 0;
    while (i < name.size()) {
        if (!isAsciiDigit(name[i])) {
            appendElement(key, foldedCodePoint(name, i));
            continue;
        }
        qsizetype end = i;
        while (end < name.size() && isAsciiDigit(name[end]))
            ++end;
        // Leading zeros go, one digit stays.
        while (i + 1 < end && name[i] == QLatin1Char('0'))
            ++i;
        appendElement(key, U'0');
        appendElement(key, char32_t(end - i));
        for (; i < end; ++i)
            key.append(char(name[i].unicode()));
    }
    return key;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

class Scan
{
public:
    Scan(QStringList& results, const std::function<bool()>& stopRequested)
        : m_results(results), m_stopRequested(stopRequested)
    {}

    void folder(const QString& path)
    {
        if (stopping())
            return;
        const platform::FolderListing listing = platform::listFolder(path);
        if (!listing.opened) {
            skip(listing.pathTooLong ? ScanSkip::Reason::PathTooLong
                                     : ScanSkip::Reason::FolderUnreadable,
                 path, listing.failure);
            return;
        }
        if (m_chain.contains(listing.id))
            return;
        m_chain.append(listing.id);

        // Only folders and media files take part; each name's key is made once, not per
        // comparison.
        const QString prefix = withTrailingSlash(path);
        std::vector<Sorted> entries;
        entries.reserve(size_t(listing.entries.size()));
        for (const platform::FolderEntry& entry : listing.entries) {
            if (stopping())
                return;
            if (!entry.isFolder && (!entry.isRegularFile || !isMediaFileName(entry.name)))
                continue;
            if (!entry.validUtf8)
                skip(ScanSkip::Reason::NameNotUtf8, prefix + entry.name,
                     QStringLiteral("The name is not valid UTF-8"));
            else if (!entry.isFolder && platform::isPathTooLong(prefix + entry.name))
                skip(ScanSkip::Reason::PathTooLong, prefix + entry.name,
                     QStringLiteral("The path is too long"));
            else
                entries.push_back({naturalKey(entry.name), &entry});
        }
        std::sort(entries.begin(), entries.end(), [](const Sorted& a, const Sorted& b) {
            const int order = a.key.compare(b.key);
            return order != 0 ? order < 0 : a.entry->name < b.entry->name;
        });

        for (const Sorted& sorted : entries) {
            if (stopping())
                return;
            const QString entryPath = prefix + sorted.entry->name;
            if (sorted.entry->isFolder)
                folder(entryPath);
            else
                m_results.append(entryPath);
        }

        m_chain.removeLast();
    }

    FolderScanReport report() const { return m_report; }

private:
    struct Sorted
    {
        QByteArray key;
        const platform::FolderEntry* entry;
    };

    bool stopping()
    {
        if (!m_report.stopped && m_stopRequested && m_stopRequested())
            m_report.stopped = true;
        return m_report.stopped;
    }

    void skip(ScanSkip::Reason reason, const QString& path, const QString& text)
    {
        m_report.skipped.append({reason, path, text});
    }

    QStringList& m_results;
    const std::function<bool()>& m_stopRequested;
    // The folders being scanned, from the top down: only a link back into one of them is a cycle.
    QList<platform::FolderId> m_chain;
    FolderScanReport m_report;
};

} // namespace

const QStringList& mediaExtensions()
{
    static const QStringList extensions = [] {
        QStringList list;
        for (const char* extension : kMediaExtensions)
            list << QLatin1String(extension);
        return list;
    }();
    return extensions;
}

QString mediaFileFilter()
{
    QStringList patterns;
    for (const QString& extension : mediaExtensions())
        patterns << QLatin1Char('*') + extension;
    return QStringLiteral("Supported Files|") + patterns.join(QLatin1Char(';')) +
           QStringLiteral("|All Files|*");
}

int FolderScanReport::count(ScanSkip::Reason reason) const
{
    return int(std::count_if(skipped.cbegin(), skipped.cend(),
                             [reason](const ScanSkip& skip) { return skip.reason == reason; }));
}

bool isMediaFileName(const QString& fileName)
{
    for (const char* extension : kMediaExtensions) {
        if (endsWithAsciiFolded(fileName, QLatin1String(extension)))
            return true;
    }
    return false;
}

bool isMediaExtension(const QString& extension)
{
    for (const char* known : kMediaExtensions) {
        const QLatin1String wanted(known);
        if (extension.size() == wanted.size() && endsWithAsciiFolded(extension, wanted))
            return true;
    }
    return false;
}

int compareNamesNaturally(QStringView a, QStringView b)
{
    const int order = naturalKey(a).compare(naturalKey(b));
    return order != 0 ? sign(order) : sign(a.compare(b, Qt::CaseSensitive));
}

FolderScanReport scanFolder(const QString& folder, QStringList& results,
                            const std::function<bool()>& stopRequested)
{
    // An empty name would mean the working folder to the system, which nobody asked for.
    if (folder.isEmpty())
        return {};
    Scan scan(results, stopRequested);
    scan.folder(folder);
    return scan.report();
}
