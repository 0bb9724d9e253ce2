/*
 * Hands paths from a new start to the window already open, over a local socket.
 * passToRunningWindow sends one message framed by encode and waits for a one-byte reply. listen
 * sets up the server whose accept and read check each message and emit pathsReceived. A peer of
 * another user, or anything out of bounds, ends the connection.
 */
#include "app/windowhandover.h"

#include "platform/localendpoint.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>

namespace {

constexpr quint32 kMagic = 0x54574f31; // "TWO1": a hand-over of paths, first version
// Sender and receiver fix the same stream version, so the length and the path list are laid out
// alike on both ends.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;
constexpr char kTaken = 'K';
// A window that does not answer within these is taken for gone.
constexpr int kConnectMs = 1000;
constexpr int kReplyMs = 3000;

bool isAcceptablePath(const QString& path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && !path.contains(QChar(0));
}

void drop(QLocalSocket* socket)
{
    socket->abort();
    socket->deleteLater();
}

} // namespace

WindowHandOver::WindowHandOver(QObject* parent) : QObject(parent) {}

// The message is built first so that its size is known; the frame is then that size as an
// eight-byte qint64, followed by the message.
QByteArray WindowHandOver::encode(const QStringList& paths)
{
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << kMagic << paths;
    }
    QByteArray framed;
    QDataStream out(&framed, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << qint64(message.size());
    return framed + message;
}

bool WindowHandOver::passToRunningWindow(const QStringList& paths)
{
    const QByteArray framed = encode(paths);
    // The frame limit is the message limit plus the eight length bytes, the same bound that read
    // enforces on the other side.
    if (paths.isEmpty() || paths.size() > kMaxPaths ||
        framed.size() > kMaxMessageBytes + qint64(sizeof(qint64)))
        return false;

    QLocalSocket socket;
    socket.connectToServer(platform::windowEndpointName());
    if (!socket.waitForConnected(kConnectMs))
        return false;
    // Paths name the user's files: they go to no one else.
    if (!platform::peerIsSameUser(socket.socketDescriptor()))
        return false;
    socket.write(framed);
    // A local write may not go out at once, so this waits until every byte is sent before it
    // expects the reply.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kReplyMs))
            return false;
    }
    if (!socket.waitForReadyRead(kReplyMs))
        return false;
    char reply = 0;
    return socket.read(&reply, 1) == 1 && reply == kTaken;
}

bool WindowHandOver::listen()
{
    const QString name = platform::windowEndpointName();
    // A window that answers there stays the one new starts reach.
    {
        // Connecting first tells a live window from a stale endpoint: only when nothing answers
        // does this start take the name.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(kConnectMs))
            return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(8);
    connect(m_server, &QLocalServer::newConnection, this, &WindowHandOver::accept);
    if (m_server->listen(name))
        return true;
    // Left behind by a program that ended without closing.
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

void WindowHandOver::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!platform::peerIsSameUser(socket->socketDescriptor())) {
            drop(socket);
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // The message may already be buffered, or may arrive in pieces later, so read runs now and
        // again on each readyRead.
        read(socket);
    }
}

void WindowHandOver::read(QLocalSocket* socket)
{
    // Length first, then the message; anything out of bounds ends the connection.
    constexpr qint64 kLengthBytes = sizeof(qint64);
    if (socket->bytesAvailable() < kLengthBytes)
        return;
    qint64 size = 0;
    {
        // peek leaves the length in the buffer, so a message that is not yet complete is read
        // again from its start next time.
        QDataStream in(socket->peek(kLengthBytes));
        in.setVersion(kStreamVersion);
        in >> size;
    }
    if (size <= 0 || size > kMaxMessageBytes) {
        drop(socket);
        return;
    }
    if (socket->bytesAvailable() < kLengthBytes + size)
        return;
    socket->skip(kLengthBytes);
    const QByteArray message = socket->read(size);
    QDataStream in(message);
    in.setVersion(kStreamVersion);
    quint32 magic = 0;
    QStringList paths;
    in >> magic >> paths;
    // atEnd rejects any bytes after the path list, so only a message of exactly the expected form
    // is taken.
    const bool wellFormed = in.status() == QDataStream::Ok && in.atEnd() && magic == kMagic &&
                            !paths.isEmpty() && paths.size() <= kMaxPaths &&
                            std::all_of(paths.cbegin(), paths.cend(), isAcceptablePath);
    if (!wellFormed) {
        drop(socket);
        return;
    }
    socket->write(&kTaken, 1);
    socket->disconnectFromServer();
    emit pathsReceived(paths);
}
