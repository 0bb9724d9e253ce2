// tw_tls_relay CERTIFICATE KEY PLAIN_PORT CONTROL_PORT
//
// Listens on 127.0.0.1 for TLS connections with the PEM certificate and key, and relays each
// connection's plain bytes to and from 127.0.0.1:PLAIN_PORT, closing either side when the other
// closes. It connects first to 127.0.0.1:CONTROL_PORT, writes the port it listens on there as a
// line, and ends when that connection closes, so it never outlives the test that started it.

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <unistd.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TlsRelay : public QTcpServer
{
public:
    TlsRelay(const QSslCertificate& certificate, const QSslKey& key, quint16 plainPort)
        : m_certificate(certificate), m_key(key), m_plainPort(plainPort)
    {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* secure = new QSslSocket(this);
        if (!secure->setSocketDescriptor(descriptor)) {
            delete secure;
            return;
        }
        secure->setLocalCertificate(m_certificate);
        secure->setPrivateKey(m_key);
        secure->setPeerVerifyMode(QSslSocket::VerifyNone);
        auto* plain = new QTcpSocket(secure);

        // What the client sends goes on once the plain side stands; the handshake starts at once,
        // as a server's does.
        connect(secure, &QSslSocket::readyRead, plain, [secure, plain] {
            if (plain->state() == QAbstractSocket::ConnectedState)
                plain->write(secure->readAll());
        });
        connect(plain, &QTcpSocket::connected, secure,
                [secure, plain] { plain->write(secure->readAll()); });
        connect(plain, &QTcpSocket::readyRead, secure,
                [secure, plain] { secure->write(plain->readAll()); });
        // The plain server ends its reply by closing: the client sees the close after the last
        // byte, so a reply without a length ends where it should.
        const auto plainEnded = [secure, plain] {
            if (secure->state() == QAbstractSocket::UnconnectedState)
                return;
            secure->write(plain->readAll());
            secure->disconnectFromHost();
        };
        connect(plain, &QTcpSocket::disconnected, secure, plainEnded);
        connect(plain, &QTcpSocket::errorOccurred, secure, plainEnded);
        connect(secure, &QSslSocket::disconnected, secure, [secure, plain] {
            plain->disconnectFromHost();
            secure->deleteLater();
        });
        connect(secure, &QSslSocket::errorOccurred, secure, [secure](QAbstractSocket::SocketError) {
            if (secure->state() == QAbstractSocket::UnconnectedState)
                secure->deleteLater();
        });

        plain->connectToHost(QHostAddress::LocalHost, m_plainPort);
        secure->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    quint16 m_plainPort;
};

int main(int argc, char** argv)
{
    // Runs on in a child of its own and leaves at once: a Wine program whose own child ends
    // while it shuts down can hang in its exit.
    if (::fork() > 0)
        return 0;
    ::setsid();
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5) {
        std::fputs("usage: tw_tls_relay CERTIFICATE KEY PLAIN_PORT CONTROL_PORT\n", stderr);
        return 2;
    }
    const QSslCertificate certificate(readFile(arguments[1]), QSsl::Pem);
    const QSslKey key(readFile(arguments[2]), QSsl::Rsa, QSsl::Pem);
    const quint16 plainPort = arguments[3].toUShort();
    const quint16 controlPort = arguments[4].toUShort();
    if (certificate.isNull() || key.isNull() || plainPort == 0 || controlPort == 0) {
        std::fputs("tw_tls_relay: unreadable certificate or key, or no port\n", stderr);
        return 2;
    }

    QTcpSocket control;
    control.connectToHost(QHostAddress::LocalHost, controlPort);
    if (!control.waitForConnected(30000)) {
        std::fprintf(stderr, "tw_tls_relay: no control connection: %s\n",
                     qPrintable(control.errorString()));
        return 1;
    }
    TlsRelay relay(certificate, key, plainPort);
    if (!relay.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "tw_tls_relay: %s\n", qPrintable(relay.errorString()));
        return 1;
    }
    QObject::connect(&control, &QTcpSocket::disconnected, &app, &QCoreApplication::quit);
    QObject::connect(&control, &QTcpSocket::errorOccurred, &app, &QCoreApplication::quit);
    control.write(QByteArray::number(relay.serverPort()) + '\n');
    return app.exec();
}
