/*
 * Parses and builds records in the Windows version-resource layout, and reads a program file's
 * version strings and fixed file version. VersionBlockParser turns the bytes into a VersionBlock
 * tree, which query and queryText walk by backslash-separated keys. RecordWriter writes the same
 * layout from a VersionRecordContents, patching each block's length once its contents are in.
 * readVersionRecord and readFixedFileVersion both get the tree through readRecord, then read
 * either the root's fixed information or the strings under the first translation's table.
 */
#include "core/versionrecord.h"

#include "core/apperror.h"
#include "platform/executablesection.h"
#include "platform/systemerror.h"

#include <QtEndian>

namespace {

constexpr quint32 kFixedInfoSignature = 0xFEEF04BD;
// Thirteen 32-bit words, the count buildVersionRecord writes as the root's value;
// readFixedFileVersion rejects a shorter root value.
constexpr int kFixedInfoSize = 13 * 4;

int alignedTo4(int n)
{
    // Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
    return (n + 3) & ~3;
}

quint16 word(const QByteArray& b, int at)
{
    // No bounds check here; every caller first makes sure that at + 2 fits.
    return qFromLittleEndian<quint16>(b.constData() + at);
}

} // namespace

// Walks the layout: every block is wLength, wValueLength, wType, a zero-terminated UTF-16 key,
// padding to 32 bits, the value, padding to 32 bits, then children up to wLength.
struct VersionBlockParser
{
    // Parses the block at start, which must end by limit (the parent's end or the record's size);
    // a block, key, value or child that overruns makes the whole parse give nothing.
    static std::optional<VersionBlock> parseAt(const QByteArray& b, int start, int limit)
    {
        if (start + 6 > limit)
            return std::nullopt;
        const int length = word(b, start);
        const int valueLength = word(b, start + 2);
        const int type = word(b, start + 4);
        const int end = start + length;
        // A length below the six header bytes is rejected; this also makes the child loop below
        // advance by at least 8 bytes, so a zero length cannot loop forever.
        if (length < 6 || end > limit)
            return std::nullopt;

        VersionBlock block;
        int at = start + 6;
        QString key;
        for (;;) {
            if (at + 2 > end)
                return std::nullopt;
            const quint16 ch = word(b, at);
            at += 2;
            if (ch == 0)
                break;
            key.append(QChar(ch));
        }
        block.m_key = key;
        block.m_text = type == 1;
        at = start + alignedTo4(at - start);

        // Text values count their length in UTF-16 units, binary ones in bytes.
        const int valueBytes = block.m_text ? valueLength * 2 : valueLength;
        // A text value with valueLength 4, such as "1.0" with its terminator as the writer stores
        // it, takes 8 bytes.
        if (valueBytes > 0) {
            if (at + valueBytes > end)
                return std::nullopt;
            block.m_value = b.mid(at, valueBytes);
            at += valueBytes;
        }
        at = start + alignedTo4(at - start);

        // Children fill the rest of the block; each is parsed against this block's end, and the
        // next starts after its length rounded up to 4.
        while (at < end) {
            auto child = parseAt(b, at, end);
            if (!child)
                return std::nullopt;
            const int childLength = word(b, at);
            block.m_children.append(std::move(*child));
            at = at + alignedTo4(childLength);
        }
        return block;
    }
};

std::optional<VersionBlock> VersionBlock::parse(const QByteArray& record)
{
    return VersionBlockParser::parseAt(record, 0, int(record.size()));
}

std::optional<QByteArray> VersionBlock::query(const QString& path) const
{
    // Descends one key per part, taking the first child whose key matches; SkipEmptyParts turns
    // "\" into no parts, so it returns the root's own value. A matched block without a value gives
    // an empty array, not nothing.
    const VersionBlock* block = this;
    const auto parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const VersionBlock* next = nullptr;
        for (const VersionBlock& child : block->m_children) {
            if (child.m_key.compare(part, Qt::CaseInsensitive) == 0) {
                next = &child;
                break;
            }
        }
        if (!next)
            return std::nullopt;
        block = next;
    }
    return block->m_value;
}

std::optional<QString> VersionBlock::queryText(const QString& path) const
{
    const auto value = query(path);
    if (!value)
        return std::nullopt;
    QString text;
    // Stops at the first zero unit or at the value's end; an odd last byte is dropped.
    for (int at = 0; at + 1 < value->size(); at += 2) {
        const quint16 ch = word(*value, at);
        if (ch == 0)
            break;
        text.append(QChar(ch));
    }
    return text;
}

namespace {

class RecordWriter
{
public:
    // Appends one block and returns its start so that its length can be patched later.
    int begin(const QString& key, int valueLength, int type)
    {
        const int start = int(m_out.size());
        // Length placeholder, patched by end once the block's value and children are written.
        putWord(0);
        putWord(quint16(valueLength));
        putWord(quint16(type));
        putText(key);
        pad();
        return start;
    }
    void end(int start)
    {
        // The length runs from the block's start to here, before the trailing padding, which pad
        // then adds so that the next block starts at a multiple of 4.
        qToLittleEndian<quint16>(quint16(m_out.size() - start), m_out.data() + start);
        pad();
    }
    void putWord(quint16 w)
    {
        char b[2];
        qToLittleEndian(w, b);
        m_out.append(b, 2);
    }
    void putDword(quint32 d)
    {
        putWord(quint16(d & 0xFFFF));
        putWord(quint16(d >> 16));
    }
    void putText(const QString& text)
    {
        for (QChar ch : text)
            putWord(ch.unicode());
        putWord(0);
    }
    void pad()
    {
        while (m_out.size() % 4 != 0)
            m_out.append('\0');
    }
    QByteArray result() const { return m_out; }

private:
    QByteArray m_out;
};

} // namespace

QByteArray buildVersionRecord(const VersionRecordContents& c)
{
    RecordWriter w;
    // The root's value is the fixed information: the 13 words below fill exactly kFixedInfoSize
    // bytes.
    const int root = w.begin(QStringLiteral("VS_VERSION_INFO"), kFixedInfoSize, 0);
    w.putDword(kFixedInfoSignature);
    w.putDword(0x00010000); // structure version 1.0
    // Two parts per word, major first: {1, 2, 3, 4} gives 0x00010002 and then 0x00030004.
    w.putDword(quint32(c.fileVersion[0]) << 16 | c.fileVersion[1]);
    w.putDword(quint32(c.fileVersion[2]) << 16 | c.fileVersion[3]);
    w.putDword(quint32(c.productVersion[0]) << 16 | c.productVersion[1]);
    w.putDword(quint32(c.productVersion[2]) << 16 | c.productVersion[3]);
    w.putDword(0x3F); // flags mask
    w.putDword(0);    // flags
    w.putDword(0x4);  // 32-bit Windows-style OS value; nothing reads it here
    w.putDword(0x1);  // application
    w.putDword(0);    // subtype
    w.putDword(0);    // date, high
    w.putDword(0);    // date, low
    w.pad();

    if (!c.stringTables.isEmpty()) {
        const int info = w.begin(QStringLiteral("StringFileInfo"), 0, 1);
        for (const auto& table : c.stringTables) {
            const int t = w.begin(table.key, 0, 1);
            for (const auto& [key, value] : table.strings) {
                // Text lengths count UTF-16 units including the terminator, as the parser expects:
                // "1.0" gives 4.
                const int s = w.begin(key, int(value.size()) + 1, 1);
                w.putText(value);
                w.end(s);
            }
            w.end(t);
        }
        w.end(info);
    }
    if (!c.translations.isEmpty()) {
        const int info = w.begin(QStringLiteral("VarFileInfo"), 0, 1);
        // Translation is binary (type 0), so its length is in bytes: four for each language and
        // code page pair.
        const int var = w.begin(QStringLiteral("Translation"), int(c.translations.size()) * 4, 0);
        for (const auto& [language, codePage] : c.translations) {
            w.putWord(language);
            w.putWord(codePage);
        }
        w.end(var);
        w.end(info);
    }
    w.end(root);
    return w.result();
}

namespace {

std::optional<VersionBlock> readRecord(const QString& path, int* error)
{
    const auto section = platform::readExecutableSection(path, platform::kVersionRecordSection);
    // A section error is passed on as it is; bytes that do not parse become kErrorBadData.
    if (section.error != 0) {
        *error = section.error;
        return std::nullopt;
    }
    auto record = VersionBlock::parse(section.data);
    if (!record)
        *error = platform::kErrorBadData;
    return record;
}

[[noreturn]] void raiseSystemError(int code)
{
    throw SystemError(code, platform::systemErrorMessage(code));
}

} // namespace

VersionRecord readVersionRecord(const QString& path)
{
    int error = 0;
    const auto record = readRecord(path, &error);
    if (!record)
        raiseSystemError(error);

    // The first pair in Translation names the string table: language 0x0409 with code page 0x04E4
    // gives the key "040904E4".
    const auto translation = record->query(QStringLiteral("\\VarFileInfo\\Translation\\"));
    if (!translation || translation->size() < 4)
        raiseSystemError(platform::kErrorNoData);
    const QString block = QStringLiteral("%1%2")
                              .arg(word(*translation, 0), 4, 16, QLatin1Char('0'))
                              .arg(word(*translation, 2), 4, 16, QLatin1Char('0'))
                              .toUpper();

    VersionRecord data;
    const std::pair<const char*, QString*> fields[] = {
        {"CompanyName", &data.companyName},           {"FileDescription", &data.fileDescription},
        {"FileVersion", &data.fileVersion},           {"InternalName", &data.internalName},
        {"LegalCopyright", &data.legalCopyright},     {"LegalTrademarks", &data.legalTrademarks},
        {"OriginalFileName", &data.originalFileName}, {"ProductName", &data.productName},
        {"ProductVersion", &data.productVersion},     {"Comments", &data.comments},
        {"PrivateBuild", &data.privateBuild},         {"SpecialBuild", &data.specialBuild},
    };
    for (const auto& [name, field] : fields) {
        const QString query =
            QStringLiteral("\\StringFileInfo\\") + block + QLatin1Char('\\') + QLatin1String(name);
        // A name the table lacks leaves its field empty rather than failing the read.
        if (const auto text = record->queryText(query))
            *field = *text;
    }
    return data;
}

quint32 readFixedFileVersion(const QString& path)
{
    int error = 0;
    const auto record = readRecord(path, &error);
    if (!record)
        return 0xFFFFFFFF;
    // The root's value must be long enough and start with the signature; the high half of the file
    // version is its third word, at offset 8.
    const auto fixed = record->query(QStringLiteral("\\"));
    if (!fixed || fixed->size() < kFixedInfoSize ||
        qFromLittleEndian<quint32>(fixed->constData()) != kFixedInfoSignature)
        return 0xFFFFFFFF;
    return qFromLittleEndian<quint32>(fixed->constData() + 8);
}

QString formatFileVersion(quint32 versionMS)
{
    // The high half is the major part: 0x00010002 gives "1.2", and all ones gives "65535.65535".
    return QStringLiteral("%1.%2").arg(versionMS >> 16).arg(versionMS & 0xFFFF);
}
