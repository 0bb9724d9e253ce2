#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The HTTP exchange beneath the service client: one POST, carried by libcurl or by Qt Network
// (the build picks one source). The client (serviceclient.cpp) decides what is sent and what
// a reply means, and words the failures; a transport only carries the request and says how it
// went.

struct HttpPost
{
    QString url;
    QList<QByteArray> headers; // whole header lines, "Name: value"
    QByteArray body;
    // The connection gets this long; the response as long again from the moment the connection
    // stands.
    int timeoutMs = 0;
    qsizetype maxReplyBytes = 0;      // a longer body ends the exchange as TooLarge
    QString extraTrustedCertificates; // a PEM file trusted besides the system's; may be empty
};

struct HttpExchange
{
    enum class Failure
    {
        None,
        TimedOut,
        TooLarge,
        Untrusted, // the server's certificate was not accepted
        Other,
    };

    Failure failure = Failure::None;
    QString failureText;    // the library's own words for Untrusted and Other
    bool connected = false; // whether the connection stood, for a time-out's wording
    qint64 elapsedMs = 0;   // from the start to the end of the exchange

    int status = 0;
    QByteArray statusLine; // such as "HTTP/1.1 404 Not Found"; empty when not known
    QByteArray contentType;
    QByteArray body; // what arrived, also of a failed exchange
};

// Sends the request without following redirections, checking certificates, over HTTP/1.1.
// Any thread; raises nothing.
HttpExchange postHttp(const HttpPost& post);
