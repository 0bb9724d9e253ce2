#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Name of the section of the program file that carries its version record.
inline constexpr const char kVersionRecordSection[] = ".twversion";

struct SectionContents
{
    QByteArray data;
    int error = 0; // system error code when the section could not be read, else 0
};

// Reads the contents of the named section from an executable file (ELF on Linux).
SectionContents readExecutableSection(const QString& file, const char* sectionName);

} // namespace platform
