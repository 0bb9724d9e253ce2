#include "service/serviceclient.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <climits>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

// Replies are a few lines of text; anything larger is not the service answering.
constexpr size_t kMaxReplyBytes = 1024 * 1024;

std::mutex g_trustMutex;
QString g_extraTrustedCertificates;

QString extraTrustedCertificates()
{
    const std::lock_guard<std::mutex> lock(g_trustMutex);
    return g_extraTrustedCertificates;
}

// libcurl must be set up once per process before any handle is made; a function-local static
// makes that happen once even when the first requests come from several threads together.
CURLcode initialiseCurl()
{
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    return result;
}

using Clock = std::chrono::steady_clock;

struct Transfer
{
    QByteArray body;
    QByteArray statusLine; // the last "HTTP/..." line, so a failure can quote it
    bool tooLarge = false;

    CURL* curl = nullptr;
    Clock::time_point started;
    std::chrono::milliseconds responseLimit{0};
    bool connected = false;
    Clock::time_point responseDeadline;
    bool responseTimedOut = false;
};

// libcurl's own limits count from the start of the call; the response time-out must count from
// the moment the connection stands, so it is watched here. libcurl calls this often while data
// flows and about once a second while it waits.
int watchResponseTime(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(userData);
    if (!transfer->connected) {
        curl_off_t connectMicroseconds = 0;
        if (curl_easy_getinfo(transfer->curl, CURLINFO_CONNECT_TIME_T, &connectMicroseconds) !=
                CURLE_OK ||
            connectMicroseconds <= 0)
            return 0;
        // The moment itself, not when this happened to notice it.
        transfer->connected = true;
        transfer->responseDeadline = transfer->started +
                                     std::chrono::microseconds(connectMicroseconds) +
                                     transfer->responseLimit;
    }
    if (Clock::now() < transfer->responseDeadline)
        return 0;
    transfer->responseTimedOut = true;
    return 1; // libcurl ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

size_t receiveBody(char* data, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<Transfer*>(userData);
    const size_t bytes = size * count;
    if (bytes > kMaxReplyBytes - size_t(transfer->body.size())) {
        transfer->tooLarge = true;
        return 0; // fewer bytes than given: libcurl ends the transfer with an error
    }
    transfer->body.append(data, qsizetype(bytes));
    return bytes;
}

size_t receiveHeader(char* data, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<Transfer*>(userData);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/"))
        transfer->statusLine = line;
    return bytes;
}

// An HTML form's encoding of the fields: "name=value" pairs joined by "&", both sides
// percent-encoded from UTF-8 (a space as %20, which every form decoder accepts).
QByteArray formBody(const QStringList& fields)
{
    QByteArray body;
    for (const QString& field : fields) {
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
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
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
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

QString curlFailure(CURLcode code, const char* detail)
{
    const QString message = QString::fromUtf8(curl_easy_strerror(code));
    const QString more = QString::fromUtf8(detail).trimmed();
    if (more.isEmpty() || more == message)
        return message;
    return message + QStringLiteral(": ") + more;
}

// An error's message: the program's own as it was given, any other as its text.
QString messageOf(const std::exception& error)
{
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return appError->message();
    return QString::fromLocal8Bit(error.what());
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

void appendHeader(HeaderList& headers, const char* header)
{
    curl_slist* list = curl_slist_append(headers.get(), header);
    if (list == nullptr)
        throw ServiceError(QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    (void)headers.release(); // the list grew in place; its head is the one returned
    headers.reset(list);
}

} // namespace

void setExtraTrustedCertificates(const QString& pemFile)
{
    const std::lock_guard<std::mutex> lock(g_trustMutex);
    g_extraTrustedCertificates = pemFile;
}

QString postServiceRequest(const QString& url, const QStringList& fields, int timeoutMs)
{
    const CURLcode initialised = initialiseCurl();
    if (initialised != CURLE_OK)
        throw ServiceError(curlFailure(initialised, nullptr));

    EasyHandle handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle)
        throw ServiceError(curlFailure(CURLE_FAILED_INIT, nullptr));
    CURL* const curl = handle.get();

    const bool https = url.toLower().startsWith(QLatin1String("https://"));
    HeaderList headers(nullptr, &curl_slist_free_all);
    if (https) {
        appendHeader(headers, "Connection: close");
        appendHeader(headers, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
    } else {
        appendHeader(headers, "Content-Type: application/x-www-form-urlencoded");
    }
    // libcurl would otherwise send larger bodies only after a "100 Continue" that some
    // servers never give, costing a second each time.
    appendHeader(headers, "Expect:");

    const QByteArray address = url.toUtf8();
    const QByteArray body = formBody(fields);
    const QByteArray caFile = extraTrustedCertificates().toLocal8Bit();
    // The connection gets timeoutMs, and the response timeoutMs from the moment the connection
    // stands (watchResponseTime). The two one after the other also bound the whole call, which
    // libcurl enforces should the watch ever come too late.
    const long connectLimit = long(std::max(timeoutMs, 1));
    const long overallLimit = long(std::min<qint64>(qint64(connectLimit) * 2, LONG_MAX));
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.curl = curl;
    transfer.responseLimit = std::chrono::milliseconds(connectLimit);

    CURLcode setup = CURLE_OK;
    const auto check = [&setup](CURLcode result) {
        if (setup == CURLE_OK)
            setup = result;
    };
    check(curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer));
    check(curl_easy_setopt(curl, CURLOPT_URL, address.constData()));
    check(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    // Requests run on worker threads, where libcurl's alarm signals must not be used.
    check(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    // HTTP/1.1 alone carries "Connection: close"; HTTP/2 forbids the header.
    check(curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)));
    // A redirection is not followed: it would turn the POST into a GET and could lead from
    // HTTPS to plain HTTP. Its own body is the reply.
    check(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L));
    check(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()));
    check(curl_easy_setopt(curl, CURLOPT_POST, 1L));
    check(curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size())));
    check(curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData()));
    check(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectLimit));
    check(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, overallLimit));
    check(curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &watchResponseTime));
    check(curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer));
    check(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L));
    // A declared length over the limit fails before any of the body arrives; the write
    // function catches replies that do not declare one.
    check(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxReplyBytes)));
    check(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receiveBody));
    check(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer));
    check(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &receiveHeader));
    check(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer));
    // Replaces the CA bundle file only; the system's certificate folder, where libcurl was
    // built with one (Debian's is), is still searched.
    if (!caFile.isEmpty())
        check(curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData()));
    if (setup != CURLE_OK)
        throw ServiceError(curlFailure(setup, errorBuffer));

    transfer.started = Clock::now();
    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
            throw ServiceError(curlFailure(result, "the reply is larger than 1 MiB"));
        if (transfer.responseTimedOut) {
            // Worded as libcurl words its own time-outs.
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                Clock::now() - transfer.started);
            const QByteArray detail =
                QStringLiteral("Operation timed out after %1 milliseconds with %2 bytes received")
                    .arg(qint64(elapsed.count()))
                    .arg(transfer.body.size())
                    .toUtf8();
            throw ServiceError(curlFailure(CURLE_OPERATION_TIMEDOUT, detail.constData()));
        }
        throw ServiceError(curlFailure(result, errorBuffer));
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (!https && status >= 400 && status <= 599) {
        if (!transfer.statusLine.isEmpty())
            throw ServiceError(QString::fromLatin1(transfer.statusLine));
        throw ServiceError(QStringLiteral("The requested URL returned error: %1").arg(status));
    }

    const char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    return decodeBody(transfer.body, QByteArray(contentType));
}

ServiceReply sendServiceRequest(const QString& endpoint, const QStringList& fields, int timeoutMs)
{
    ServiceReply reply;
    try {
        reply.text = postServiceRequest(QStringLiteral("https://") + endpoint, fields, timeoutMs);
        reply.answered = true;
    } catch (const std::exception& error) {
        reply.httpsError = messageOf(error);
    }
    return reply;
}
