/*
 * Routes every message box through three optional hooks, each kept in a function-local static and
 * set by its setter. When a hook is set, the recorder, the answerer or the error sink takes the
 * box's text instead of a window showing it. Without hooks, show runs a modal box until OK. ask
 * opens a question without waiting and reports the answer through the box's finished signal.
 * showError turns an exception into the error box's text. Shown texts have their carriage returns
 * turned into line feeds.
 */
#include "widgets/messageboxes.h"

#include "core/apperror.h"
#include "core/errortext.h"

#include <QApplication>
#include <QMessageBox>

namespace MessageBoxes {
namespace {

Recorder& recorder()
{
    // As a function-local static it is built on first use, whatever the order of static
    // initialisation.
    static Recorder instance;
    return instance;
}

Answerer& answerer()
{
    static Answerer instance;
    return instance;
}

// Our texts part their sentences with carriage returns; Qt breaks lines only at line feeds.
QString shownText(const QString& text)
{
    QString shown = text;
    // "\r\n" is replaced first, so a pair gives one line feed, not two: "A\r\nB\rC" becomes
    // "A\nB\nC".
    return shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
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
    QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Information, caption,
                    shownText(text), QMessageBox::Ok,
                    parent ? parent : QApplication::activeWindow());
    box.exec();
}

void setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

void ask(QWidget* parent, const QString& caption, const QString& text,
         std::function<void(bool yes)> answered)
{
    // The queued call and the connection are both tied to this context, so Qt drops them if the
    // parent is destroyed first.
    QObject* context = parent ? static_cast<QObject*>(parent) : qApp;
    if (answerer()) {
        const bool yes = answerer()(caption, text);
        // The answer is queued, so answered runs from the event loop after ask has returned, just
        // as it would after a real box.
        QMetaObject::invokeMethod(
            context, [answered = std::move(answered), yes] { answered(yes); },
            Qt::QueuedConnection);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, caption, shownText(text),
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::No);
    // The box deletes itself once closed, and it is still alive when finished is emitted, where
    // the lambda reads it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, context,
                     [box, answered = std::move(answered)](int) {
                         // Any way of closing other than the Yes button answers false.
                         answered(box->clickedButton() == box->button(QMessageBox::Yes));
                     });
    // Shown, not run: the batch and everything else go on while the user thinks.
    box->open();
}

void showError(const std::exception& error)
{
    const auto* appError = dynamic_cast<const AppError*>(&error);
    // An AppError gives its own message; any other exception's what() is decoded as local 8-bit
    // text.
    const QString message = appError ? appError->message() : QString::fromLocal8Bit(error.what());
    if (errorSink()) {
        errorSink()(errorBoxText(message));
        return;
    }
    show(nullptr, Icon::Error, QApplication::applicationName(), errorBoxText(message));
}

} // namespace MessageBoxes
