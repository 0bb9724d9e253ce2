#include "platform/lockedfile.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

class TestLockedFile : public QObject
{
    Q_OBJECT

private slots:
    void heldFilesStayAndReleasedOnesGo();
    void onlyNewPlainFilesAreMadeOrRemoved();
};

void TestLockedFile::heldFilesStayAndReleasedOnesGo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(".out.tonewright-abcd1234.mp3");
    platform::LockedFile file;
    int error = 0;
    QVERIFY(file.create(path, &error));
    QVERIFY(file.isHeld());
    QVERIFY(testfiles::write(path, "written by FFmpeg"));
    // Another holder's clean-up (another open of the file) meets the lock.
    QVERIFY(!platform::removeIfUnlocked(path));
    QCOMPARE(testfiles::read(path), QByteArray("written by FFmpeg"));
    QVERIFY(platform::syncFile(path, &error));
    file.release();
    QVERIFY(!file.isHeld());
    QVERIFY(platform::removeIfUnlocked(path));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(platform::syncFolder(dir.path(), &error));
}

void TestLockedFile::onlyNewPlainFilesAreMadeOrRemoved()
{
    QTemporaryDir dir;
    const QString taken = dir.filePath("taken");
    QVERIFY(testfiles::write(taken, "theirs"));
    const QString link = dir.filePath("link");
    QVERIFY(QFile::link(dir.filePath("nowhere"), link));
    platform::LockedFile file;
    int error = 0;
    QVERIFY(!file.create(taken, &error));
    QCOMPARE(error, EEXIST);
    // Never through a link, not even a dangling one.
    QVERIFY(!file.create(link, &error));
    QCOMPARE(error, EEXIST);
    QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
    QVERIFY(!file.isHeld());
    QVERIFY(!file.create(dir.filePath("missing/folder"), &error));
    QCOMPARE(error, ENOENT);

    // Links and folders are not removed; an unlocked plain file is.
    QVERIFY(QDir().mkdir(dir.filePath("folder")));
    QVERIFY(!platform::removeIfUnlocked(link));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(!platform::removeIfUnlocked(dir.filePath("folder")));
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    QVERIFY(!platform::removeIfUnlocked(dir.filePath("missing")));
    QVERIFY(platform::removeIfUnlocked(taken));
    int failed = 0;
    QVERIFY(!platform::syncFolder(dir.filePath("missing"), &failed));
    QCOMPARE(failed, ENOENT);
}

QTEST_GUILESS_MAIN(TestLockedFile)
#include "test_lockedfile.moc"
