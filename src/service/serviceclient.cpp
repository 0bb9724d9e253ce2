/*
 * Builds a form-encoded POST from "name=value" fields, hands it to postHttp and turns the exchange
 * into either decoded reply text or a thrown ServiceError. The extra trusted certificate file is
 * the one piece of shared state: setExtraTrustedCertificates writes it under a mutex, and each
 * request copies it under the same lock before sending. sendServiceRequest wraps
 * postServiceRequest for an https address and turns any std::exception into a ServiceReply, so its
 * callers need no try block. Failures of the exchange itself are reworded by failureOf; HTTP error
 * statuses fail only for addresses that are not https.
 */
#include "service/serviceclient.h"

#include "service/httptransport.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <mutex>

namespace {

// Replies are a few lines of text; anything larger is not the service answering.
constexpr qsizetype kMaxReplyBytes = 1024 * 1024;

// Guards only the path text; each request copies it, so a change made later does not reach a
// request already under way.
std::mutex g_trustMutex;
QString g_extraTrustedCertificates;

QString extraTrustedCertificates()
{
    const std::lock_guard<std::mutex> lock(g_trustMutex);
    return g_extraTrustedCertificates;
}

// An HTML form's encoding of the fields: "name=value" pairs joined by "&", both sides
// percent-encoded from UTF-8 (a space as %20, which every form decoder accepts).
QByteArray formBody(const QStringList& fields)
{
    QByteArray body;
    for (const QString& field : fields) {
        // Splits at the first "=" only: "x=1=2" gives name "x" and value "1=2", sent as "x=1%3D2".
        // A field with no "=" becomes "name=" with an empty value.
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? field : field.left(equals);
        const QString value = equals < 0 ? QString() : field.mid(equals + 1);
        if (!body.isEmpty())
            body += '&';
        body += name.toUtf8().toPercentEncoding() + '=' + value.toUtf8().toPercentEncoding();
    }
    return body;
}

// The charset parameter of a Content-Type value such as "text/html; charset=ISO-8859-1".
QByteArray charsetOf(const QByteArray& contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    // Part 0 is the media type itself, so the search starts at 1; parameter names compare
    // case-insensitively.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        // The size check keeps a lone '"' from counting as both quotes. "charset=\"utf-8\"" gives
        // utf-8.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

// The body in the charset the reply declares; UTF-8 when it declares none Qt knows.
QString decodeBody(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        // An unknown charset leaves the decoder invalid, and the body falls back to UTF-8 instead
        // of failing.
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

// A failed exchange as the error callers show, worded alike whichever library carried it.
ServiceError failureOf(const HttpExchange& exchange)
{
    using Failure = HttpExchange::Failure;
    switch (exchange.failure) {
    case Failure::TimedOut:
        // Whether the connection stood picks the wording: before it, only the elapsed time is
        // reported; after it, also the bytes of body that had arrived.
        if (!exchange.connected)
            return ServiceError(
                QStringLiteral("Timeout was reached: Connection timed out after %1 milliseconds")
                    .arg(exchange.elapsedMs),
                ServiceError::Kind::TimedOut);
        return ServiceError(QStringLiteral("Timeout was reached: Operation timed out after %1 "
                                           "milliseconds with %2 bytes received")
                                .arg(exchange.elapsedMs)
                                .arg(exchange.body.size()),
                            ServiceError::Kind::TimedOut);
    case Failure::TooLarge:
        return ServiceError(QStringLiteral("The reply is larger than 1 MiB"),
                            ServiceError::Kind::TooLarge);
    case Failure::Untrusted:
        return ServiceError(exchange.failureText, ServiceError::Kind::Untrusted);
    case Failure::None:
    case Failure::Other:
        break;
    }
    return ServiceError(exchange.failureText, ServiceError::Kind::Failed);
}

// An error's message: the program's own as it was given, any other as its text.
QString messageOf(const std::exception& error)
{
    // Any AppError, ServiceError included, keeps its own message; other exceptions give their
    // what() text.
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return appError->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

void setExtraTrustedCertificates(const QString& pemFile)
{
    const std::lock_guard<std::mutex> lock(g_trustMutex);
    g_extraTrustedCertificates = pemFile;
}

QString postServiceRequest(const QString& url, const QStringList& fields, int timeoutMs)
{
    HttpPost post;
    post.url = url;
    const bool https = url.toLower().startsWith(QLatin1String("https://"));
    if (https) {
        post.headers = {"Connection: close",
                        "Content-Type: application/x-www-form-urlencoded; charset=UTF-8"};
    } else {
        post.headers = {"Content-Type: application/x-www-form-urlencoded"};
    }
    post.body = formBody(fields);
    // A zero or negative time-out becomes 1 ms.
    post.timeoutMs = std::max(timeoutMs, 1);
    post.maxReplyBytes = kMaxReplyBytes;
    post.extraTrustedCertificates = extraTrustedCertificates();

    const HttpExchange exchange = postHttp(post);
    if (exchange.failure != HttpExchange::Failure::None)
        throw failureOf(exchange);

    // Over https the body is returned whatever the status. Otherwise a status such as 404 throws
    // with the status line, "HTTP/1.1 404 Not Found", or with the number alone when no line is
    // known.
    if (!https && exchange.status >= 400 && exchange.status <= 599) {
        if (!exchange.statusLine.isEmpty())
            throw ServiceError(QString::fromLatin1(exchange.statusLine),
                               ServiceError::Kind::ErrorStatus);
        throw ServiceError(
            QStringLiteral("The requested URL returned error: %1").arg(exchange.status),
            ServiceError::Kind::ErrorStatus);
    }
    return decodeBody(exchange.body, exchange.contentType);
}

ServiceReply sendServiceRequest(const QString& endpoint, const QStringList& fields, int timeoutMs)
{
    ServiceReply reply;
    try {
        reply.text = postServiceRequest(QStringLiteral("https://") + endpoint, fields, timeoutMs);
        reply.answered = true;
    } catch (const std::exception& error) {
        // On failure, answered stays false and text stays empty; only the message is kept.
        reply.httpsError = messageOf(error);
    }
    return reply;
}
