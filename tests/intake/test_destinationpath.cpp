/*
 * Tests the two destination helpers: `resolveDestination`, which turns typed text into a full path
 * against a given home folder, and `checkDestination`, which also trims the text, refuses it, or
 * makes the folder and confirms a file can be written there. The resolve rows are purely textual:
 * the home folder is given as a string only. The check rows run in a fresh temporary folder, with
 * "$T" and "$H" swapped for real paths in both the input and the expected folder. On refusal the
 * test also confirms that nothing was created. The last test covers both kinds of `NotWritable`
 * result and skips when permission bits cannot be made to apply to the current user.
 */
#include "filepermissions.h"
#include "intake/destinationpath.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Problem = CheckedDestination::Problem;
// Lets `Problem` be a QTest data column and be read back with `QFETCH`.
Q_DECLARE_METATYPE(CheckedDestination::Problem)

class TestDestinationPath : public QObject
{
    Q_OBJECT

private slots:
    void resolvesAgainstTheHomeFolder_data();
    void resolvesAgainstTheHomeFolder();
    void checkTrimsResolvesAndMakesTheFolder_data();
    void checkTrimsResolvesAndMakesTheFolder();
    void folderThatCannotTakeFilesIsNamedWithTheReason();
};

void TestDestinationPath::resolvesAgainstTheHomeFolder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("absolute") << "/srv/music"
                              << "/srv/music";
    // An absolute path comes back exactly as typed, with its doubled and trailing slashes, while
    // relative text is cleaned (see "relative dots").
    QTest::newRow("absolute kept as typed") << "/srv//music/"
                                            << "/srv//music/";
    QTest::newRow("home") << "~"
                          << "/home/u";
    QTest::newRow("below home") << "~/music"
                                << "/home/u/music";
    // Another user's home is not looked up: "~name" is a folder of that name in ours.
    QTest::newRow("tilde name") << "~name"
                                << "/home/u/~name";
    QTest::newRow("tilde name below") << "~name/x"
                                      << "/home/u/~name/x";
    QTest::newRow("relative") << "out/music"
                              << "/home/u/out/music";
    // /home/u plus "./a/../b//c": "./" is dropped, "a/.." cancels out and "//" collapses, giving
    // /home/u/b/c.
    QTest::newRow("relative dots") << "./a/../b//c"
                                   << "/home/u/b/c";
    // /home/u/../x cleans to /home/x: a relative path is allowed to climb out of home.
    QTest::newRow("relative climbing out") << "../x"
                                           << "/home/x";
    QTest::newRow("web address") << "http://host/x"
                                 << "/home/u/http:/host/x";
}

void TestDestinationPath::resolvesAgainstTheHomeFolder()
{
    QFETCH(QString, typed);
    QFETCH(QString, resolved);
    // /home/u is never created, so every row expects the answer from text alone.
    QCOMPARE(resolveDestination(typed, "/home/u"), resolved);
}

void TestDestinationPath::checkTrimsResolvesAndMakesTheFolder_data()
{
    // "$T" stands for a scratch folder, "$H" for the home folder inside it.
    QTest::addColumn<QString>("typed");
    // The expected `checked.folder` after expansion; it is empty for every refused row.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<Problem>("problem");
    QTest::newRow("absolute") << "$T/abs"
                              << "$T/abs" << Problem::None;
    QTest::newRow("leading blank") << " $T/lead"
                                   << "$T/lead" << Problem::None;
    QTest::newRow("blanks and tabs around") << "\t  $T/tab \t"
                                            << "$T/tab" << Problem::None;
    QTest::newRow("line breaks around") << "\r\n$T/crlf\r\n"
                                        << "$T/crlf" << Problem::None;
    // \x01, \x1f, \x7f and \x1b are control characters, and at the ends they are trimmed like
    // blanks.
    QTest::newRow("control characters around") << "\x01\x1f$T/ctl\x7f\x1b"
                                               << "$T/ctl" << Problem::None;
    // U+00A0 (no-break space) and U+2003 (em space) count as blanks at the ends too.
    QTest::newRow("no-break space around")
        << QString::fromUtf8("\u00a0$T/nbsp\u2003") << "$T/nbsp" << Problem::None;
    QTest::newRow("blanks inside kept") << " $T/a b "
                                        << "$T/a b" << Problem::None;
    QTest::newRow("relative with blank") << " rel/music"
                                         << "$H/rel/music" << Problem::None;
    QTest::newRow("home") << "~"
                          << "$H" << Problem::None;
    QTest::newRow("below home with blank") << " ~/x"
                                           << "$H/x" << Problem::None;
    QTest::newRow("tilde name") << "~name"
                                << "$H/~name" << Problem::None;
    QTest::newRow("existing folder") << "$H"
                                     << "$H" << Problem::None;
    QTest::newRow("empty") << ""
                           << "" << Problem::Empty;
    QTest::newRow("only blanks") << "  \t "
                                 << "" << Problem::Empty;
    QTest::newRow("only line breaks") << "\r\n\n"
                                      << "" << Problem::Empty;
    // Trimming reaches only the ends, so a line break inside survives and refuses the whole text.
    QTest::newRow("line break inside") << "$T/a\nb"
                                       << "" << Problem::InvalidCharacters;
    QTest::newRow("control character inside") << " $T/a\x01z "
                                              << "" << Problem::InvalidCharacters;
}

void TestDestinationPath::checkTrimsResolvesAndMakesTheFolder()
{
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    QFETCH(Problem, problem);
    // A new scratch folder for each row, so folders made by earlier rows cannot make a later row
    // pass.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString home = scratch.filePath("home");
    QVERIFY(QDir().mkpath(home));
    // Takes the text by value so `replace` edits a copy; typed and expected text go through the
    // same expansion, so they compare as full paths.
    const auto expand = [&](QString text) {
        return text.replace("$H", home).replace("$T", scratch.path());
    };

    const CheckedDestination checked = checkDestination(expand(typed), home);
    QCOMPARE(checked.problem, problem);
    QCOMPARE(checked.folder, expand(folder));
    // A refused row must give a reason, and the scratch folder must still hold only "home".
    if (problem != Problem::None) {
        QVERIFY(!checked.reason.isEmpty());
        // Nothing is made for a destination that is refused.
        QCOMPARE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"home"});
        return;
    }
    QVERIFY(checked.reason.isEmpty());
    // For a new folder this means `checkDestination` created it.
    QVERIFY(QFileInfo(checked.folder).isDir());
    // The probe file is gone again.
    QCOMPARE(QDir(checked.folder)
                 .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

void TestDestinationPath::folderThatCannotTakeFilesIsNamedWithTheReason()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString file = scratch.filePath("file");
    QVERIFY(testfiles::write(file, "x"));

    // A folder below a regular file can be made by nobody, root included.
    CheckedDestination checked = checkDestination(" " + file + "/sub\n", scratch.path());
    QCOMPARE(checked.problem, Problem::NotWritable);
    // The text after the colon is the system's own error for a path whose parent is a regular
    // file.
    QCOMPARE(checked.reason, "Cannot create the folder " + file + "/sub: Not a directory");
    QVERIFY(checked.folder.isEmpty());

    // A folder that is there but takes no files.
    const QString readOnly = scratch.filePath("read-only");
    QVERIFY(QDir().mkpath(readOnly));
    // Owner may list and enter the folder but not write into it.
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    {
        // The hold lasts for this one check only; when `holds()` is false the bits would not stop
        // the write, so the test is skipped.
        const FilePermissionsHold hold;
        if (!hold.holds())
            QSKIP("permissions cannot be made to count for this user");
        checked = checkDestination(readOnly, scratch.path());
    }
    // Write access is given back before any check, so that a failing check, which returns early,
    // still leaves a folder the temporary dir can delete.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(checked.problem, Problem::NotWritable);
    QVERIFY2(checked.reason.startsWith("Cannot write to " + readOnly + ": "),
             qPrintable(checked.reason));
    QVERIFY2(checked.reason.contains("Permission denied"), qPrintable(checked.reason));
    // `Hidden` is included, so even a dot-named probe file left behind would show up.
    QCOMPARE(QDir(readOnly).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_GUILESS_MAIN(TestDestinationPath)
#include "test_destinationpath.moc"
