// The version record the program reads from its own file at start, should that file be damaged
// or replaced: the bytes as a record of their own, and as a whole file whose ELF section may hold
// one.

#include "core/apperror.h"
#include "core/appinfo.h"
#include "core/versionrecord.h"
#include "fuzzsupport.h"

#include <cstdint>

namespace {

const char* const kStringPaths[] = {
    "\\StringFileInfo\\040904E4\\CompanyName",
    "\\StringFileInfo\\040904E4\\FileVersion",
    "\\\\stringfileinfo\\\\040904e4\\\\productname\\\\",
};

void queryRecord(const QByteArray& bytes)
{
    const auto record = VersionBlock::parse(bytes);
    if (!record)
        return;
    const auto root = record->query(QStringLiteral("\\"));
    FUZZ_CHECK(root.has_value() && root->size() <= bytes.size());
    const auto translation = record->query(QStringLiteral("\\VarFileInfo\\Translation"));
    FUZZ_CHECK(!translation || translation->size() <= bytes.size());
    for (const char* path : kStringPaths) {
        const auto text = record->queryText(QLatin1String(path));
        FUZZ_CHECK(!text || text->size() * 2 <= bytes.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    queryRecord(bytes);

    const QString file = writeScratchFile(QStringLiteral("program"), bytes);
    // Documented to raise nothing.
    FUZZ_CHECK(formatFileVersion(readFixedFileVersion(file)).contains(QLatin1Char('.')));
    try {
        readAppInfo(file);
    } catch (const SystemError&) {
        // A file without a readable record; anything else thrown is a fault.
    }
    return 0;
}
