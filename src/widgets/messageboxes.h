#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

// Every message box of the program goes through here, so tests can read what would be shown.
namespace MessageBoxes {

enum class Icon
{
    Information,
    Error
};

// An OK-only box, modal to the parent (or the active window).
void show(QWidget* parent, Icon icon, const QString& caption, const QString& text);

// The box for an error that escapes a handler: the errorBoxText of the message, captioned with
// the application's title.
void showError(const std::exception& error);

// With a sink set, error boxes are handed to it as their text instead of being shown: a run
// driven by a script must never wait for a click.
using ErrorSink = std::function<void(const QString& text)>;
void setErrorSink(ErrorSink sink);

// A question with Yes and No, modal to the parent; nothing waits for it. `answered` is called
// from the event loop with true for Yes, once the user has answered; never when the parent is
// gone first.
void ask(QWidget* parent, const QString& caption, const QString& text,
         std::function<void(bool yes)> answered);

// With an answerer set, questions are handed to it instead of being shown; its answer comes
// back from the event loop as the user's would.
using Answerer = std::function<bool(const QString& caption, const QString& text)>;
void setAnswerer(Answerer answerer);

// With a recorder set, boxes are handed to it instead of being shown.
using Recorder = std::function<void(Icon icon, const QString& caption, const QString& text)>;
void setRecorder(Recorder recorder);

} // namespace MessageBoxes

// Wraps a handler so that an error it raises reaches the error box and goes no further.
template <typename Handler>
auto guarded(Handler handler)
{
    return [handler = std::move(handler)]() {
        try {
            handler();
        } catch (const std::exception& error) {
            MessageBoxes::showError(error);
        }
    };
}
