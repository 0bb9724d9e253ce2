#include "appform.h"
#include "messageboxes.h"
#include "updatecheck.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetUpApplication();

    std::unique_ptr<TAppForm> form;
    try {
        form = std::make_unique<TAppForm>(QApplication::applicationFilePath());
    } catch (const std::exception& error) {
        // Without its own version record the program cannot name its settings folder.
        MessageBoxes::showError(error);
        return 1;
    }
    form->show();
    const int code = app.exec();
    // An update check still waiting for the service must not hold up the exit; nothing of it
    // needs saving.
    if (UpdateCheckStillRunning()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
