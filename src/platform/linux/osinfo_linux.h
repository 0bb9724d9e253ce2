#pragma once

#include <QByteArray>
#include <QString>

// The text-reading steps of readOsInfo on Linux, apart so that they can be tried on given text.
namespace platform::linuxos {

// PRETTY_NAME of an os-release file, else its NAME; empty when it has neither.
QString releaseNameFromOsRelease(const QByteArray& contents);

struct KernelVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// The leading numbers of a kernel release such as "6.1.0-18-amd64"; missing ones are 0.
KernelVersion kernelVersionFromRelease(QStringView release);

// Whether a machine name from uname ("x86_64", "i686", "s390x", ...) is a 64-bit architecture.
bool isSixtyFourBitMachine(QStringView machine);

} // namespace platform::linuxos
