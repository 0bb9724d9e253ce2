#include "boxrecorder.h"
#include "platform/desktopopener.h"
#include "testfiles.h"
#include "widgets/shellactions.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

// The desktop's opener is played by a script named xdg-open, first on the search path: it
// notes what it was given and exits with the status the test chose.
class TestShellActions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openerStatusDecidesTheBox_data();
    void openerStatusDecidesTheBox();
    void missingOpenerGivesTheBox();

private:
    void installOpener(int exitStatus);
    QStringList handedOver() const;

    QTemporaryDir m_dir;
    QByteArray m_path;
};

void TestShellActions::init()
{
    m_path = qgetenv("PATH");
    QVERIFY(QDir().mkpath(m_dir.filePath("bin")));
    qputenv("PATH", QFile::encodeName(m_dir.filePath("bin")) + ':' + m_path);
}

void TestShellActions::cleanup()
{
    qputenv("PATH", m_path);
    QFile::remove(m_dir.filePath("bin/xdg-open"));
    QFile::remove(m_dir.filePath("handed"));
}

void TestShellActions::installOpener(int exitStatus)
{
    const QString script = m_dir.filePath("bin/xdg-open");
    QVERIFY(testfiles::write(script, QString("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\nexit %2\n")
                                         .arg(m_dir.filePath("handed"))
                                         .arg(exitStatus)
                                         .toUtf8()));
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList TestShellActions::handedOver() const
{
    return QString::fromUtf8(testfiles::read(m_dir.filePath("handed")))
        .split('\n', Qt::SkipEmptyParts);
}

void TestShellActions::openerStatusDecidesTheBox_data()
{
    QTest::addColumn<int>("exitStatus");
    QTest::newRow("something took it") << 0;
    QTest::newRow("nothing could open it") << 3;
    QTest::newRow("opener failed") << 1;
}

void TestShellActions::openerStatusDecidesTheBox()
{
    QFETCH(int, exitStatus);
    installOpener(exitStatus);
    const QString file = m_dir.filePath("song one.mp3");
    QVERIFY(testfiles::write(file, "x"));
    const QString folder = m_dir.path();
    const QString page = "https://www.orvante.com/help/tonewright/";

    BoxRecorder boxes;
    ShellActions::open(file);
    ShellActions::explore(folder);
    ShellActions::openUrl(QUrl(page));
    QTRY_COMPARE(platform::desktopOpenersPending(), 0);

    QStringList handed = handedOver();
    handed.sort();
    QStringList expected{file, folder, page};
    expected.sort();
    QCOMPARE(handed, expected);

    QStringList named;
    for (const ShownBox& box : std::as_const(boxes.boxes)) {
        QCOMPARE(box.icon, MessageBoxes::Icon::Error);
        named << box.text;
    }
    named.sort();
    if (exitStatus == 0) {
        QCOMPARE(named, QStringList());
    } else {
        QCOMPARE(named.size(), 3);
        QStringList targets{file, folder, page};
        for (const QString& target : targets) {
            QVERIFY2(std::any_of(named.cbegin(), named.cend(),
                                 [&](const QString& text) { return text.contains(target); }),
                     qPrintable(target));
        }
    }
}

void TestShellActions::missingOpenerGivesTheBox()
{
    // A search path without any xdg-open.
    qputenv("PATH", QFile::encodeName(m_dir.filePath("bin")));
    BoxRecorder boxes;
    ShellActions::openUrl(QUrl("https://www.orvante.com/"));
    QTRY_COMPARE(platform::desktopOpenersPending(), 0);
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes[0].text.contains("https://www.orvante.com/"));
}

QTEST_MAIN(TestShellActions)
#include "test_shellactions.moc"
