#include "service/httptransport.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <curl/curl.h>
#include <memory>

// The transport by libcurl, one easy handle per call.

namespace {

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
    HttpExchange* exchange = nullptr;
    qsizetype maxReplyBytes = 0;
    bool tooLarge = false;

    CURL* curl = nullptr;
    Clock::time_point started;
    std::chrono::milliseconds responseLimit{0};
    Clock::time_point responseDeadline;
    bool responseTimedOut = false;
};

// libcurl's own limits count from the start of the call; the response time-out must count from
// the moment the connection stands, so it is watched here. libcurl calls this often while data
// flows and about once a second while it waits.
int watchResponseTime(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(userData);
    if (!transfer->exchange->connected) {
        curl_off_t connectMicroseconds = 0;
        if (curl_easy_getinfo(transfer->curl, CURLINFO_CONNECT_TIME_T, &connectMicroseconds) !=
                CURLE_OK ||
            connectMicroseconds <= 0)
            return 0;
        // The moment itself, not when this happened to notice it.
        transfer->exchange->connected = true;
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
    QByteArray& body = transfer->exchange->body;
    const size_t bytes = size * count;
    if (bytes > size_t(transfer->maxReplyBytes - body.size())) {
        transfer->tooLarge = true;
        return 0; // fewer bytes than given: libcurl ends the transfer with an error
    }
    body.append(data, qsizetype(bytes));
    return bytes;
}

size_t receiveHeader(char* data, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<Transfer*>(userData);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/"))
        transfer->exchange->statusLine = line;
    return bytes;
}

QString curlFailure(CURLcode code, const char* detail)
{
    const QString message = QString::fromUtf8(curl_easy_strerror(code));
    const QString more = QString::fromUtf8(detail).trimmed();
    if (more.isEmpty() || more == message)
        return message;
    return message + QStringLiteral(": ") + more;
}

HttpExchange failed(HttpExchange::Failure failure, const QString& text)
{
    HttpExchange exchange;
    exchange.failure = failure;
    exchange.failureText = text;
    return exchange;
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

bool appendHeader(HeaderList& headers, const char* header)
{
    curl_slist* list = curl_slist_append(headers.get(), header);
    if (list == nullptr)
        return false;
    (void)headers.release(); // the list grew in place; its head is the one returned
    headers.reset(list);
    return true;
}

} // namespace

HttpExchange postHttp(const HttpPost& post)
{
    using Failure = HttpExchange::Failure;
    const CURLcode initialised = initialiseCurl();
    if (initialised != CURLE_OK)
        return failed(Failure::Other, curlFailure(initialised, nullptr));

    EasyHandle handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle)
        return failed(Failure::Other, curlFailure(CURLE_FAILED_INIT, nullptr));
    CURL* const curl = handle.get();

    HeaderList headers(nullptr, &curl_slist_free_all);
    // libcurl would otherwise send larger bodies only after a "100 Continue" that some
    // servers never give, costing a second each time.
    QList<QByteArray> headerLines = post.headers;
    headerLines += "Expect:";
    for (const QByteArray& line : headerLines) {
        if (!appendHeader(headers, line.constData()))
            return failed(Failure::Other, curlFailure(CURLE_OUT_OF_MEMORY, nullptr));
    }

    const QByteArray address = post.url.toUtf8();
    const QByteArray caFile = post.extraTrustedCertificates.toLocal8Bit();
    // The connection gets timeoutMs, and the response timeoutMs from the moment the connection
    // stands (watchResponseTime). The two one after the other also bound the whole call, which
    // libcurl enforces should the watch ever come too late.
    const long connectLimit = long(std::max(post.timeoutMs, 1));
    const long overallLimit = long(std::min<qint64>(qint64(connectLimit) * 2, LONG_MAX));
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HttpExchange exchange;
    Transfer transfer;
    transfer.exchange = &exchange;
    transfer.maxReplyBytes = post.maxReplyBytes;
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
    check(curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(post.body.size())));
    check(curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post.body.constData()));
    check(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectLimit));
    check(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, overallLimit));
    check(curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &watchResponseTime));
    check(curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer));
    check(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L));
    // A declared length over the limit fails before any of the body arrives; the write
    // function catches replies that do not declare one.
    check(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(post.maxReplyBytes)));
    check(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receiveBody));
    check(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer));
    check(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &receiveHeader));
    check(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer));
    // Replaces the CA bundle file only; the system's certificate folder, where libcurl was
    // built with one (Debian's is), is still searched.
    if (!caFile.isEmpty())
        check(curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData()));
    if (setup != CURLE_OK)
        return failed(Failure::Other, curlFailure(setup, errorBuffer));

    transfer.started = Clock::now();
    const CURLcode result = curl_easy_perform(curl);
    exchange.elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - transfer.started)
            .count();
    if (result != CURLE_OK) {
        exchange.failureText = curlFailure(result, errorBuffer);
        if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
            exchange.failure = Failure::TooLarge;
        else if (transfer.responseTimedOut || result == CURLE_OPERATION_TIMEDOUT)
            exchange.failure = Failure::TimedOut;
        else if (result == CURLE_PEER_FAILED_VERIFICATION)
            exchange.failure = Failure::Untrusted;
        else
            exchange.failure = Failure::Other;
        return exchange;
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    exchange.status = int(status);
    const char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    exchange.contentType = QByteArray(contentType);
    return exchange;
}
