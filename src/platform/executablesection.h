#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Name of the section of the program file that carries its version record (on Windows the
// record is the file's version resource, which this name stands for).
inline constexpr const char kVersionRecordSection[] = ".twversion";

struct SectionContents
{
    QByteArray data;
    int error = 0; // system error code when the section could not be read, else 0
};

// Reads the contents of the named section from an executable file: an ELF section on Linux; on
// Windows the version resource, for kVersionRecordSection only.
SectionContents readExecutableSection(const QString& file, const char* sectionName);

} // namespace platform
