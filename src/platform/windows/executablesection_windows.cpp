#include "platform/executablesection.h"
#include "platform/systemerror.h"
#include "platform/windows/widepath.h"

#include <cstring>

namespace platform {
namespace {

SectionContents failure(DWORD code)
{
    SectionContents result;
    result.error = code != 0 ? int(code) : kErrorNoData;
    return result;
}

} // namespace

SectionContents readExecutableSection(const QString& file, const char* sectionName)
{
    // The version record is the file's version resource, which the system reads for us; a
    // program file has no other section that is looked up by name here.
    if (std::strcmp(sectionName, kVersionRecordSection) != 0)
        return failure(kErrorNoData);
    const std::wstring path = windows::widePath(file);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return failure(::GetLastError());
    QByteArray data(int(size), Qt::Uninitialized);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return failure(::GetLastError());
    SectionContents result;
    result.data = std::move(data);
    return result;
}

} // namespace platform
