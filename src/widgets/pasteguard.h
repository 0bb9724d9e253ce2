#pragma once

#include <QObject>

class QApplication;

// Keeps pastes without data away from the text fields. Qt 6.4's text controls can take an
// empty clipboard's missing data for data and crash on it; a paste with nothing to paste does
// nothing anyway, so Ctrl+V, Shift+Insert and the middle click are stopped before a field
// (a one-line edit, a text edit or their view) sees them whenever the clipboard holds no text.
class PasteGuard : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Guards every text field of the application, made now or later. Once is enough; more
    // calls change nothing.
    static void install(QApplication& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
