// Starts the built program as installed for every user, ends it outright and starts it again:
// the list it showed comes back from the per-user data folder.

#include "testfiles.h"
#include "testmedia.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestE2EListState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theListSurvivesAKill();
    void aDamagedFileDoesNotHoldUpTheStart();
    void theHeadlessCommandKeepsNoList();

private:
    // The program started with its own home, configuration and data folders.
    std::unique_ptr<QProcess> startProgram(const QStringList& arguments);
    // Each source the state file lists, with its state and, once done, its status; one line
    // saying why when the file is not there or not a list.
    QStringList kept() const;
    QString stateFile() const { return m_dir.filePath("home/data/ORVANTE/Tonewright/list.json"); }

    QTemporaryDir m_dir;
    QString m_program;
    QString m_clip;
};

void TestE2EListState::initTestCase()
{
    // Installed: <prefix>/bin with the documentation in <prefix>/share/doc/tonewright, so that
    // nothing is kept beside the program.
    m_program = m_dir.filePath("prefix/bin/" + testfiles::programFileName());
    QVERIFY(QDir().mkpath(m_dir.filePath("prefix/bin")));
    QVERIFY(QDir().mkpath(m_dir.filePath("prefix/share/doc/tonewright")));
    QVERIFY(testfiles::copyProgram(TONEWRIGHT_EXE, m_program));
    QVERIFY(QDir().mkpath(m_dir.filePath("home/.config/ORVANTE")));
    QVERIFY(testfiles::write(m_dir.filePath("home/.config/ORVANTE/Tonewright.conf"),
                             "[Settings]\nShowUpdate=0\n"));
    m_clip = m_dir.filePath("media/clip.mp4");
    QVERIFY(QDir().mkpath(m_dir.filePath("media")));
    QVERIFY(testmedia::videoWithSound(m_clip));
}

std::unique_ptr<QProcess> TestE2EListState::startProgram(const QStringList& arguments)
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", m_dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", m_dir.filePath("home/.config"));
    env.insert("XDG_DATA_HOME", m_dir.filePath("home/data"));
    program->setProcessEnvironment(env);
    program->setWorkingDirectory(m_dir.path());
    program->setStandardInputFile(QProcess::nullDevice());
    program->setProcessChannelMode(QProcess::ForwardedChannels);
    program->start(m_program, arguments);
    return program;
}

QStringList TestE2EListState::kept() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(testfiles::read(stateFile()), &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || root.value("format") != "tonewright-list" ||
        root.value("version") != 1)
        return {"no list: " + error.errorString()};
    QStringList lines;
    const QJsonArray entries = root.value("entries").toArray();
    for (const QJsonValue& entry : entries) {
        const QJsonObject row = entry.toObject();
        QString line = QFileInfo(row.value("source").toString()).fileName() + " " +
                       row.value("state").toString();
        if (row.contains("result"))
            line += " " + row.value("result").toObject().value("status").toString();
        lines << line;
    }
    return lines;
}

void TestE2EListState::theListSurvivesAKill()
{
#ifdef Q_OS_WIN
    QSKIP("the list is kept in the profile's local application data folder, which a test cannot "
          "move");
#else
    const QString gone = m_dir.filePath("media/gone.mp4");
    const QString added = m_dir.filePath("media/added.mp4");
    QVERIFY(QFile::copy(m_clip, gone) && QFile::copy(m_clip, added));

    // Files handed over as "Open With" does: listed, not converted.
    auto first = startProgram({m_clip, gone});
    QVERIFY(first->waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(kept(), (QStringList{"clip.mp4 waiting", "gone.mp4 waiting"}), 30000);
    first->kill();
    QVERIFY(first->waitForFinished());
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);
    // Kept per user, nothing beside the installed program.
    QCOMPARE(QDir(m_dir.filePath("prefix/bin")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"tonewright"});

    QVERIFY(QFile::remove(gone));
    auto second = startProgram({added});
    QVERIFY(second->waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(
        kept(), (QStringList{"clip.mp4 waiting", "gone.mp4 done missing", "added.mp4 waiting"}),
        30000);
    second->terminate();
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(QDir(QFileInfo(stateFile()).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"list.json"});
#endif
}

void TestE2EListState::aDamagedFileDoesNotHoldUpTheStart()
{
#ifdef Q_OS_WIN
    QSKIP("the list is kept in the profile's local application data folder, which a test cannot "
          "move");
#else
    QVERIFY(QDir().mkpath(QFileInfo(stateFile()).path()));
    QVERIFY(testfiles::write(stateFile(), "{\"format\":\"someone-else\",\"version\":1}"));
    auto program = startProgram({m_clip});
    QVERIFY(program->waitForStarted());
    // No box waits for a click: the program goes on and keeps its new list.
    QTRY_COMPARE_WITH_TIMEOUT(kept(), QStringList{"clip.mp4 waiting"}, 30000);
    const QStringList aside =
        QDir(QFileInfo(stateFile()).path()).entryList({"list.json.damaged-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(testfiles::read(QFileInfo(stateFile()).path() + "/" + aside.first()),
             QByteArray("{\"format\":\"someone-else\",\"version\":1}"));
    program->terminate();
    QVERIFY(program->waitForFinished(30000));
#endif
}

void TestE2EListState::theHeadlessCommandKeepsNoList()
{
    QVERIFY(!QFileInfo::exists(stateFile()) || QFile::remove(stateFile()));
    auto program = startProgram({"--convert", "--destination", m_dir.filePath("headless"), m_clip});
    QVERIFY(program->waitForFinished(60000));
    QCOMPARE(program->exitCode(), 0);
    QVERIFY(QFileInfo::exists(m_dir.filePath("headless/clip.mp3")));
#ifndef Q_OS_WIN // where the list lies in the profile, out of the test's reach
    QVERIFY(!QFileInfo::exists(stateFile()));
#endif
}

QTEST_GUILESS_MAIN(TestE2EListState)
#include "test_e2e_liststate.moc"
