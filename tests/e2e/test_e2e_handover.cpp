// Files opened while the program's window is open go to that window: a second start hands them
// over and ends.

#include "app/applicationsetup.h"
#include "app/windowhandover.h"
#include "controls.h"
#include "filelist.h"
#include "formfixture.h"
#include "platform/localendpoint.h"
#include "testfiles.h"
#include "testmedia.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

QStringList listed(const MainWindow& form)
{
    QStringList paths;
    const auto* list = control<QTreeView>(&form, "fileList");
    for (int i = 0; i < filelist::count(list); ++i)
        paths << filelist::text(list, i, 0);
    return paths;
}

// Whether a window listens: its socket file is there on Linux; on Windows its named pipe is,
// looked at without connecting to it.
bool windowListens()
{
#ifdef Q_OS_WIN
    const QString pipe = QStringLiteral("\\\\.\\pipe\\") + platform::windowEndpointName();
    return ::WaitNamedPipeW(reinterpret_cast<const wchar_t*>(pipe.utf16()), 1) ||
           ::GetLastError() == ERROR_SEM_TIMEOUT;
#else
    return QFileInfo::exists(platform::windowEndpointName());
#endif
}

} // namespace

class TestE2EHandOver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void filesGoToTheOpenWindow();
    void secondProgramHandsOverToTheFirst();
    void withoutAWindowTheStartOpensItsOwn();
    void laterWindowLeavesTheEndpointToTheFirst();
    void commandLineConversionIsNotHandedOver();
    void malformedHandOverIsRefused();

private:
    // Starts a copy of the program in a folder of its own, from `folder`.
    void startProgram(QProcess& process, const QStringList& arguments,
                      const QString& folder = QString());

    QTemporaryDir m_dir;
    QString m_program;
    QString m_clip;
    std::unique_ptr<FormFixture> m_fixture;
    std::unique_ptr<QProcess> m_first;
};

void TestE2EHandOver::initTestCase()
{
    setUpApplication();
    QVERIFY(QDir().mkpath(m_dir.filePath("program")));
    m_program = m_dir.filePath("program/" + testfiles::programFileName());
    QVERIFY(testfiles::copyProgram(TONEWRIGHT_EXE, m_program));
    m_clip = m_dir.filePath("videos/clip one.mp4");
    QVERIFY(QDir().mkpath(m_dir.filePath("videos")));
    QVERIFY(testmedia::videoWithSound(m_clip));
}

void TestE2EHandOver::init()
{
    m_fixture = std::make_unique<FormFixture>();
}

void TestE2EHandOver::cleanup()
{
    if (m_first && m_first->state() != QProcess::NotRunning) {
        m_first->terminate();
        // Windows asks a program to end through its windows, and on the offscreen platform it
        // has none; it must not live on, holding the endpoint, into the next test.
        if (!m_first->waitForFinished(10000)) {
            m_first->kill();
            m_first->waitForFinished(30000);
        }
    }
    m_first.reset();
    m_fixture.reset();
    QLocalServer::removeServer(platform::windowEndpointName());
}

void TestE2EHandOver::startProgram(QProcess& process, const QStringList& arguments,
                                   const QString& folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", m_fixture->home.path());
    environment.insert("XDG_CONFIG_HOME", m_fixture->home.filePath(".config"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.isEmpty() ? m_dir.path() : folder);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(m_program, arguments);
    QVERIFY(process.waitForStarted());
}

void TestE2EHandOver::filesGoToTheOpenWindow()
{
    auto form = m_fixture->start();
    QVERIFY(form);
    WindowHandOver handOver;
    connect(&handOver, &WindowHandOver::pathsReceived, form.get(), &MainWindow::addHandedOver);
    QVERIFY(handOver.listen());
    form->show();
    form->showMinimized();

    // "Open With" with a path relative to the caller's folder, and a folder.
    QProcess second;
    startProgram(second, {"clip one.mp4", "."}, m_dir.filePath("videos"));
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // Listed as a drop of them would be: the folder's one video is there once.
    QTRY_COMPARE(listed(*form), QStringList{m_clip});
    QVERIFY(!form->isMinimized());
}

void TestE2EHandOver::secondProgramHandsOverToTheFirst()
{
    m_first = std::make_unique<QProcess>();
    startProgram(*m_first, {});
    // The first window listens once it is up.
    QTRY_VERIFY_WITH_TIMEOUT(windowListens(), 30000);

    QProcess second;
    startProgram(second, {m_clip});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(m_first->state(), QProcess::Running);
}

void TestE2EHandOver::withoutAWindowTheStartOpensItsOwn()
{
#ifndef Q_OS_WIN
    // A stale endpoint, left by a program killed outright, is taken over. (Windows removes a
    // named pipe with the last program that has it.)
    QVERIFY(testfiles::write(platform::windowEndpointName(), ""));
#endif
    m_first = std::make_unique<QProcess>();
    startProgram(*m_first, {m_clip});
    // It listens itself, so it did not end after the hand-over failed: it runs a window.
    QTRY_VERIFY_WITH_TIMEOUT(WindowHandOver::passToRunningWindow({m_clip}), 30000);
    QCOMPARE(m_first->state(), QProcess::Running);
}

void TestE2EHandOver::laterWindowLeavesTheEndpointToTheFirst()
{
    WindowHandOver first;
    QSignalSpy received(&first, &WindowHandOver::pathsReceived);
    QVERIFY(first.listen());

    // A second window, started without files, comes up (it writes its settings at start).
    QFile::remove(m_dir.filePath("program/settings.ini"));
    m_first = std::make_unique<QProcess>();
    startProgram(*m_first, {});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_dir.filePath("program/settings.ini")), 30000);
    // Files opened now still go to the first window.
    QProcess third;
    startProgram(third, {m_clip});
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(third.state() == QProcess::NotRunning, 30000);
    QCOMPARE(third.exitCode(), 0);
}

void TestE2EHandOver::commandLineConversionIsNotHandedOver()
{
    WindowHandOver handOver;
    QSignalSpy received(&handOver, &WindowHandOver::pathsReceived);
    QVERIFY(handOver.listen());

    const QString output = m_fixture->home.filePath("out/clip.mp3");
    QProcess script;
    startProgram(script, {"-input", m_clip, "-output", output});
    QTRY_VERIFY_WITH_TIMEOUT(script.state() == QProcess::NotRunning, 120000);
    QCOMPARE(script.exitCode(), 0);
    QVERIFY(QFileInfo(output).size() > 0);
    QCOMPARE(received.count(), 0);
}

void TestE2EHandOver::malformedHandOverIsRefused()
{
    WindowHandOver handOver;
    QSignalSpy received(&handOver, &WindowHandOver::pathsReceived);
    QVERIFY(handOver.listen());

    // Relative paths, or a length beyond the bound: the connection ends without an answer.
    const QList<QByteArray> refused{WindowHandOver::encode({"relative.mp4"}),
                                    WindowHandOver::encode({m_clip, QString()}),
                                    QByteArray(8, '\x7f') + "more"};
    for (const QByteArray& bytes : refused) {
        QLocalSocket socket;
        socket.connectToServer(platform::windowEndpointName());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(bytes);
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(socket.readAll(), QByteArray());
    }
    QCOMPARE(received.count(), 0);

    // And the endpoint still takes a proper hand-over.
    QLocalSocket socket;
    socket.connectToServer(platform::windowEndpointName());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(WindowHandOver::encode({m_clip}));
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received[0][0].toStringList(), QStringList{m_clip});
}

QTEST_MAIN(TestE2EHandOver)
#include "test_e2e_handover.moc"
