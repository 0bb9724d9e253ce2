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

Parse parseRequest(const QByteArray& data, TestServiceServer::Request* request)
{
    if (data.isEmpty())
        return Parse::Incomplete;
    // A method starts with a capital letter; a TLS greeting starts with byte 0x16.
    if (data[0] < 'A' || data[0] > 'Z')
        return Parse::Malformed;
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return data.size() > kMaxHeaderBytes ? Parse::Malformed : Parse::Incomplete;

    QList<QByteArray> lines;
    for (qsizetype start = 0; start <= headerEnd;) {
        qsizetype end = data.indexOf("\r\n", start);
        if (end < 0 || end > headerEnd)
            end = headerEnd;
        lines += data.mid(start, end - start);
        start = end + 2;
    }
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
    if (data.size() - bodyStart < length)
        return Parse::Incomplete;
    parsed.body = data.mid(bodyStart, qsizetype(length));
    *request = parsed;
    return Parse::Complete;
}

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
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        serve(socket);
        if (secure != nullptr)
            secure->startServerEncryption();
    }

private:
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
            if (parse == Parse::Malformed) {
                Reply bad;
                bad.status = 400;
                bad.body = "Bad Request";
                answer(socket, bad);
                return;
            }
            Reply reply;
            {
                QMutexLocker lock(&m_state->mutex);
                m_state->requests += request;
                reply = m_state->reply;
            }
            if (reply.hang)
                return;
            if (reply.delayMs > 0)
                QTimer::singleShot(reply.delayMs, socket,
                                   [socket, reply] { answer(socket, reply); });
            else
                answer(socket, reply);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    }

    State* m_state;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

TestServiceServer::TestServiceServer(Mode mode) : m_mode(mode)
{
    QSslCertificate certificate;
    QSslKey key;
    if (mode == Mode::Https) {
        if (!QSslSocket::supportsSsl()) {
            m_error = QStringLiteral("Qt has no TLS backend here");
            return;
        }
        if (!makeCertificate())
            return;
        QFile certificateFile(m_dir.filePath(QStringLiteral("cert.pem")));
        QFile keyFile(m_dir.filePath(QStringLiteral("key.pem")));
        if (certificateFile.open(QIODevice::ReadOnly))
            certificate = QSslCertificate(certificateFile.readAll(), QSsl::Pem);
        if (keyFile.open(QIODevice::ReadOnly))
            key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        if (certificate.isNull() || key.isNull()) {
            m_error = QStringLiteral("the certificate or key made by openssl cannot be read");
            return;
        }
    }

    auto* listener = new Listener(&m_state, certificate, key);
    listener->moveToThread(&m_thread);
    // The listener and its connections end in their own thread when it finishes.
    QObject::connect(&m_thread, &QThread::finished, listener, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(
        listener,
        [this, listener] {
            if (listener->listen(QHostAddress::LocalHost, 0))
                m_port = listener->serverPort();
            else
                m_error = listener->errorString();
        },
        Qt::BlockingQueuedConnection);
}

TestServiceServer::~TestServiceServer()
{
    m_thread.quit();
    m_thread.wait();
}

bool TestServiceServer::makeCertificate()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the certificate");
        return false;
    }
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("key.pem")),
                   QStringLiteral("-out"), m_dir.filePath(QStringLiteral("cert.pem"))});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl could not make a certificate: ") + openssl.errorString() +
                  QLatin1Char(' ') + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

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
    return m_mode == Mode::Https ? m_dir.filePath(QStringLiteral("cert.pem")) : QString();
}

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
