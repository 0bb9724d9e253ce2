#include "platform/desktopopener.h"

#include <QProcess>

#include <memory>

// xdg-open finds the desktop's own opener (gio, kde-open, exo-open...) and passes on its exit
// status: 0 when something took the address, non-zero when nothing could.

namespace platform {
namespace {

int g_pending = 0; // used on the GUI thread alone

} // namespace

int desktopOpenersPending()
{
    return g_pending;
}

void openWithDesktop(const QUrl& url, std::function<void(bool opened)> done)
{
    auto* opener = new QProcess;
    opener->setProgram(QStringLiteral("xdg-open"));
    // A local file goes as its path (absolute, so never taken for an option): every opener
    // takes one, whatever bytes it holds.
    opener->setArguments(
        {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    // Whatever it and the program it starts print goes where ours goes; a pipe nobody reads
    // would stall a chatty browser.
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->setStandardInputFile(QProcess::nullDevice());

    auto report = std::make_shared<std::function<void(bool)>>(std::move(done));
    const auto finish = [opener, report](bool opened) {
        if (!*report)
            return;
        const auto callback = std::move(*report);
        *report = nullptr;
        opener->deleteLater();
        --g_pending;
        callback(opened);
    };
    QObject::connect(opener, &QProcess::finished, opener,
                     [finish](int exitCode, QProcess::ExitStatus status) {
                         finish(status == QProcess::NormalExit && exitCode == 0);
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [finish](QProcess::ProcessError error) {
                         // Only a failed start comes without finished().
                         if (error == QProcess::FailedToStart)
                             finish(false);
                     });
    ++g_pending;
    opener->start();
}

} // namespace platform
