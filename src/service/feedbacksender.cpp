#include "service/feedbacksender.h"

#include "core/textutil.h"
#include "service/serviceclient.h"

#include <QThread>

#include <atomic>
#include <memory>

namespace {

constexpr int kReplyTimeoutMs = 3000;

// Sending threads that have not finished yet.
std::atomic<int> g_senders{0};

} // namespace

FeedbackSender::FeedbackSender(AppInfo info, QObject* parent)
    : QObject(parent), m_info(std::move(info)), m_endpoint(Service::kFeedbackEndpoint)
{}

QString FeedbackSender::messageBody(const QString& typedText)
{
    // The service expects Windows line breaks.
    QString lines = typedText;
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return trimControls(lines);
}

QString FeedbackSender::message(Opinion opinion, const QString& body)
{
    QString text;
    if (opinion == Opinion::Like)
        text = kLikeText + QLatin1Char('\r');
    else if (opinion == Opinion::Dislike)
        text = kDislikeText + QLatin1Char('\r');
    return text + body;
}

QStringList FeedbackSender::requestFields(const QString& message, const QString& emailAddress) const
{
    QStringList fields{QStringLiteral("cmd=feedback"), QStringLiteral("appname=") + m_info.title(),
                       QStringLiteral("version=") + m_info.version,
                       QStringLiteral("feedback=") + message};
    if (!emailAddress.isEmpty())
        fields << QStringLiteral("email=") + emailAddress;
    return fields;
}

void FeedbackSender::send(const QString& message, const QString& emailAddress)
{
    m_sending = true;
    const quint64 request = ++m_request;

    // The thread has no parent and deletes itself once finished: neither waits for the other.
    // The reply comes back through a queued connection that ends with the sender.
    auto received = std::make_shared<bool>(false);
    QThread* thread = QThread::create(
        [endpoint = m_endpoint, fields = requestFields(message, emailAddress), received] {
            try {
                const ServiceReply reply = sendServiceRequest(endpoint, fields, kReplyTimeoutMs);
                *received = trimControls(reply.text) == QLatin1String("OK");
            } catch (...) {
                // No reply: not received.
            }
        });
    connect(thread, &QThread::finished, this,
            [this, request, received] { replyArrived(request, *received); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // On the sending thread and connected last: once the count drops, the reply is on its way.
    connect(
        thread, &QThread::finished, thread,
        [] { g_senders.fetch_sub(1, std::memory_order_acq_rel); }, Qt::DirectConnection);
    g_senders.fetch_add(1, std::memory_order_acq_rel);
    thread->start();
}

void FeedbackSender::abandon()
{
    m_sending = false;
}

void FeedbackSender::replyArrived(quint64 request, bool received)
{
    if (!m_sending || request != m_request)
        return;
    m_sending = false;
    emit finished(received);
}

bool feedbackStillSending()
{
    return g_senders.load(std::memory_order_acquire) > 0;
}
