#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// Files handed to a new start of the program (Open With, for one) go to the window already
// open for the same user and display, instead of a second window. The window listens on a local
// endpoint only that user can reach; a new start passes its paths there and ends.
class WindowHandOver : public QObject
{
    Q_OBJECT

public:
    // At most this many paths, of this many bytes in all, go in one hand-over.
    static constexpr int kMaxPaths = 100000;
    static constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;

    explicit WindowHandOver(QObject* parent = nullptr);

    // Passes the absolute paths to the running window. True when one took them; false, soon,
    // when none answers. Called before this start has a window of its own, so it may wait.
    static bool passToRunningWindow(const QStringList& paths);

    // What goes over the connection for the paths: its length, then the paths.
    static QByteArray encode(const QStringList& paths);

    // Starts listening for later starts. A window that already listens and answers keeps its
    // endpoint; one left behind by a program that ended without closing is taken over.
    bool listen();

signals:
    // Another start passed these absolute paths.
    void pathsReceived(const QStringList& paths);

private:
    void accept();
    void read(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
};
