#pragma once

#include "testfiles.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h first.
#include <tlhelp32.h>
#include <winternl.h>
#else
#include <csignal>
#endif

// The processes a test looks at from outside: which run with a given argument, and how to kill
// one; and the files this process holds open.
namespace testprocesses {

#ifdef Q_OS_WIN
namespace detail {

// Another process's command line, read from its memory: Wine answers no simpler question.
inline QString commandLineOf(DWORD pid)
{
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process)
        return QString();
    QString text;
    // Found at run time, so that no test has to link ntdll.
    using Query = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic = {};
    PEB peb = {};
    RTL_USER_PROCESS_PARAMETERS parameters = {};
    if (query && query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) == 0 &&
        ::ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) &&
        ::ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters,
                            nullptr)) {
        std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
        if (::ReadProcessMemory(process, parameters.CommandLine.Buffer, line.data(),
                                parameters.CommandLine.Length, nullptr))
            text = QString::fromStdWString(line);
    }
    ::CloseHandle(process);
    return text;
}

} // namespace detail
#endif

namespace detail {

inline bool holdsAll(const QString& commandLine, const QStringList& texts)
{
    return std::all_of(texts.cbegin(), texts.cend(),
                       [&](const QString& text) { return commandLine.contains(text); });
}

} // namespace detail

// The processes whose command line holds each of the texts; a path matches with either separator.
inline QList<qint64> runningWith(const QStringList& texts)
{
    QList<qint64> found;
#ifdef Q_OS_WIN
    QStringList wanted;
    for (const QString& text : texts)
        wanted << QDir::fromNativeSeparators(text);
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID != ::GetCurrentProcessId() &&
            detail::holdsAll(QDir::fromNativeSeparators(detail::commandLineOf(entry.th32ProcessID)),
                             wanted))
            found << entry.th32ProcessID;
    }
    ::CloseHandle(snapshot);
#else
    QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString folder = it.next();
        QByteArray cmdline = testfiles::read(folder + "/cmdline");
        if (detail::holdsAll(QString::fromLocal8Bit(cmdline.replace('\0', ' ')), texts))
            found << QFileInfo(folder).fileName().toLongLong();
    }
#endif
    return found;
}

// Ends the process at once, the way a crash or the system would.
inline void kill(qint64 pid)
{
#ifdef Q_OS_WIN
    const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid));
    if (process) {
        ::TerminateProcess(process, 0xC0000005u);
        ::CloseHandle(process);
    }
#else
    ::kill(pid_t(pid), SIGKILL);
#endif
}

// How many handles (descriptors) of this process have the file open.
inline int timesOpenHere(const QString& path)
{
    int count = 0;
#ifdef Q_OS_WIN
    // A process's handle values are small multiples of four; only those of files on a disk are
    // asked for their path, since asking a pipe can block.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    for (quintptr value = 4; value < 0x4000; value += 4) {
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        if (::GetFileType(handle) != FILE_TYPE_DISK)
            continue;
        wchar_t name[MAX_PATH * 2];
        const DWORD size = ::GetFinalPathNameByHandleW(handle, name, MAX_PATH * 2, 0);
        if (size == 0 || size >= MAX_PATH * 2)
            continue;
        QString held = QDir::fromNativeSeparators(QString::fromWCharArray(name, int(size)));
        if (held.startsWith("//?/"))
            held.remove(0, 4);
        if (held.compare(wanted, Qt::CaseInsensitive) == 0)
            ++count;
    }
#else
    QDirIterator it("/proc/self/fd", QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        if (QFileInfo(it.next()).symLinkTarget() == path)
            ++count;
    }
#endif
    return count;
}

} // namespace testprocesses
