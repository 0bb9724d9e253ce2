/*
 * Checks platform::renameNoReplace in a temporary folder: a free name is taken, while an existing
 * file, folder, dangling link or link keeps its name and the call reports EEXIST, or ENOENT when
 * there is no source. The same rows run again in a copy of this executable whose main installs a
 * seccomp filter that makes renameat2() fail with EINVAL or ENOSYS, so the function must give the
 * same results without that call. An environment variable carries the error code from the parent
 * to the copy, and kernelRefusesRenameat2 proves inside the copy that the filter is in place.
 */
#include "platform/renamenoreplace.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Set in a copy of this test run as a kernel or file system that cannot rename without
// replacing would: renameat2() fails with this error code.
const char* const kRefusedVariable = "TW_TEST_RENAMEAT2_ERROR";

// Installs a classic BPF seccomp program that stays on this process for the rest of its life, and
// returns false if either prctl() fails. Setting no-new-privileges first lets an unprivileged
// process install a filter.
bool refuseRenameat2(int error)
{
    // The program loads the system call number. On SYS_renameat2 the jump falls through to return
    // the error, and any other call skips one instruction to be allowed. The error is masked to
    // the SECCOMP_RET_DATA bits, which carry the errno the call fails with.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {sizeof filter / sizeof filter[0], filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

class TestRenameNoReplace : public QObject
{
    Q_OBJECT

private slots:
    void rename_data();
    void rename();
    void withoutKernelSupport_data();
    void withoutKernelSupport();
    void kernelRefusesRenameat2();
};

void TestRenameNoReplace::rename_data()
{
    // What the new name holds before: "nothing", "file", "folder", "dangling link", "link".
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("sourceExists");
    QTest::addColumn<int>("error"); // 0: renamed
    QTest::newRow("free name") << "nothing" << true << 0;
    QTest::newRow("a file there") << "file" << true << EEXIST;
    QTest::newRow("a folder there") << "folder" << true << EEXIST;
    // The link itself holds the name even though its target is missing, so the name counts as
    // taken.
    QTest::newRow("a dangling link there") << "dangling link" << true << EEXIST;
    QTest::newRow("a link to a file there") << "link" << true << EEXIST;
    // Nothing exists at either name, so the failure is ENOENT rather than EEXIST.
    QTest::newRow("no file to rename") << "nothing" << false << ENOENT;
}

void TestRenameNoReplace::rename()
{
    QFETCH(QString, target);
    QFETCH(bool, sourceExists);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString from = dir.filePath(".audio.tmp.mp3");
    const QString to = dir.filePath("audio.mp3");
    const QString elsewhere = dir.filePath("elsewhere.mp3");
    if (sourceExists)
        QVERIFY(testfiles::write(from, "whole audio"));
    if (target == "file")
        QVERIFY(testfiles::write(to, "theirs"));
    else if (target == "folder")
        QVERIFY(QDir().mkdir(to));
    else if (target == "dangling link")
        QVERIFY(QFile::link(elsewhere, to));
    else if (target == "link")
        QVERIFY(testfiles::write(elsewhere, "theirs") && QFile::link(elsewhere, to));

    int reported = 0;
    // The return value says whether the rename happened; reported is checked only on failure.
    QCOMPARE(platform::renameNoReplace(from, to, &reported), error == 0);
    if (error == 0) {
        QCOMPARE(testfiles::read(to), QByteArray("whole audio"));
        QVERIFY(!QFileInfo::exists(from));
        return;
    }
    QCOMPARE(reported, error);
    QCOMPARE(QFileInfo::exists(from), sourceExists);
    if (sourceExists)
        QCOMPARE(testfiles::read(from), QByteArray("whole audio"));
    // Whatever had the name keeps it, untouched.
    if (target == "file" || target == "link")
        QCOMPARE(testfiles::read(to), QByteArray("theirs"));
    if (target == "folder")
        QVERIFY(QFileInfo(to).isDir());
    // Covers both link rows: the link must still point where it did, so it was neither replaced
    // nor followed.
    if (target.endsWith("link"))
        QCOMPARE(QFileInfo(to).symLinkTarget(), elsewhere);
    // Since the dangling link was not followed, nothing may have been created at its target.
    if (target == "dangling link")
        QVERIFY(!QFileInfo::exists(elsewhere));
}

void TestRenameNoReplace::withoutKernelSupport_data()
{
    QTest::addColumn<int>("error");
    QTest::newRow("file system without support") << EINVAL;
    QTest::newRow("kernel without the call") << ENOSYS;
}

void TestRenameNoReplace::withoutKernelSupport()
{
    QFETCH(int, error);
    if (qEnvironmentVariableIsSet(kRefusedVariable))
        QSKIP("this is the copy that runs without kernel support");
    // The same cases once more, in a copy of this program whose renameat2() always fails.
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kRefusedVariable, QString::number(error));
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    // Runs only these two functions in the copy. Main there installs the filter before QTest
    // starts, so every rename row meets a failing renameat2().
    copy.start(QCoreApplication::applicationFilePath(), {"kernelRefusesRenameat2", "rename"});
    QVERIFY(copy.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(copy.readAll());
    QVERIFY2(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0, qPrintable(output));
    // A skipped function prints SKIP rather than PASS. This line therefore shows that the copy
    // really had the filter, and that its rename rows did not pass through the real call.
    QVERIFY2(output.contains("PASS   : TestRenameNoReplace::kernelRefusesRenameat2()"),
             qPrintable(output));
}

void TestRenameNoReplace::kernelRefusesRenameat2()
{
    const QByteArray refused = qgetenv(kRefusedVariable);
    if (refused.isEmpty())
        QSKIP("only the copy without kernel support runs this");
    QTemporaryDir dir;
    const QByteArray from = QFile::encodeName(dir.filePath("a"));
    QVERIFY(testfiles::write(dir.filePath("a"), "x"));
    // Cleared so that a value left over from an earlier call cannot match the expected code.
    errno = 0;
    QCOMPARE(syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD,
                     QFile::encodeName(dir.filePath("b")).constData(), 1),
             -1L);
    QCOMPARE(errno, refused.toInt());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray refused = qgetenv(kRefusedVariable);
    // The filter goes in before any test runs. Exit code 100 tells the parent it could not be
    // installed, which fails the parent's exit code check.
    if (!refused.isEmpty() && !refuseRenameat2(refused.toInt()))
        return 100;
    TestRenameNoReplace test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_renamenoreplace.moc"
