/*
 * Checks what prepareCommandLineConversion makes of an input and output path pair before anything
 * runs. A pair that cannot run gets a problem text. An output whose folder cannot be made throws
 * an AppError. A runnable pair gets a request with absolute, cleaned paths, the parameters and
 * program folder passed through, replaceExisting set, and the output's folder created. Files
 * holding a few bytes are enough, since nothing is converted.
 */
#include "core/apperror.h"
#include "engine/commandlineconversion.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// What "-input FILE -output FILE" comes to before anything runs.
class TestCommandLineConversion : public QObject
{
    Q_OBJECT

private slots:
    void pairsThatCannotRunSayWhy_data();
    void pairsThatCannotRunSayWhy();
    void anOutputWithoutAFolderIsAnError();
    void aRunnablePairReplacesTheOutputInAFolderMadeForIt();
};

void TestCommandLineConversion::pairsThatCannotRunSayWhy_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("problem");
    QTest::newRow("missing source") << "none.mp4"
                                    << "out/a.mp3"
                                    << "File not found!";
    QTest::newRow("a folder as source") << "folder"
                                        << "out/a.mp3"
                                        << "File not found!";
    QTest::newRow("the source itself") << "clip.mp4"
                                       << "clip.mp4"
                                       << "Input and output are the same file!";
    // link.mp4 is made as a second name for clip.mp4, so the same-file check has to compare the
    // files themselves and not the text of their paths.
    QTest::newRow("the source through a link") << "clip.mp4"
                                               << "link.mp4"
                                               << "Input and output are the same file!";
}

void TestCommandLineConversion::pairsThatCannotRunSayWhy()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(testfiles::write(dir.filePath("clip.mp4"), "video"));
    QVERIFY(QDir().mkpath(dir.filePath("folder")));
    QVERIFY(testfiles::secondName(dir.filePath("clip.mp4"), dir.filePath("link.mp4")));
    // The pair is built from paths inside the temporary folder, so rows name files relative to it.
    const CommandLineJob job{dir.filePath(input), dir.filePath(output)};
    const CommandLineConversion conversion = prepareCommandLineConversion(job, "-b:a 96k", "/p");
    QCOMPARE(conversion.problem, problem);
    // The input comes back as given even when the pair is refused.
    QCOMPARE(conversion.input, dir.filePath(input));
    // Nothing was made for a pair that does not run.
    QVERIFY(!QFileInfo::exists(dir.filePath("out")));
    // The source still holds its original bytes, so nothing was written over it.
    QCOMPARE(testfiles::read(dir.filePath("clip.mp4")), QByteArray("video"));
}

void TestCommandLineConversion::anOutputWithoutAFolderIsAnError()
{
    QTemporaryDir dir;
    QVERIFY(testfiles::write(dir.filePath("clip.mp4"), "video"));
    try {
        // "out.mp3" has no folder part. The call must throw, and reaching the next line fails the
        // test.
        prepareCommandLineConversion({dir.filePath("clip.mp4"), "out.mp3"}, QString(), "/p");
        QFAIL("an output without a folder was taken");
    } catch (const AppError& error) {
        QCOMPARE(error.message(), QString("Unable to create directory"));
    }
}

void TestCommandLineConversion::aRunnablePairReplacesTheOutputInAFolderMadeForIt()
{
    QTemporaryDir dir;
    QVERIFY(testfiles::write(dir.filePath("clip.mp4"), "video"));
    // Relative names mean the caller's folder, cleaned.
    const QString before = QDir::currentPath();
    // Relative names are resolved against the current folder, so it is set here.
    QVERIFY(QDir::setCurrent(dir.path()));
    const CommandLineConversion conversion =
        prepareCommandLineConversion({"./clip.mp4", "new//folder/../out/a.mp3"}, "-ac 1", "/p");
    // The folder is restored before any check, because a failing check returns at once and would
    // otherwise leave the process in the temporary folder.
    QVERIFY(QDir::setCurrent(before));
    QVERIFY2(conversion.problem.isEmpty(), qPrintable(conversion.problem));
    QCOMPARE(conversion.request.source, dir.filePath("clip.mp4"));
    QCOMPARE(conversion.request.output, dir.filePath("new/out/a.mp3"));
    QVERIFY(conversion.request.replaceExisting);
    QCOMPARE(conversion.request.parameters, QString("-ac 1"));
    QCOMPARE(conversion.request.programFolder, QString("/p"));
    // The output's folder is created during preparation, even though nothing has run yet.
    QVERIFY(QFileInfo(dir.filePath("new/out")).isDir());
}

QTEST_GUILESS_MAIN(TestCommandLineConversion)
#include "test_commandlineconversion.moc"
