#include "platform/desktopopener.h"
#include "platform/windows/widepath.h"

#include <QDir>
#include <QThread>

#include <memory>
#include <objbase.h>
#include <shellapi.h>

// ShellExecuteExW finds the program that opens the address. It may wait on that program, or on
// the shell, for a while: it runs on a thread of its own, and the answer comes back through the
// calling thread's event loop.

namespace platform {
namespace {

int g_pending = 0; // used on the calling thread alone

bool openNow(const std::wstring& target)
{
    // COM for the shell's handlers; old DDE-based ones are left out.
    const HRESULT com =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // No error box of the shell's own: the caller says what went wrong. NOASYNC: the thread
    // ends right after.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    const bool opened = ::ShellExecuteExW(&info);
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return opened;
}

} // namespace

int desktopOpenersPending()
{
    return g_pending;
}

void openWithDesktop(const QUrl& url, std::function<void(bool opened)> done)
{
    // A local file goes as its native path, anything else as the address.
    const std::wstring target = (url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile())
                                                   : url.toString(QUrl::FullyEncoded))
                                    .toStdWString();
    auto opened = std::make_shared<bool>(false);
    QThread* opener = QThread::create([target, opened] { *opened = openNow(target); });
    // The thread object lives here, so its end is taken up by this thread's event loop.
    QObject::connect(opener, &QThread::finished, opener, [opener, opened, done = std::move(done)] {
        opener->deleteLater();
        --g_pending;
        done(*opened);
    });
    ++g_pending;
    opener->start();
}

} // namespace platform
