#include "appform.h"
#include "messageboxes.h"

#include <QApplication>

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
    return app.exec();
}
