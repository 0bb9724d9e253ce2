#include "core/inifile.h"

#include "core/apperror.h"
#include "core/textutil.h"
#include "platform/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

QString stripTrailingBlanks(QStringView s)
{
    qsizetype end = s.size();
    while (end > 0 && isBlank(s[end - 1]))
        --end;
    return s.left(end).toString();
}

QString stripLeadingBlanks(QStringView s)
{
    qsizetype begin = 0;
    while (begin < s.size() && isBlank(s[begin]))
        ++begin;
    return s.mid(begin).toString();
}

// Names are looked up in this form: two names fold alike exactly when they compare equal with
// Qt::CaseInsensitive.
QString foldedName(const QString& name)
{
    return name.toCaseFolded();
}

// Adds the value unless the key is there already; returns the key's value and whether it was
// added.
template <typename Key>
std::pair<qsizetype, bool> tryInsert(QHash<Key, qsizetype>& hash, const Key& key, qsizetype value)
{
    const auto found = hash.constFind(key);
    if (found != hash.constEnd())
        return {*found, false};
    hash.insert(key, value);
    return {value, true};
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

QString notRegularText(const QString& fileName)
{
    return QStringLiteral("\"%1\" is not a regular file").arg(QDir::toNativeSeparators(fileName));
}

QString tooLargeText(const QString& fileName)
{
    return QStringLiteral("\"%1\" is larger than a settings file can be")
        .arg(QDir::toNativeSeparators(fileName));
}

[[noreturn]] void raiseCannotOpen(const QString& fileName, const QString& reason)
{
    throw AppError(QStringLiteral("Cannot open file \"%1\". %2")
                       .arg(QDir::toNativeSeparators(fileName), reason));
}

// Opens a file already seen to be regular. Should a FIFO or a device have taken its place
// since, the open does not wait for it.
void openRegularFile(QFile& file)
{
    QString reason;
    switch (platform::openRegularFileForReading(file, &reason)) {
    case platform::OpenResult::Opened:
        return;
    case platform::OpenResult::NotRegular:
        throw AppError(notRegularText(file.fileName()));
    case platform::OpenResult::Failed:
        raiseCannotOpen(file.fileName(), reason);
    }
}

// At most limit bytes, however much the file holds or grows meanwhile.
QByteArray readAtMost(QFile& file, qint64 limit)
{
    QByteArray bytes(limit, Qt::Uninitialized);
    qint64 total = 0;
    while (total < limit) {
        const qint64 got = file.read(bytes.data() + total, limit - total);
        if (got < 0)
            throw AppError(file.errorString());
        if (got == 0)
            break;
        total += got;
    }
    bytes.truncate(total);
    return bytes;
}

} // namespace

IniFile IniFile::load(const QString& fileName)
{
    IniFile ini(fileName);
    // Links are followed: a link to a settings file is one.
    const QFileInfo info(fileName);
    if (!info.exists())
        return ini;
    // Before opening: a FIFO would block the open, and a device may never end.
    if (!info.isFile())
        throw AppError(notRegularText(fileName));
    if (info.size() > kMaxFileSize)
        throw AppError(tooLargeText(fileName));

    QFile file(fileName);
    openRegularFile(file);
    // One byte more than allowed tells a file that has grown since from one at the limit.
    const QByteArray bytes = readAtMost(file, kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize)
        throw AppError(tooLargeText(fileName));

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw AppError(
            QStringLiteral("\"%1\" is not UTF-8 text").arg(QDir::toNativeSeparators(fileName)));
    ini.parse(text);
    return ini;
}

void IniFile::parse(const QString& text)
{
    m_sections.clear();
    m_sectionIndex.clear();
    m_entryIndex.clear();
    qsizetype current = -1;
    qsizetype pos = 0;
    while (pos <= text.size()) {
        // Lines end at CR LF, LF or CR alone.
        qsizetype end = pos;
        while (end < text.size() && text[end] != QLatin1Char('\r') &&
               text[end] != QLatin1Char('\n'))
            ++end;
        const QString line = trimControls(QStringView(text).mid(pos, end - pos));
        if (end < text.size() && text[end] == QLatin1Char('\r') && end + 1 < text.size() &&
            text[end + 1] == QLatin1Char('\n'))
            ++end;
        pos = end + 1;

        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = sectionFor(trimControls(QStringView(line).mid(1, line.size() - 2)));
            continue;
        }
        if (current < 0)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        Entry entry;
        if (eq < 0) {
            entry.key = line;
        } else {
            entry.key = stripTrailingBlanks(QStringView(line).left(eq));
            entry.value = stripLeadingBlanks(QStringView(line).mid(eq + 1));
            entry.hasValue = true;
        }
        addEntry(current, entry);
    }
}

qsizetype IniFile::sectionFor(const QString& name)
{
    const auto [found, added] = tryInsert(m_sectionIndex, foldedName(name), m_sections.size());
    if (added)
        m_sections.append({name, {}});
    return found;
}

void IniFile::addEntry(qsizetype section, const Entry& entry)
{
    QList<Entry>& entries = m_sections[section].entries;
    // A key named twice is found at its first line; both lines are written back.
    tryInsert(m_entryIndex, KeyName(section, foldedName(entry.key)), entries.size());
    entries.append(entry);
}

qsizetype IniFile::findEntry(qsizetype section, const QString& key) const
{
    return m_entryIndex.value(KeyName(section, foldedName(key)), -1);
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    const qsizetype s = m_sectionIndex.value(foldedName(section), -1);
    const qsizetype e = s < 0 ? -1 : findEntry(s, key);
    if (e < 0)
        return defaultValue;
    const Entry& entry = m_sections[s].entries[e];
    return entry.hasValue ? entry.value : defaultValue;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    // A line break would end the line early and let the rest read as further keys.
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        raiseCannotCreate(QStringLiteral("A setting cannot hold a line break"));

    const qsizetype s = sectionFor(section);
    const qsizetype e = findEntry(s, key);
    if (e < 0)
        addEntry(s, {key, value, true});
    else
        m_sections[s].entries[e] = {key, value, true};
    flush();
}

QByteArray IniFile::serialize() const
{
    QString text;
    for (const Section& s : m_sections) {
        text += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const Entry& e : s.entries) {
            text += e.key;
            if (e.hasValue)
                text += QLatin1Char('=') + e.value;
            text += QLatin1String("\r\n");
        }
        text += QLatin1String("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void IniFile::flush() const
{
    // Renaming over a FIFO or a device would take it away from whatever made it. A link to a
    // regular file is fine: the file it points to is the one rewritten.
    const QFileInfo existing(m_fileName);
    if (existing.exists() && !existing.isFile())
        raiseCannotCreate(QStringLiteral("Not a regular file"));

    // Written beside the file and renamed over it, so a crash never leaves half a file.
    QSaveFile file(m_fileName);
    const QByteArray bytes = serialize();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        raiseCannotCreate(file.errorString());
}

void IniFile::raiseCannotCreate(const QString& reason) const
{
    throw AppError(QStringLiteral("Cannot create file \"%1\". %2")
                       .arg(QDir::toNativeSeparators(m_fileName), reason));
}
