#include "platform/localendpoint.h"
#include "platform/windows/widepath.h"

#include <memory>
#include <sddl.h>

namespace platform {
namespace {

struct LocalFreer
{
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// The user a process runs as, as its SID's bytes; empty when it cannot be looked into.
QByteArray processUser(HANDLE process)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    const windows::HandleCloser closer(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    QByteArray buffer(int(size), Qt::Uninitialized);
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.constData())->User.Sid;
    if (!::IsValidSid(sid))
        return {};
    return QByteArray(static_cast<const char*>(sid), int(::GetLengthSid(sid)));
}

QString currentUserSid()
{
    const QByteArray sid = processUser(::GetCurrentProcess());
    if (sid.isEmpty())
        return QStringLiteral("unknown");
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(const_cast<char*>(sid.constData()), &text))
        return QStringLiteral("unknown");
    const std::unique_ptr<void, LocalFreer> freed(text);
    return QString::fromWCharArray(text);
}

} // namespace

QString windowEndpointName()
{
    // A named pipe (Qt puts it under \\.\pipe\); the server lets only its own user in. One per
    // user and session: another user, or the same user in another session, has a window of its
    // own.
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    return QStringLiteral("tonewright-window-%1-%2").arg(currentUserSid()).arg(session);
}

bool peerIsSameUser(qintptr socketDescriptor)
{
    // The descriptor of a QLocalSocket is the pipe's handle on Windows.
    const HANDLE pipe = reinterpret_cast<HANDLE>(socketDescriptor);
    DWORD flags = 0;
    if (!::GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr))
        return false;
    ULONG peerId = 0;
    const bool found = (flags & PIPE_SERVER_END) ? ::GetNamedPipeClientProcessId(pipe, &peerId)
                                                 : ::GetNamedPipeServerProcessId(pipe, &peerId);
    if (!found || peerId == 0)
        return false;
    const windows::HandleCloser peer(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peerId));
    if (!peer.isValid())
        return false;
    const QByteArray theirs = processUser(peer.get());
    return !theirs.isEmpty() && theirs == processUser(::GetCurrentProcess());
}

} // namespace platform
