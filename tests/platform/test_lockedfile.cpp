/*
 * Tests platform::LockedFile with removeIfUnlocked, syncFile and syncFolder on real files in a
 * temporary folder. The first slot follows a lock's life: create holds the file, writes through
 * another open still succeed, clean-up refuses it, and only after release does removeIfUnlocked
 * delete it. The second checks that create only makes a new plain file, reporting kErrorNameTaken
 * or kErrorNoFolder through its int out-parameter, and that removal spares links, folders and
 * missing names.
 */
#include "platform/lockedfile.h"
#include "platform/systemerror.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
    // A separate open of the held file writes normally; the lock stops removal, not writing.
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
    platform::LockedFile file;
    int error = 0;
    // An existing name is not taken over; create fails with kErrorNameTaken.
    QVERIFY(!file.create(taken, &error));
    QCOMPARE(error, platform::kErrorNameTaken);
#ifndef Q_OS_WIN // QFile::link makes a shortcut file there, not a link the system follows
    const QString link = dir.filePath("link");
    QVERIFY(QFile::link(dir.filePath("nowhere"), link));
    // Never through a link, not even a dangling one.
    QVERIFY(!file.create(link, &error));
    QCOMPARE(error, platform::kErrorNameTaken);
    // The failed create did not make the link's target either.
    QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
#endif
    // After only failed creates the object holds nothing.
    QVERIFY(!file.isHeld());
    QVERIFY(!file.create(dir.filePath("missing/folder"), &error));
    QCOMPARE(error, platform::kErrorNoFolder);

    // Links and folders are not removed; an unlocked plain file is.
    QVERIFY(QDir().mkdir(dir.filePath("folder")));
#ifndef Q_OS_WIN
    QVERIFY(!platform::removeIfUnlocked(link));
    QVERIFY(QFileInfo(link).isSymLink());
#endif
    QVERIFY(!platform::removeIfUnlocked(dir.filePath("folder")));
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    QVERIFY(!platform::removeIfUnlocked(dir.filePath("missing")));
    QVERIFY(platform::removeIfUnlocked(taken));
    // A fresh variable, so the kErrorNotFound seen is syncFolder's own report.
    int failed = 0;
    QVERIFY(!platform::syncFolder(dir.filePath("missing"), &failed));
    QCOMPARE(failed, platform::kErrorNotFound);
}

QTEST_GUILESS_MAIN(TestLockedFile)
#include "test_lockedfile.moc"
