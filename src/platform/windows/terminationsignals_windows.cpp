#include "platform/terminationsignals.h"
#include "platform/windows/widepath.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>

#include <csignal>
#include <mutex>

namespace platform {
namespace {

// The console's handler runs on a thread of its own, made by Windows for each event.
std::mutex g_lock;
TerminationSignals* g_instance = nullptr; // under g_lock
HANDLE g_gone = nullptr;                  // set once the instance is gone

void post(TerminationSignals* target, int number)
{
    QMetaObject::invokeMethod(
        target, [target, number] { emit target->received(number); }, Qt::QueuedConnection);
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    {
        const std::lock_guard<std::mutex> locked(g_lock);
        if (!g_instance)
            return FALSE;
        post(g_instance, event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // Windows ends the process once this returns: it waits, as long as Windows lets it, for the
    // program to have stopped its work and removed what was half written.
    ::WaitForSingleObject(g_gone, INFINITE);
    return TRUE;
}

} // namespace

// The session's end reaches the windows, not the console: Windows asks every top-level window
// whether it may end, then tells it that it ends, and ends the process once that is answered.
// Asked, the program starts to stop at once, while its event loop still runs.
class TerminationSignals::Private : public QAbstractNativeEventFilter
{
public:
    explicit Private(TerminationSignals* signalOwner) : owner(signalOwner) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION || (msg->message == WM_ENDSESSION && msg->wParam)) {
            if (!asked) {
                asked = true;
                emit owner->received(SIGTERM);
            }
        }
        // Qt answers the messages itself.
        return false;
    }

    TerminationSignals* owner;
    bool asked = false;
};

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this))
{
    {
        const std::lock_guard<std::mutex> locked(g_lock);
        g_instance = this;
        if (!g_gone)
            g_gone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        else
            ::ResetEvent(g_gone);
    }
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installNativeEventFilter(d.get());
}

TerminationSignals::~TerminationSignals()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(d.get());
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    const std::lock_guard<std::mutex> locked(g_lock);
    g_instance = nullptr;
    if (g_gone)
        ::SetEvent(g_gone);
}

void ignoreBrokenPipe()
{
    // Windows has no signal for a closed pipe: a write to one fails with EPIPE (ERROR_NO_DATA)
    // already.
}

} // namespace platform
