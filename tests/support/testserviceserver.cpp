/*
 * Runs a local HTTP server, or HTTPS, on a thread of its own, for tests that need a service to
 * talk to. The listener gathers each connection's bytes until one full request parses, records it
 * and sends the reply the test set, which may instead be held back or delayed. The test thread and
 * the listener thread share `m_state` only under its mutex, so a test sets a reply, lets the
 * program call, then reads the requests. When `TW_TEST_TLS_RELAY` is defined, a separate relay
 * process ends TLS and passes plain bytes to this listener; the constructor starts it once the
 * listener has a port.
 */
#include "testserviceserver.h"

#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

enum class Parse
{
    Incomplete,
    Complete,
    Malformed
};

// Headers larger than this are not a test's request.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

// Answers Incomplete until the blank line after the headers and the whole Content-Length body have
// arrived. For example, "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab" stays Incomplete until
// three more bytes come. `request` is written only when the result is Complete.
Parse parseRequest(const QByteArray& data, TestServiceServer::Request* request)
{
    if (data.isEmpty())
        return Parse::Incomplete;
    // A method starts with a capital letter; a TLS greeting starts with byte 0x16.
    if (data[0] < 'A' || data[0] > 'Z')
        return Parse::Malformed;
    // Without the blank line the headers are still arriving, unless more than kMaxHeaderBytes have
    // come already.
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return data.size() > kMaxHeaderBytes ? Parse::Malformed : Parse::Incomplete;

    QList<QByteArray> lines;
    // The last line ends at headerEnd. After it, start is headerEnd + 2, which stops the loop. For
    // "GET / HTTP/1.1\r\n\r\n" that gives the single line "GET / HTTP/1.1". The loop runs at least
    // once, so takeFirst below always has a line.
    for (qsizetype start = 0; start <= headerEnd;) {
        qsizetype end = data.indexOf("\r\n", start);
        if (end < 0 || end > headerEnd)
            end = headerEnd;
        lines += data.mid(start, end - start);
        start = end + 2;
    }
    // The request line must split on single spaces into exactly method, path and version.
    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/"))
        return Parse::Malformed;

    TestServiceServer::Request parsed;
    parsed.method = requestLine[0];
    parsed.path = requestLine[1];
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return Parse::Malformed;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Names are lower-cased, and a repeated header is joined with ", ": "Accept: a" then
        // "accept: b" is stored as "a, b".
        QByteArray& stored = parsed.headers[name];
        stored = stored.isEmpty() ? value : stored + ", " + value;
    }
    // Bodies come with a Content-Length here; chunked ones are not understood.
    if (parsed.headers.contains("transfer-encoding"))
        return Parse::Malformed;
    qint64 length = 0;
    if (parsed.headers.contains("content-length")) {
        bool ok = false;
        length = parsed.headers.value("content-length").toLongLong(&ok);
        if (!ok || length < 0)
            return Parse::Malformed;
    }
    const qsizetype bodyStart = headerEnd + 4;
    // Bytes beyond the declared length are left out of the body.
    if (data.size() - bodyStart < length)
        return Parse::Incomplete;
    parsed.body = data.mid(bodyStart, qsizetype(length));
    *request = parsed;
    return Parse::Complete;
}

// A status not listed gets the generic phrase "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Content-Type is sent only when it is set, and Content-Length only when declareLength asks for
// it. The extra headers follow in their given order. "Connection: close" is always sent, so a
// client reads the body until the connection ends.
void answer(QTcpSocket* socket, const TestServiceServer::Reply& reply)
{
    QByteArray message =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        message += "Content-Type: " + reply.contentType + "\r\n";
    if (reply.declareLength)
        message += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        message += name + ": " + value + "\r\n";
    message += "Connection: close\r\n\r\n" + reply.body;
    socket->write(message);
    socket->disconnectFromHost(); // after what was written has gone out
}

} // namespace

// Accepts connections on the server's thread; with a certificate each one becomes a TLS socket,
// without one a plain socket.
class TestServiceServer::Listener : public QTcpServer
{
public:
    Listener(State* state, const QSslCertificate& certificate, const QSslKey& key)
        : m_state(state), m_certificate(certificate), m_key(key)
    {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        QSslSocket* secure = nullptr;
        if (m_certificate.isNull()) {
            socket = new QTcpSocket(this);
        } else {
            secure = new QSslSocket(this);
            secure->setLocalCertificate(m_certificate);
            secure->setPrivateKey(m_key);
            secure->setPeerVerifyMode(QSslSocket::VerifyNone);
            socket = secure;
        }
        // A descriptor the socket cannot take is given up, and its socket is deleted.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The handlers are connected before the handshake starts, so no decrypted data can arrive
        // before they are in place.
        serve(socket);
        if (secure != nullptr)
            secure->startServerEncryption();
    }

private:
    // Each connection answers one request only. The buffer and the handled flag live in shared
    // pointers held by the lambda, so they last as long as the connection. Once the request is
    // handled, later bytes are read and dropped.
    void serve(QTcpSocket* socket)
    {
        auto received = std::make_shared<QByteArray>();
        auto handled = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received, handled] {
            if (*handled) {
                socket->readAll();
                return;
            }
            *received += socket->readAll();
            Request request;
            const Parse parse = parseRequest(*received, &request);
            if (parse == Parse::Incomplete)
                return;
            *handled = true;
            // A malformed request gets a 400 and is not added to the recorded requests.
            if (parse == Parse::Malformed) {
                Reply bad;
                bad.status = 400;
                bad.body = "Bad Request";
                answer(socket, bad);
                return;
            }
            Reply reply;
            {
                // The reply is copied under the lock, so a later setReply from the test thread
                // does not change this answer.
                QMutexLocker lock(&m_state->mutex);
                m_state->requests += request;
                reply = m_state->reply;
            }
            // The request stays recorded but is never answered; the connection stays open until
            // the client or the server closes it.
            if (reply.hang)
                return;
            // With the socket as the timer's context, the delayed answer is dropped if the socket
            // is deleted first.
            if (reply.delayMs > 0)
                QTimer::singleShot(reply.delayMs, socket,
                                   [socket, reply] { answer(socket, reply); });
            else
                answer(socket, reply);
        });
        // Sockets delete themselves on disconnect or error. Any left over are children of the
        // listener and go with it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    }

    State* m_state;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// On failure m_error says why and the constructor returns early. The certificate and key are
// loaded only when this process does TLS itself.
TestServiceServer::TestServiceServer(Mode mode) : m_mode(mode)
{
    QSslCertificate certificate;
    QSslKey key;
#ifdef TW_TEST_TLS_RELAY
    // The TLS end is the relay, which hands the plain bytes to the listener below.
    const bool ownTls = false;
#else
    const bool ownTls = mode == Mode::Https;
#endif
    if (ownTls) {
        if (!QSslSocket::supportsSsl()) {
            m_error = QStringLiteral("Qt has no TLS backend here");
            return;
        }
        QFile certificateFile(QStringLiteral(TW_TEST_CERTIFICATE));
        QFile keyFile(QStringLiteral(TW_TEST_KEY));
        if (certificateFile.open(QIODevice::ReadOnly))
            certificate = QSslCertificate(certificateFile.readAll(), QSsl::Pem);
        if (keyFile.open(QIODevice::ReadOnly))
            key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        if (certificate.isNull() || key.isNull()) {
            m_error = QStringLiteral("the test certificate or key cannot be read: ") +
                      certificateFile.fileName() + QStringLiteral(", ") + keyFile.fileName();
            return;
        }
    }

    // The listener only ever reaches m_state through this pointer, taking its mutex each time.
    auto* listener = new Listener(&m_state, certificate, key);
    listener->moveToThread(&m_thread);
    // The listener and its connections end in their own thread when it finishes.
    QObject::connect(&m_thread, &QThread::finished, listener, &QObject::deleteLater);
    m_thread.start();
    // The blocking call waits until listen has run on the thread, so m_port or m_error is set when
    // the constructor returns. Port 0 lets the system choose a free port.
    QMetaObject::invokeMethod(
        listener,
        [this, listener] {
            if (listener->listen(QHostAddress::LocalHost, 0))
                m_port = listener->serverPort();
            else
                m_error = listener->errorString();
        },
        Qt::BlockingQueuedConnection);
#ifdef TW_TEST_TLS_RELAY
    if (mode == Mode::Https && m_port != 0)
        startRelay();
#endif
}

// Closing the relay's control connection comes first. Quitting the thread then finishes it, which
// deletes the listener there.
TestServiceServer::~TestServiceServer()
{
    // The relay, if any, ends when this connection closes.
    m_relayControl.reset();
    m_thread.quit();
    m_thread.wait();
}

#ifdef TW_TEST_TLS_RELAY
// Hands the plain port to the relay and puts the relay's TLS port in m_port. m_port is cleared
// first, so any failure leaves no port and an m_error. The relay gets the certificate, the key,
// the plain port and a control port; it calls back there and writes its port as one line.
void TestServiceServer::startRelay()
{
    const quint16 plainPort = m_port;
    m_port = 0;
    QTcpServer control;
    if (!control.listen(QHostAddress::LocalHost, 0)) {
        m_error =
            QStringLiteral("no port for the TLS relay to call back: ") + control.errorString();
        return;
    }
    const QString relay = QStringLiteral(TW_TEST_TLS_RELAY);
    if (!QProcess::startDetached(
            relay, {QStringLiteral(TW_TEST_RELAY_CERTIFICATE), QStringLiteral(TW_TEST_RELAY_KEY),
                    QString::number(plainPort), QString::number(control.serverPort())})) {
        m_error = QStringLiteral("the TLS relay cannot be started: ") + relay;
        return;
    }
    if (!control.waitForNewConnection(60000)) {
        m_error = QStringLiteral("the TLS relay did not call back: ") + relay;
        return;
    }
    m_relayControl.reset(control.nextPendingConnection());
    m_relayControl->setParent(nullptr); // outlives the control server
    QByteArray line;
    // Reads until a newline, waiting up to 60 seconds for each piece.
    while (!line.endsWith('\n') && m_relayControl->waitForReadyRead(60000))
        line += m_relayControl->readAll();
    // Text that is not a port number becomes 0, which is reported as an error.
    m_port = line.trimmed().toUShort();
    if (m_port == 0)
        m_error = QStringLiteral("the TLS relay named no port");
}
#endif

QString TestServiceServer::endpoint(const QString& path) const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_port) + path;
}

QString TestServiceServer::url(const QString& path) const
{
    return (m_mode == Mode::Https ? QStringLiteral("https://") : QStringLiteral("http://")) +
           endpoint(path);
}

QString TestServiceServer::certificateFile() const
{
    return m_mode == Mode::Https ? QStringLiteral(TW_TEST_CERTIFICATE) : QString();
}

// Affects only requests parsed after this call; answers already scheduled keep their own copy.
void TestServiceServer::setReply(const Reply& reply)
{
    QMutexLocker lock(&m_state.mutex);
    m_state.reply = reply;
}

QList<TestServiceServer::Request> TestServiceServer::requests() const
{
    QMutexLocker lock(&m_state.mutex);
    return m_state.requests;
}

void TestServiceServer::clearRequests()
{
    QMutexLocker lock(&m_state.mutex);
    m_state.requests.clear();
}

// Decodes a form-encoded body into pairs, keeping their order and any repeats. Plus signs become
// spaces before percent decoding, so "%2B" still yields '+'. "a=1+2&b" gives ("a", "1 2") and
// ("b", ""), and an empty body gives no fields.
QList<QPair<QString, QString>> TestServiceServer::formFields(const QByteArray& body)
{
    QList<QPair<QString, QString>> fields;
    if (body.isEmpty())
        return fields;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const auto decode = [](QByteArray text) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
        };
        fields += {decode(equals < 0 ? pair : pair.left(equals)),
                   decode(equals < 0 ? QByteArray() : pair.mid(equals + 1))};
    }
    return fields;
}
