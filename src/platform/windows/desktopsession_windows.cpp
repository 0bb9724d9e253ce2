#include "platform/desktopsession.h"
#include "platform/windows/widepath.h"

#include <QObject>
#include <QTimer>

#include <iterator>
#include <shellapi.h>
#include <shobjidl.h>

// The task-bar button's progress through ITaskbarList3, sleep held off with
// SetThreadExecutionState (for the thread that asks, which is the GUI thread), and the
// notification as the balloon of a notification-area icon, which Windows 10 and later show as a
// toast and keep in their notification list. Every call returns at once.

namespace platform {
namespace {

// How long the icon that carries a notification stays: long enough for the toast to be read.
constexpr int kNoticeIconMs = 30000;
constexpr UINT kNoticeIconId = 1;

void copyInto(wchar_t* target, size_t capacity, const QString& text)
{
    const QString cut = text.left(qsizetype(capacity) - 1);
    const size_t length = size_t(cut.toWCharArray(target));
    target[length] = L'\0';
}

} // namespace

class DesktopSession::Private
{
public:
    ~Private()
    {
        removeNoticeIcon();
        if (taskbar)
            taskbar->Release();
    }

    ITaskbarList3* taskbarList()
    {
        if (!taskbar && !taskbarFailed) {
            // COM is there on the GUI thread: Qt sets it up for drag and drop and the clipboard.
            if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_ITaskbarList3, reinterpret_cast<void**>(&taskbar))) ||
                FAILED(taskbar->HrInit())) {
                if (taskbar)
                    taskbar->Release();
                taskbar = nullptr;
                taskbarFailed = true;
            }
        }
        return taskbar;
    }

    void setProgress(bool visible, double fraction)
    {
        ITaskbarList3* list = window ? taskbarList() : nullptr;
        if (!list)
            return;
        if (!visible) {
            list->SetProgressState(window, TBPF_NOPROGRESS);
            return;
        }
        list->SetProgressState(window, TBPF_NORMAL);
        list->SetProgressValue(window, ULONGLONG(fraction * 1000.0 + 0.5), 1000);
    }

    HICON windowIcon() const
    {
        for (const WPARAM size : {WPARAM(ICON_SMALL2), WPARAM(ICON_SMALL), WPARAM(ICON_BIG)}) {
            if (const auto icon =
                    reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, size, 0)))
                return icon;
        }
        return ::LoadIconW(nullptr, IDI_APPLICATION);
    }

    void removeNoticeIcon()
    {
        if (!noticeIconShown)
            return;
        NOTIFYICONDATAW data = {};
        data.cbSize = sizeof data;
        data.hWnd = window;
        data.uID = kNoticeIconId;
        ::Shell_NotifyIconW(NIM_DELETE, &data);
        noticeIconShown = false;
    }

    QString applicationName;
    HWND window = nullptr;
    ITaskbarList3* taskbar = nullptr;
    bool taskbarFailed = false;
    bool progressShown = false;
    double progressSent = 0.0;
    bool awake = false;
    bool noticeIconShown = false;
    QTimer noticeIconTimer;
};

DesktopSession::DesktopSession(const QString& applicationName, const QString&)
    : d(std::make_unique<Private>())
{
    d->applicationName = applicationName;
    d->noticeIconTimer.setSingleShot(true);
    QObject::connect(&d->noticeIconTimer, &QTimer::timeout, &d->noticeIconTimer,
                     [session = d.get()] { session->removeNoticeIcon(); });
}

DesktopSession::~DesktopSession()
{
    allowSleep();
    hideProgress();
}

void DesktopSession::setWindow(quintptr nativeWindowId)
{
    HWND window = reinterpret_cast<HWND>(nativeWindowId);
    // Only a window of this program: on Qt's offscreen platform a window's id is a mere number,
    // which may name another program's window, and messages sent there could wait on it.
    DWORD owner = 0;
    if (window && (!::IsWindow(window) || !::GetWindowThreadProcessId(window, &owner) ||
                   owner != ::GetCurrentProcessId()))
        window = nullptr;
    if (window == d->window)
        return;
    d->removeNoticeIcon();
    d->window = window;
    if (d->progressShown)
        d->setProgress(true, d->progressSent);
}

void DesktopSession::notify(const QString& summary, const QString& body)
{
    if (!d->window)
        return;
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof data;
    data.hWnd = d->window;
    data.uID = kNoticeIconId;
    data.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
    data.hIcon = d->windowIcon();
    copyInto(data.szTip, std::size(data.szTip), d->applicationName);
    copyInto(data.szInfoTitle, std::size(data.szInfoTitle), summary);
    copyInto(data.szInfo, std::size(data.szInfo), body);
    // Quiet hours and presentations keep it back, as the user asked of Windows.
    data.dwInfoFlags = NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
    if (d->noticeIconShown)
        d->noticeIconShown = ::Shell_NotifyIconW(NIM_MODIFY, &data);
    else
        d->noticeIconShown = ::Shell_NotifyIconW(NIM_ADD, &data);
    if (d->noticeIconShown)
        d->noticeIconTimer.start(kNoticeIconMs);
}

void DesktopSession::showProgress(double fraction)
{
    fraction = qBound(0.0, fraction, 1.0);
    if (d->progressShown && qAbs(fraction - d->progressSent) < 0.01)
        return;
    d->progressShown = true;
    d->progressSent = fraction;
    d->setProgress(true, fraction);
}

void DesktopSession::hideProgress()
{
    if (!d->progressShown)
        return;
    d->progressShown = false;
    d->setProgress(false, 0.0);
}

void DesktopSession::preventSleep(const QString&)
{
    // Windows takes no reason for this request; powercfg /requests names the program.
    if (d->awake)
        return;
    d->awake = ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
}

void DesktopSession::allowSleep()
{
    if (!d->awake)
        return;
    ::SetThreadExecutionState(ES_CONTINUOUS);
    d->awake = false;
}

} // namespace platform
