/*
 * Holds an INI file in memory as an ordered list of sections, each an ordered list of key entries.
 * load decodes the bytes and hands the text to parse, readString and writeString find sections and
 * keys without regard to case, and each writeString ends in flush, which rewrites the whole file
 * from serialize. Blank lines, comment lines and lines before the first section are not kept, so
 * the first write leaves them out of the file.
 */
#include "inifile.h"

#include "apperror.h"
#include "textutil.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

bool isBlank(QChar c)
{
    // Space and every control character up to code 32 count as blanks; nothing else does.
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

} // namespace

IniFile IniFile::load(const QString& fileName)
{
    IniFile ini(fileName);
    QFile file(fileName);
    // A missing file is not an error: the settings start empty and the file is made on the first
    // write.
    if (!file.exists())
        return ini;
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2")
                           .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(file.errorString());

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // Any byte sequence that is not valid UTF-8 rejects the whole file rather than loading part of
    // it.
    if (decoder.hasError())
        throw AppError(
            QStringLiteral("\"%1\" is not UTF-8 text").arg(QDir::toNativeSeparators(fileName)));
    ini.parse(text);
    return ini;
}

void IniFile::parse(const QString& text)
{
    m_sections.clear();
    Section* current = nullptr;
    qsizetype pos = 0;
    // The loop also runs when pos equals the size, so text without a final line break still gets
    // its last line; text ending in a break yields one more empty line, which is skipped.
    while (pos <= text.size()) {
        // Lines end at CR LF, LF or CR alone.
        qsizetype end = pos;
        while (end < text.size() && text[end] != QLatin1Char('\r') &&
               text[end] != QLatin1Char('\n'))
            ++end;
        const QString line = TrimControls(QStringView(text).mid(pos, end - pos));
        // A CR directly followed by LF is taken as one break, so CR LF does not produce an extra
        // empty line.
        if (end < text.size() && text[end] == QLatin1Char('\r') && end + 1 < text.size() &&
            text[end + 1] == QLatin1Char('\n'))
            ++end;
        pos = end + 1;

        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = TrimControls(QStringView(line).mid(1, line.size() - 2));
            // A section header that repeats an earlier name, in any case, merges into the earlier
            // section, and its keys are appended there.
            current = findSection(name);
            if (!current) {
                m_sections.append({name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        // Keys before the first section header have no section and are dropped.
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        Entry entry;
        // A line with no '=' is kept as a key without a value: readString treats it as absent, and
        // serialize writes it back without '='.
        if (eq < 0) {
            entry.key = line;
        } else {
            // Only blanks next to the first '=' are removed: for "a = b=c" the key is "a" and the
            // value is "b=c".
            entry.key = stripTrailingBlanks(QStringView(line).left(eq));
            entry.value = stripLeadingBlanks(QStringView(line).mid(eq + 1));
            entry.hasValue = true;
        }
        current->entries.append(entry);
    }
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    for (Section& s : m_sections) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    return const_cast<IniFile*>(this)->findSection(name);
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    if (const Section* s = findSection(section)) {
        for (const Entry& e : s->entries) {
            // When the file holds the key twice, the first entry wins.
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.hasValue ? e.value : defaultValue;
        }
    }
    return defaultValue;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    Section* s = findSection(section);
    if (!s) {
        m_sections.append({section, {}});
        s = &m_sections.last();
    }
    // Only the first matching entry is replaced, and its key takes the spelling given to this
    // call.
    auto it = std::find_if(s->entries.begin(), s->entries.end(), [&](const Entry& e) {
        return e.key.compare(key, Qt::CaseInsensitive) == 0;
    });
    if (it == s->entries.end())
        s->entries.append({key, value, true});
    else
        *it = {key, value, true};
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
    // Each section is written as its header, one line per entry and a blank line, all with CR LF
    // breaks, and the three bytes go before the text on every write.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void IniFile::flush() const
{
    // Written beside the file and renamed over it, so a crash never leaves half a file.
    QSaveFile file(m_fileName);
    const QByteArray bytes = serialize();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2")
                           .arg(QDir::toNativeSeparators(m_fileName), file.errorString()));
}
