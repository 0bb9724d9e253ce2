#include "app/applicationsetup.h"
#include "app/headlessconversion.h"
#include "app/windowhandover.h"
#include "core/programcontext.h"
#include "gui/mainwindow/mainwindow.h"
#include "platform/commandline.h"
#include "platform/specialfolders.h"
#include "platform/terminal.h"
#include "platform/terminationsignals.h"
#include "service/feedbacksender.h"
#include "service/updatechecker.h"
#include "widgets/colourscheme.h"
#include "widgets/messageboxes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // The arguments are the program's own: a path with "-platform" or "-style" in it must not
    // be taken by Qt as its option. Qt's settings come from the environment instead.
    const QStringList arguments = platform::programArguments(argc, argv);
    int qtArgc = 1;
    // Scripts and servers: no window, no display needed.
    if (isHeadlessCommand(arguments)) {
        platform::useParentConsole();
        QCoreApplication app(qtArgc, argv);
        return runHeadlessCommand(arguments, QCoreApplication::applicationFilePath());
    }
    QApplication app(qtArgc, argv);
    // Files opened while a window is open go to that window; the start ends there.
    const bool listsFiles = !arguments.isEmpty() && !isConversionRun(arguments);
    if (listsFiles) {
        QStringList paths;
        for (const QString& argument : std::as_const(arguments))
            paths << QDir::cleanPath(QFileInfo(argument).absoluteFilePath());
        if (WindowHandOver::passToRunningWindow(paths))
            return 0;
    }
    // Before any window is made: the windows pick their pictures for the palette.
    applyPreferredPalette(app);
    setUpApplication();

    // Asked to end by a signal, the program ends as when its window is closed. Until the window
    // runs, a box of the start-up may be waiting for a click: the signal closes it (every event
    // loop ends, and none runs after) and the program ends once the start-up is back here.
    platform::TerminationSignals terminationSignals;
    int startUpSignal = 0;
    const QMetaObject::Connection duringStartUp = QObject::connect(
        &terminationSignals, &platform::TerminationSignals::received, [&startUpSignal](int number) {
            if (!startUpSignal)
                startUpSignal = number;
            QCoreApplication::exit(128 + number);
        });

    std::unique_ptr<ProgramContext> context;
    try {
        context = std::make_unique<ProgramContext>(QApplication::applicationFilePath(),
                                                   platform::userConfigPath());
    } catch (const std::exception& error) {
        // Without its own version record the program cannot name its settings folder.
        if (arguments.isEmpty())
            MessageBoxes::showError(error);
        else
            std::fprintf(stderr, "%s\n", error.what());
        return startUpSignal ? 128 + startUpSignal : 1;
    }
    MainWindow window(*context, arguments);
    QObject::disconnect(duringStartUp);
    if (startUpSignal) {
        window.endBySignal(startUpSignal);
        return window.exitStatus(0);
    }
    QObject::connect(&terminationSignals, &platform::TerminationSignals::received, &window,
                     &MainWindow::endBySignal);
    WindowHandOver handOver;
    if (!isConversionRun(arguments)) {
        QObject::connect(&handOver, &WindowHandOver::pathsReceived, &window,
                         &MainWindow::addHandedOver);
        handOver.listen();
    }
    window.show();
    const int code = window.exitStatus(app.exec());
    // A request still waiting for the service must not hold up the exit, nor run the TLS
    // library's exit clean-up under it; nothing of it needs saving.
    if (updateCheckStillRunning() || feedbackStillSending()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
