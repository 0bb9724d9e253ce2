/*
 * Checks how command-line arguments become a CommandLineJob, and how the main window behaves when
 * a command-line run goes wrong. parse feeds argument lists straight to parseCommandLine and
 * compares the input, the output and validity. failuresKeepTheWindowOpen starts a fresh form for
 * each row, runs runCommandLine as its timer would, and records beeps and message-box texts while
 * it runs; it then checks the status label, the file list and whether a conversion started.
 * initTestCase makes the shared media: a real clip in a folder whose name has a space, and a file
 * of repeated bytes that is no valid media.
 */
#include "app/applicationsetup.h"
#include "controls.h"
#include "core/commandline.h"
#include "filelist.h"
#include "formfixture.h"
#include "gui/mainwindow/mainwindow.h"
#include "testfiles.h"
#include "testmedia.h"
#include "widgets/messageboxes.h"
#include "widgets/userdialogs.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTreeView>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void failuresKeepTheWindowOpen_data();
    void failuresKeepTheWindowOpen();

private:
    QTemporaryDir m_media;
};

void TestCommandLine::initTestCase()
{
    setUpApplication();
    // The space in "My Videos" is what the unquoted-path cases rely on.
    QVERIFY(QDir().mkpath(m_media.filePath("My Videos")));
    QVERIFY(testmedia::videoWithSound(m_media.filePath("My Videos/clip.mp4")));
    QVERIFY(testfiles::write(m_media.filePath("garbage.mkv"), QByteArray(3000, '\x42')));
}

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("quoted paths") << QStringList{"-input", "/v/My Videos/a.mp4", "-output",
                                                 "/o/Out Dir/a.mp3"}
                                  << "/v/My Videos/a.mp4"
                                  << "/o/Out Dir/a.mp3";
    // Words after -input up to -output are joined with single spaces, and every word after -output
    // belongs to the output.
    QTest::newRow("unquoted paths are joined")
        << QStringList{"-input", "/v/My", "Videos/a.mp4", "-output", "/o/Out", "Dir/a.mp3"}
        << "/v/My Videos/a.mp4"
        << "/o/Out Dir/a.mp3";
    QTest::newRow("extra words join the output")
        << QStringList{"-input", "a.mp4", "-output", "b.mp3", "now"} << "a.mp4"
        << "b.mp3 now";
    QTest::newRow("option text inside a path is a path")
        << QStringList{"-input", "/v/my-output-files/-input.mp4", "-output", "/o/x-output.mp3"}
        << "/v/my-output-files/-input.mp4"
        << "/o/x-output.mp3";
    // Only -input and -output as whole words are options; text around them in a path stays part of
    // the path.
    QTest::newRow("words before -input are ignored")
        << QStringList{"junk", "-input", "a.mp4", "-output", "b.mp3"} << "a.mp4"
        << "b.mp3";
    // With -output first, the input is never found and the output swallows everything after it.
    QTest::newRow("output before input") << QStringList{"-output", "b.mp3", "-input", "a.mp4"} << ""
                                         << "b.mp3 -input a.mp4";
    // Options are matched case-sensitively, so upper-case ones are plain words.
    QTest::newRow("upper case") << QStringList{"-INPUT", "a.mp4", "-OUTPUT", "b.mp3"} << ""
                                << "";
    // The input is kept only when an -output follows, yet an -output with nothing after it leaves
    // the output empty.
    QTest::newRow("input only") << QStringList{"-input", "a.mp4"} << ""
                                << "";
    QTest::newRow("output path missing") << QStringList{"-input", "a.mp4", "-output"} << "a.mp4"
                                         << "";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, input);
    QFETCH(QString, output);
    const CommandLineJob job = parseCommandLine(arguments);
    QCOMPARE(job.input, input);
    QCOMPARE(job.output, output);
    // A job is valid only when both paths are non-empty.
    QCOMPARE(job.isValid(), !input.isEmpty() && !output.isEmpty());
}

void TestCommandLine::failuresKeepTheWindowOpen_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("listed"); // the list's entry afterwards, if any
    QTest::addColumn<QString>("box");    // the error box's text, if any
    QTest::addColumn<int>("beeps");
    const QString clip = m_media.filePath("My Videos/clip.mp4");
    const QString out = m_media.filePath("out/clip.mp3");
    // Invalid arguments beep once and list nothing; no message box is shown.
    QTest::newRow("options in the wrong order")
        << QStringList{"-output", out, "-input", clip} << "Invalid Command Line Arguments!"
        << ""
        << "" << 1;
    QTest::newRow("input only") << QStringList{"-input", clip} << "Invalid Command Line Arguments!"
                                << ""
                                << "" << 1;
    // A missing input, or a folder, is still listed, with an empty status and no beep.
    QTest::newRow("input missing")
        << QStringList{"-input", m_media.filePath("none.mp4"), "-output", out} << "File not found!"
        << m_media.filePath("none.mp4") << "" << 0;
    QTest::newRow("input is a folder")
        << QStringList{"-input", m_media.filePath("My Videos"), "-output", out} << "File not found!"
        << m_media.filePath("My Videos") << "" << 0;
    // A bare output name has no folder to create, so the error box appears while the status still
    // shows the processing text.
    QTest::newRow("bare output name")
        << QStringList{"-input", clip, "-output", "clip.mp3"} << "Processing " + clip + "..."
        << clip << "Unable to create directory." << 0;
    // Only here does a conversion start; it fails in FFmpeg and the entry ends as "Error".
    QTest::newRow("ffmpeg fails") << QStringList{"-input", m_media.filePath("garbage.mkv"),
                                                 "-output", m_media.filePath("out/garbage.mp3")}
                                  << "Error" << m_media.filePath("garbage.mkv") << "" << 0;
}

void TestCommandLine::failuresKeepTheWindowOpen()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, status);
    QFETCH(QString, listed);
    QFETCH(QString, box);
    QFETCH(int, beeps);

    FormFixture fixture;
    auto form = fixture.start();
    QVERIFY(form);
    int beeped = 0;
    QStringList boxes;
    bool converted = false;
    UserDialogs::setBeepRecorder([&] { ++beeped; });
    MessageBoxes::setRecorder(
        [&](MessageBoxes::Icon, const QString&, const QString& text) { boxes << text; });
    connect(form.get(), &MainWindow::fileConversionStarted, this, [&] { converted = true; });

    // As the timer would run it: errors go to the error box.
    guarded([&] { form->runCommandLine(arguments); })();
    // Beeps and boxes are counted only during the call itself; the recorders are reset before the
    // wait.
    UserDialogs::setBeepRecorder(nullptr);
    MessageBoxes::setRecorder(nullptr);

    // A conversion ends later, from the event loop.
    QTRY_COMPARE(control<QLabel>(form, "statusLabel")->text(), status);
    QCOMPARE(beeped, beeps);
    QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(filelist::count(control<QTreeView>(form, "fileList")), listed.isEmpty() ? 0 : 1);
    if (!listed.isEmpty()) {
        QCOMPARE(filelist::text(control<QTreeView>(form, "fileList"), 0, 0), listed);
        // The listed entry's status column stays empty in every row that lists one.
        QCOMPARE(filelist::text(control<QTreeView>(form, "fileList"), 0, 1), QString());
    }
    // Only the FFmpeg failure gets as far as starting a conversion.
    QCOMPARE(converted, status == "Error");
}

QTEST_MAIN(TestCommandLine)
#include "test_commandline.moc"
