#include "widgets/messageboxes.h"

#include "core/apperror.h"
#include "core/errortext.h"

#include <QApplication>
#include <QMessageBox>

namespace MessageBoxes {
namespace {

Recorder& recorder()
{
    static Recorder instance;
    return instance;
}

ErrorSink& errorSink()
{
    static ErrorSink instance;
    return instance;
}

} // namespace

void setErrorSink(ErrorSink sink)
{
    errorSink() = std::move(sink);
}

void setRecorder(Recorder r)
{
    recorder() = std::move(r);
}

void show(QWidget* parent, Icon icon, const QString& caption, const QString& text)
{
    if (recorder()) {
        recorder()(icon, caption, text);
        return;
    }
    // Our texts part their sentences with carriage returns; Qt breaks lines only at line feeds.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Information, caption,
                    shown, QMessageBox::Ok, parent ? parent : QApplication::activeWindow());
    box.exec();
}

void showError(const std::exception& error)
{
    const auto* appError = dynamic_cast<const AppError*>(&error);
    const QString message = appError ? appError->message() : QString::fromLocal8Bit(error.what());
    if (errorSink()) {
        errorSink()(errorBoxText(message));
        return;
    }
    show(nullptr, Icon::Error, QApplication::applicationName(), errorBoxText(message));
}

} // namespace MessageBoxes
