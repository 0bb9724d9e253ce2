#pragma once

#include "core/appinfo.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Sends the user's feedback to the maker's web service, over HTTPS only, on a thread of its own;
// finished() tells whether the service took it. The thread touches nothing of the sender: a sender
// deleted meanwhile just never hears the reply.
class FeedbackSender : public QObject
{
    Q_OBJECT

public:
    // What the user thinks of the program, said first in the message.
    enum class Opinion
    {
        None,
        Like,
        Dislike
    };
    static inline const QString kLikeText = QStringLiteral("I like it!");
    static inline const QString kDislikeText = QStringLiteral("I dislike it!");

    explicit FeedbackSender(AppInfo info, QObject* parent = nullptr);

    // Where the feedback goes: host and path, without scheme. The service's feedback address
    // unless changed.
    void setEndpoint(const QString& endpoint) { m_endpoint = endpoint; }
    const QString& endpoint() const { return m_endpoint; }

    // The typed text as the service takes it: Windows line breaks, without blanks and control
    // characters at either end. Empty when there is nothing to send.
    static QString messageBody(const QString& typedText);
    // The body after the opinion's text and a CR, when there is an opinion.
    static QString message(Opinion opinion, const QString& body);
    // The request's fields in the order the service reads them; the address only when given.
    QStringList requestFields(const QString& message, const QString& emailAddress) const;

    // Starts the request; a reply to one still on its way no longer counts.
    void send(const QString& message, const QString& emailAddress);
    // The reply to the request on its way, if any, is dropped: finished() does not come for it.
    // The request itself still goes out.
    void abandon();
    // Whether a request is on its way and its reply still counts.
    bool isSending() const { return m_sending; }

signals:
    // The reply to the latest request that counts: received when the service answered "OK".
    void finished(bool received);

private:
    void replyArrived(quint64 request, bool received);

    AppInfo m_info;
    QString m_endpoint;
    bool m_sending = false;
    quint64 m_request = 0; // numbers the requests, so a late reply to an abandoned one is known
};

// Whether a feedback request is still on its way, perhaps for a sender gone meanwhile. The
// program's exit must not wait for one: main() ends the process at once when this is true.
bool feedbackStillSending();
