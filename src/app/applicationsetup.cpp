/*
 * Sets the name, window icon and paste guard that every later window and text field relies on.
 */
#include "app/applicationsetup.h"

#include "widgets/pasteguard.h"
#include "widgets/pictures.h"

#include <QApplication>

void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tonewright"));
    QApplication::setWindowIcon(Pictures::icon(QStringLiteral("tonewright")));
    // qApp is the existing QApplication, so a QApplication must be constructed before this call.
    PasteGuard::install(*qApp);
}
