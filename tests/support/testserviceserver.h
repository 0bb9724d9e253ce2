#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>

#include <memory>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for tests of code that talks to a web service.
//
// It listens on a free port and answers from a thread of its own, so the code under test may
// block the thread that calls it. Each connection carries one request (with Content-Length or
// no body) and is closed after the reply; every request gets the reply last given to setReply.
// A connection whose first bytes are not an HTTP request (such as a TLS greeting on the plain
// server) is answered "400 Bad Request" at once, as real servers do.
//
// Https: the key and self-signed certificate for 127.0.0.1 made when the tests were built (see
// tests/CMakeLists.txt). Trust certificateFile() in the client (setExtraTrustedCertificates) to
// accept them. Under Wine the TLS end is tw_tls_relay (support/tlsrelay/), a program of the build
// machine that Wine starts, since Wine's Schannel cannot be a TLS server; it relays the plain
// bytes to this server's own listener and ends with this object.
//
// Use: list tw_test_service_server in the test's LIBS. The test program needs a QCoreApplication
// (QTEST_GUILESS_MAIN will do).
class TestServiceServer
{
public:
    enum class Mode
    {
        Http,
        Https
    };

    struct Reply
    {
        int status = 200;
        QByteArray contentType = "text/plain; charset=utf-8"; // empty: no Content-Type header
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers; // further header lines, such as Location
        bool declareLength = true; // false: no Content-Length; the body ends with the connection
        bool hang = false;         // read the request and never answer
        int delayMs = 0;           // answer this long after the request has arrived
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;                      // the request target, such as "/php/check2.php"
        QMap<QByteArray, QByteArray> headers; // names in lower case; repeated ones joined by ", "
        QByteArray body;
    };

    explicit TestServiceServer(Mode mode);
    ~TestServiceServer();
    TestServiceServer(const TestServiceServer&) = delete;
    TestServiceServer& operator=(const TestServiceServer&) = delete;

    bool isListening() const { return m_port != 0; }
    QString errorString() const { return m_error; } // why it is not listening
    quint16 port() const { return m_port; }
    // "127.0.0.1:PORT" + path, without scheme, as the service's endpoints are written.
    QString endpoint(const QString& path) const;
    // endpoint(path) with the scheme of the mode: "http://" or "https://".
    QString url(const QString& path) const;
    // Https: the PEM certificate to trust; empty for Http.
    QString certificateFile() const;

    void setReply(const Reply& reply); // for every following request
    QList<Request> requests() const;   // the requests that arrived, oldest first
    void clearRequests();

    // The decoded name and value pairs of an application/x-www-form-urlencoded body, in order.
    static QList<QPair<QString, QString>> formFields(const QByteArray& body);

private:
    class Listener; // the QTcpServer, living in m_thread

    // Shared with the server thread; guarded by mutex.
    struct State
    {
        mutable QMutex mutex;
        Reply reply;
        QList<Request> requests;
    };

    // Under Wine: starts the TLS relay and turns m_port from the plain listener's into its.
    void startRelay();
    std::unique_ptr<QTcpSocket> m_relayControl;

    Mode m_mode;
    QString m_error;
    quint16 m_port = 0;
    State m_state;
    QThread m_thread;
};
