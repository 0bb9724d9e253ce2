/*
 * Finds a named section in an ELF file by mapping the whole file, checking its identity bytes and
 * class, then walking the section header table in the file's own byte order and matching each
 * header's name in the section-name string table. Every offset passes has() before read() touches
 * it; a malformed structure gives ENOEXEC, an absent section ENODATA.
 */
#include "platform/executablesection.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <elf.h>

namespace platform {
namespace {

// Reads little- or big-endian integers out of raw ELF structures of either class.
class ElfReader
{
public:
    ElfReader(const QByteArray& bytes, bool bigEndian) : m_bytes(bytes), m_big(bigEndian) {}

    bool has(quint64 offset, quint64 size) const
    {
        // Offset is checked first, so size is compared with what remains and offset + size is
        // never formed to overflow.
        return offset <= quint64(m_bytes.size()) && size <= quint64(m_bytes.size()) - offset;
    }

    quint64 read(quint64 offset, int size) const
    {
        quint64 value = 0;
        for (int i = 0; i < size; ++i) {
            // Builds the value most significant byte first; for little-endian the loop walks from
            // the last byte down, so bytes 34 12 with size 2 give 0x1234.
            const quint64 byte = quint8(m_bytes[int(offset) + (m_big ? i : size - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    // Only a reference: the reader must not outlive the array it reads.
    const QByteArray& m_bytes;
    bool m_big;
};

struct SectionHeader
{
    quint32 name = 0;
    quint32 type = 0;
    quint64 offset = 0;
    quint64 size = 0;
};

SectionContents failure(int code)
{
    SectionContents result;
    result.error = code;
    return result;
}

} // namespace

SectionContents readExecutableSection(const QString& file, const char* sectionName)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        const int code = errno;
        return failure(code != 0 ? code : ENOENT);
    }
    // The whole file is mapped rather than read so that large programs cost nothing extra.
    const qint64 fileSize = f.size();
    uchar* mapped = fileSize > 0 ? f.map(0, fileSize) : nullptr;
    // An empty file has nothing to map and is reported as not an executable.
    if (!mapped)
        return failure(fileSize > 0 ? EIO : ENOEXEC);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped),
                                                     int(qMin<qint64>(fileSize, INT_MAX)));

    if (bytes.size() < EI_NIDENT || std::memcmp(bytes.constData(), ELFMAG, SELFMAG) != 0)
        return failure(ENOEXEC);
    const bool is64 = bytes[EI_CLASS] == ELFCLASS64;
    if (!is64 && bytes[EI_CLASS] != ELFCLASS32)
        return failure(ENOEXEC);
    const ElfReader r(bytes, bytes[EI_DATA] == ELFDATA2MSB);

    const quint64 headerSize = is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (!r.has(0, headerSize))
        return failure(ENOEXEC);
    const quint64 shoff = is64 ? r.read(0x28, 8) : r.read(0x20, 4);
    const quint64 shentsize = r.read(is64 ? 0x3A : 0x2E, 2);
    quint64 shnum = r.read(is64 ? 0x3C : 0x30, 2);
    quint64 shstrndx = r.read(is64 ? 0x3E : 0x32, 2);

    const auto sectionAt = [&](quint64 index, SectionHeader& out) {
        const quint64 at = shoff + index * shentsize;
        // An entry smaller than a section header of its class is refused, so the field reads below
        // stay inside it.
        if (shentsize < (is64 ? 0x28u : 0x18u) || !r.has(at, shentsize))
            return false;
        out.name = quint32(r.read(at, 4));
        out.type = quint32(r.read(at + 4, 4));
        out.offset = is64 ? r.read(at + 0x18, 8) : r.read(at + 0x10, 4);
        out.size = is64 ? r.read(at + 0x20, 8) : r.read(at + 0x14, 4);
        return true;
    };

    // No section header table means no named section can exist.
    if (shoff == 0)
        return failure(ENODATA);
    SectionHeader first;
    if (!sectionAt(0, first))
        return failure(ENOEXEC);
    // Files with very many sections keep the real counts in the first section header.
    if (shnum == 0)
        shnum = first.size;
    // The string table's index did not fit the header and sits in the first section header's link
    // field, at 0x28 in 64-bit files and 0x18 in 32-bit ones.
    if (shstrndx == SHN_XINDEX) {
        const quint64 at = shoff + (is64 ? 0x28 : 0x18);
        shstrndx = r.has(at, 4) ? r.read(at, 4) : 0;
    }

    SectionHeader names;
    if (shstrndx >= shnum || !sectionAt(shstrndx, names) || !r.has(names.offset, names.size))
        return failure(ENOEXEC);

    const QByteArray wanted(sectionName);
    // Index 0 is the reserved null section, so the search starts at 1.
    for (quint64 i = 1; i < shnum; ++i) {
        SectionHeader section;
        if (!sectionAt(i, section))
            return failure(ENOEXEC);
        if (section.name >= names.size)
            continue;
        const char* name = bytes.constData() + names.offset + section.name;
        const quint64 room = names.size - section.name;
        // The name must end inside the table and have exactly the wanted length, so a longer name
        // sharing the prefix does not match.
        if (qstrnlen(name, uint(qMin<quint64>(room, UINT_MAX))) != uint(wanted.size()) ||
            std::memcmp(name, wanted.constData(), size_t(wanted.size())) != 0)
            continue;
        // A NOBITS section has no bytes in the file to copy.
        if (section.type == SHT_NOBITS || !r.has(section.offset, section.size))
            return failure(ENOEXEC);
        SectionContents result;
        // Copied out, since bytes only points into the mapping, which goes when the file closes.
        result.data = QByteArray(bytes.constData() + section.offset, int(section.size));
        return result;
    }
    return failure(ENODATA);
}

} // namespace platform
