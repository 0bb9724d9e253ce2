#include "gui/feedback/feedbackdialog.h"
#include "gui/mainwindow/mainwindow.h"
#include "platform/terminationsignals.h"
#include "service/updatecheck.h"
#include "widgets/messageboxes.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // The arguments are the program's own: a path with "-platform" or "-style" in it must not
    // be taken by Qt as its option. Qt's settings come from the environment instead.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    SetUpApplication();

    // Asked to end by a signal, the program ends as when its window is closed.
    platform::TerminationSignals terminationSignals;

    std::unique_ptr<TAppForm> form;
    try {
        form = std::make_unique<TAppForm>(QApplication::applicationFilePath(), arguments);
    } catch (const std::exception& error) {
        // Without its own version record the program cannot name its settings folder.
        if (arguments.isEmpty())
            MessageBoxes::showError(error);
        else
            std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    QObject::connect(&terminationSignals, &platform::TerminationSignals::received, form.get(),
                     &TAppForm::endBySignal);
    form->show();
    const int code = form->exitStatus(app.exec());
    // A request still waiting for the service must not hold up the exit, nor run the TLS
    // library's exit clean-up under it; nothing of it needs saving.
    if (UpdateCheckStillRunning() || FeedbackStillSending()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
