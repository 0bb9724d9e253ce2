/*
 * Opens one conversion's log in its own top-level window as unwrapped, read-only, fixed-width text
 * that has first gone through terminalView, and lets Esc or Ctrl+W close it.
 */
#include "gui/mainwindow/logwindow.h"

#include "engine/logtext.h"

#include <QFontDatabase>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

LogWindow::LogWindow(const QString& source, const QString& log, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("logWindow"));
    // The window frees itself when closed, so callers open it and keep no pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Log: ") + source);
    auto* text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("logText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setPlainText(terminalView(log));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text);
    resize(760, 480);
    // A window to glance at and put away: Esc, and Ctrl+W as other viewers close theirs.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The shortcuts act anywhere in this log window, but not in the main window behind it.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}
