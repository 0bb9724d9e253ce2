/*
 * Builds the OsInfo report on Linux: the release name from the first os-release file that opens,
 * the kernel numbers and the architecture from uname. The text steps work on plain strings: values
 * are unquoted as a shell would, PRETTY_NAME wins over NAME, and the kernel release yields up to
 * three dot-separated leading numbers.
 */
#include "platform/linux/osinfo_linux.h"

#include "platform/osinfo.h"

#include <QFile>

#include <sys/utsname.h>

namespace platform {
namespace linuxos {

namespace {

// A value of an os-release line, which follows the shell's quoting: "...", '...' or bare.
QString unquoteShellValue(QStringView value)
{
    // quote holds the open quote character, null outside quotes. A backslash escapes the next
    // character outside quotes and inside double quotes, but not inside single ones; 'it'\''s'
    // gives it's. A lone backslash at the end is kept.
    QString result;
    QChar quote;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (quote.isNull()) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                quote = c;
            else if (c == QLatin1Char('\\') && i + 1 < value.size())
                result += value[++i];
            else
                result += c;
        } else if (c == quote) {
            quote = QChar();
        } else if (quote == QLatin1Char('"') && c == QLatin1Char('\\') && i + 1 < value.size()) {
            result += value[++i];
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace

QString releaseNameFromOsRelease(const QByteArray& contents)
{
    QString prettyName;
    QString name;
    const QString text = QString::fromUtf8(contents);
    // Each line is trimmed first, so indented comments and blank lines are skipped too.
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines with no '=' (-1) and lines starting with one (an empty key).
        if (equals <= 0)
            continue;
        const QStringView key = line.left(equals);
        if (key == QLatin1String("PRETTY_NAME"))
            prettyName = unquoteShellValue(line.mid(equals + 1)).trimmed();
        else if (key == QLatin1String("NAME"))
            name = unquoteShellValue(line.mid(equals + 1)).trimmed();
    }
    return prettyName.isEmpty() ? name : prettyName;
}

KernelVersion kernelVersionFromRelease(QStringView release)
{
    // Parsing stops where a number should start but no digit is, or after a number not followed by
    // a dot: "6.1.0-18-amd64" gives 6, 1, 0 and stops at '-'; "5.15" gives 5, 15, 0.
    int numbers[3] = {0, 0, 0};
    qsizetype pos = 0;
    for (int& number : numbers) {
        const qsizetype start = pos;
        while (pos < release.size() && release[pos] >= QLatin1Char('0') &&
               release[pos] <= QLatin1Char('9'))
            ++pos;
        if (pos == start)
            break;
        bool ok = false;
        // toInt fails on a run of digits too long for an int; that number becomes 0 and parsing
        // goes on.
        const int value = release.mid(start, pos - start).toInt(&ok);
        number = ok ? value : 0;
        if (pos >= release.size() || release[pos] != QLatin1Char('.'))
            break;
        ++pos;
    }
    return {numbers[0], numbers[1], numbers[2]};
}

bool isSixtyFourBitMachine(QStringView machine)
{
    // x86_64, aarch64, ppc64(le), riscv64, mips64, sparc64, loongarch64, ia64 all say so in
    // their names; s390x and alpha are the 64-bit ones that do not.
    return machine.contains(QLatin1String("64")) || machine == QLatin1String("s390x") ||
           machine == QLatin1String("alpha");
}

} // namespace linuxos

OsInfo readOsInfo()
{
    OsInfo info;
    // /etc/os-release may be missing; systems then keep the file under /usr/lib.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        info.releaseName = linuxos::releaseNameFromOsRelease(file.readAll());
        // Only the first file that opens is read, even when it yields no name; an empty name then
        // becomes "Linux".
        break;
    }
    if (info.releaseName.isEmpty())
        info.releaseName = QStringLiteral("Linux");

    struct utsname names = {};
    if (::uname(&names) == 0) {
        const QString release = QString::fromLocal8Bit(names.release);
        const linuxos::KernelVersion version = linuxos::kernelVersionFromRelease(release);
        info.majorVersion = version.major;
        info.minorVersion = version.minor;
        info.buildNumber = version.patch;
        info.is64Bit = linuxos::isSixtyFourBitMachine(QString::fromLocal8Bit(names.machine));
    } else {
        // Without uname the kernel numbers stay 0 and only this build's pointer size is left, so a
        // 32-bit build on a 64-bit system reports false.
        info.is64Bit = sizeof(void*) == 8;
    }
    return info;
}

} // namespace platform
