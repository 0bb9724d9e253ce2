/*
 * Installs one application-wide event filter that eats paste gestures aimed at text fields
 * whenever the matching clipboard holds no text. A key press matching Paste is checked against the
 * clipboard for line edits and text edits. A middle-button event is checked against the selection
 * for line edits and for the viewport of a text edit. Every other event goes on to QObject's
 * default filter.
 */
#include "widgets/pasteguard.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool isTextEdit(const QObject* object)
{
    return qobject_cast<const QPlainTextEdit*>(object) != nullptr ||
           qobject_cast<const QTextEdit*>(object) != nullptr;
}

// Where a key press pastes: a one-line edit, or a text edit itself.
bool takesKeyPastes(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) != nullptr || isTextEdit(object);
}

// Where a middle click pastes: a one-line edit, or the view inside a text edit.
bool takesMousePastes(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) != nullptr ||
           (object->parent() != nullptr && isTextEdit(object->parent()) &&
            static_cast<const QAbstractScrollArea*>(object->parent())->viewport() == object);
}

bool holdsText(QClipboard::Mode mode)
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // No clipboard counts as no text, so the paste is stopped.
    if (clipboard == nullptr)
        return false;
    const QMimeData* data = clipboard->mimeData(mode);
    return data != nullptr && data->hasText();
}

} // namespace

void PasteGuard::install(QApplication& app)
{
    // The guard is made as a direct child of the application, so finding one means install has
    // already run. The application owns the guard and deletes it.
    if (app.findChild<PasteGuard*>(QString(), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    app.installEventFilter(new PasteGuard(&app));
}

bool PasteGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // matches covers each binding the platform gives to Paste, Ctrl+V and Shift+Insert among
        // them. Returning true eats the event.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) &&
            takesKeyPastes(watched) && !holdsText(QClipboard::Clipboard))
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    // Press, release and double click are all eaten, so the field sees no part of the gesture. A
    // middle click pastes from the selection, not the clipboard.
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
            takesMousePastes(watched) && !holdsText(QClipboard::Selection))
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
