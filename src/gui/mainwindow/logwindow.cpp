#include "gui/mainwindow/logwindow.h"

#include "engine/logtext.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

LogWindow::LogWindow(const QString& source, const QString& log, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("logWindow"));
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
}
