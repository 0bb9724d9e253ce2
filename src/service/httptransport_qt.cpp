#include "service/httptransport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

// The transport by Qt Network (Schannel on Windows), one manager per call.

namespace {

// The proxies the system names for each address, as libcurl honours its proxy variables.
class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        return systemProxyForQuery(query);
    }
};

// Reading the system's certificates takes a while; once per process is enough.
const QList<QSslCertificate>& systemCertificates()
{
    static const QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
    return certificates;
}

QNetworkRequest requestFor(const QUrl& url, const HttpPost& post)
{
    QNetworkRequest request(url);
    for (const QByteArray& line : post.headers) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.setRawHeader(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    // A redirection is not followed: it would turn the POST into a GET and could lead from
    // HTTPS to plain HTTP. Its own body is the reply.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // HTTP/1.1 alone carries "Connection: close"; HTTP/2 forbids the header.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The time-outs below bound the exchange; Qt's own would count differently.
    request.setTransferTimeout(0);

    if (!post.extraTrustedCertificates.isEmpty()) {
        // Setting a CA list replaces the one Qt would load from the system when needed, so the
        // system's come first.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(systemCertificates() +
                              QSslCertificate::fromPath(post.extraTrustedCertificates, QSsl::Pem));
        request.setSslConfiguration(tls);
    }
    return request;
}

QString withTlsErrors(const QString& text, const QList<QSslError>& errors)
{
    QString full = text;
    for (const QSslError& error : errors) {
        const QString description = error.errorString();
        if (!full.contains(description))
            full += QStringLiteral(": ") + description;
    }
    return full;
}

// Whether the reply's error is none or only stands for its HTTP status (such as 404 or 500,
// and 400, which Qt calls an invalid operation), which the client judges: the exchange itself
// went through.
bool isStatusOrNone(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return code == QNetworkReply::NoError || code == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= QNetworkReply::ContentAccessDenied &&
            code <= QNetworkReply::UnknownContentError) ||
           (code >= QNetworkReply::InternalServerError &&
            code <= QNetworkReply::UnknownServerError);
}

} // namespace

HttpExchange postHttp(const HttpPost& post)
{
    using Failure = HttpExchange::Failure;
    HttpExchange exchange;
    QElapsedTimer clock;
    clock.start();

    const QUrl url(post.url, QUrl::StrictMode);
    bool tooLarge = false;
    bool timedOut = false;
    QList<QSslError> tlsErrors;

    // The service is asked from worker threads (the update check's, the feedback's), which run no
    // event loop: the manager is made on the calling thread and this loop drives it until the
    // reply ends. The one local event loop of the program, fine here because it never runs on
    // the GUI thread, whose events it would re-enter.
    QNetworkAccessManager manager;
    manager.setProxyFactory(new SystemProxyFactory);
    manager.setAutoDeleteReplies(false);
    manager.setStrictTransportSecurityEnabled(false);
    QEventLoop loop;

    const int limit = std::max(post.timeoutMs, 1);
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QTimer responseTimer;
    responseTimer.setSingleShot(true);

    // Made last, so that it goes first, before anything its handlers reach.
    const std::unique_ptr<QNetworkReply> reply(manager.post(requestFor(url, post), post.body));
    const auto giveUp = [&] {
        timedOut = true;
        reply->abort();
    };
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, giveUp);
    QObject::connect(&responseTimer, &QTimer::timeout, &loop, giveUp);
    // The request goes out once the connection stands (after the TLS handshake for https):
    // from then on the response gets its own time.
    const auto connectionStands = [&] {
        if (exchange.connected)
            return;
        exchange.connected = true;
        connectTimer.stop();
        responseTimer.start(limit);
    };
    QObject::connect(reply.get(), &QNetworkReply::encrypted, &loop, connectionStands);
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &loop, connectionStands);

    const auto overLimit = [&] {
        tooLarge = true;
        reply->abort();
    };
    // A declared length over the limit fails before any of the body arrives; the reading
    // catches replies that do not declare one.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > post.maxReplyBytes)
            overLimit();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (tooLarge || timedOut)
            return;
        exchange.body += reply->read(post.maxReplyBytes + 1 - exchange.body.size());
        if (exchange.body.size() > post.maxReplyBytes)
            overLimit();
    });
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, &loop,
                     [&](const QList<QSslError>& errors) { tlsErrors += errors; });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    connectTimer.start(limit);
    if (!reply->isFinished())
        loop.exec();
    exchange.elapsedMs = clock.elapsed();

    if (!tooLarge && !timedOut) {
        exchange.body += reply->read(post.maxReplyBytes + 1 - exchange.body.size());
        tooLarge = exchange.body.size() > post.maxReplyBytes;
    }
    if (tooLarge) {
        exchange.failure = Failure::TooLarge;
        return exchange;
    }
    if (timedOut) {
        exchange.failure = Failure::TimedOut;
        return exchange;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !isStatusOrNone(reply->error())) {
        exchange.failure = tlsErrors.isEmpty() ? Failure::Other : Failure::Untrusted;
        exchange.failureText = withTlsErrors(reply->errorString(), tlsErrors);
        exchange.body.clear();
        return exchange;
    }
    exchange.status = status.toInt();
    const QByteArray reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    exchange.statusLine = "HTTP/1.1 " + QByteArray::number(exchange.status);
    if (!reason.isEmpty())
        exchange.statusLine += ' ' + reason;
    exchange.contentType = reply->rawHeader("Content-Type");
    return exchange;
}
