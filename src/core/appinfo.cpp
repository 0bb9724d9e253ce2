/*
 * Builds the AppInfo from the program file's version record: company and product names, plus its
 * formatted fixed file version.
 */
#include "core/appinfo.h"

#include "core/versionrecord.h"

AppInfo readAppInfo(const QString& programFile)
{
    const VersionRecord record = readVersionRecord(programFile);
    AppInfo info;
    info.company = record.companyName;
    info.product = record.productName;
    info.version = formatFileVersion(readFixedFileVersion(programFile));
    return info;
}
