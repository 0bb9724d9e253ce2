/*
 * Checks output naming as it is planned before anything runs. A template is scanned for a field it
 * does not know, then filled in from a table of tag values. The destination folder is extended
 * with the source's own folders when that is chosen, and planConversion decides what becomes of an
 * output already on disk. Only the last test writes a file, into a temporary folder, so that the
 * plan meets a real clash.
 */
#include "engine/conversionplan.h"
#include "engine/outputname.h"
#include "testfiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Output names from templates, the folders outputs go to and outputs that are there already,
// as planned before anything runs.
class TestOutputName : public QObject
{
    Q_OBJECT

private slots:
    void templatesAreChecked_data();
    void templatesAreChecked();
    void templatesAreFilledIn_data();
    void templatesAreFilledIn();
    void foldersAreKept_data();
    void foldersAreKept();
    void existingOutputsAreSkippedOrNumbered();
};

void TestOutputName::templatesAreChecked_data()
{
    QTest::addColumn<QString>("outputTemplate");
    // Holds what unknownOutputNameField reports: the field's name as written, or "{" for a brace
    // that is never closed.
    QTest::addColumn<QString>("unknown"); // empty: sound
    QTest::newRow("every field")
        << "{name}{title}{artist}{album}{date}{track}{language}{chapter}{chapter_title}{folder}"
           "{index}"
        << "";
    QTest::newRow("plain text") << "talk"
                                << "";
    QTest::newRow("unknown") << "{artist} - {year}"
                             << "year";
    // Field names are matched with case, so "Title" is not "title" and comes back as unknown.
    QTest::newRow("case counts") << "{Title}"
                                 << "Title";
    // Empty braces name the field "", so this row passes only through value_or; the test body
    // checks that the optional is really set.
    QTest::newRow("empty field") << "{}"
                                 << "";
    QTest::newRow("open brace") << "{artist} - {title"
                                << "{";
}

void TestOutputName::templatesAreChecked()
{
    QFETCH(QString, outputTemplate);
    QFETCH(QString, unknown);
    // value_or folds a sound template (no value) and an empty name into the same empty string,
    // which is why the "{}" row is checked again below.
    QCOMPARE(unknownOutputNameField(outputTemplate).value_or(QString()), unknown);
    // "{}" names the field "", which is not one.
    if (outputTemplate == "{}")
        QCOMPARE(unknownOutputNameField(outputTemplate), std::optional<QString>(QString()));
}

void TestOutputName::templatesAreFilledIn_data()
{
    QTest::addColumn<QString>("outputTemplate");
    QTest::addColumn<QString>("expected"); // empty: the source's name instead
    QTest::newRow("tags") << "{artist} - {title}"
                          << "Ada - Engines";
    QTest::newRow("text around") << "[{index}] {name}"
                                 << "[07] clip";
    // A slash becomes "-" and a tab becomes a blank, so a tag can neither add a folder level nor
    // bring a control character into the name.
    QTest::newRow("slash and controls") << "{album}"
                                        << "Notes-Vol 1 x";
    // Blanks and dots at the start of the result are dropped.
    QTest::newRow("leading dots and blanks") << "{date}"
                                             << "2024";
    // One field without a tag voids the whole template, although artist is known.
    QTest::newRow("missing tag") << "{artist} - {track}"
                                 << "";
    QTest::newRow("blank tag") << "{language}"
                               << "";
    QTest::newRow("nothing left") << "{dots}"
                                  << "";
    QTest::newRow("unknown field") << "{year}"
                                   << "";
}

void TestOutputName::templatesAreFilledIn()
{
    QFETCH(QString, outputTemplate);
    QFETCH(QString, expected);
    // The keys are the field names; the values carry the slash, tab, leading dots and blanks that
    // the rows expect to be cleaned.
    const QHash<QString, QString> values{
        {"artist", "Ada"},           {"title", "Engines"}, {"index", "07"},    {"name", "clip"},
        {"album", "Notes/Vol 1\tx"}, {"date", " ..2024"},  {"language", "  "}, {"dots", "..."}};
    QString templateText = outputTemplate;
    // "dots" stands for a tag that is only dots: a field of its own for this one row.
    if (templateText == "{dots}")
        QCOMPARE(expandOutputName("{title}", {{"title", "..."}}), std::optional<QString>());
    else
        QCOMPARE(expandOutputName(templateText, values).value_or(QString()), expected);
}

// For a source below the folder it came in through, the kept part starts with that folder's own
// name and runs down to the source's folder; a trailing slash changes nothing.
void TestOutputName::foldersAreKept_data()
{
    QTest::addColumn<QString>("through"); // the folder the source came in through
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("folder"); // below the destination
    QTest::newRow("below") << "/in/Lectures"
                           << "/in/Lectures/2024/a.mp4" << true << "/Lectures/2024";
    QTest::newRow("at the top") << "/in/Lectures/"
                                << "/in/Lectures/a.mp4" << true << "/Lectures";
    QTest::newRow("off") << "/in/Lectures"
                         << "/in/Lectures/2024/a.mp4" << false << "";
    QTest::newRow("added by itself") << ""
                                     << "/in/Lectures/2024/a.mp4" << true << "";
    QTest::newRow("not below after all") << "/in/Lectures"
                                         << "/elsewhere/a.mp4" << true << "";
    // Being below is judged by whole folder names: "/in/Lect" is a text prefix of "/in/Lectures"
    // but not its parent.
    QTest::newRow("a sibling of like name") << "/in/Lect"
                                            << "/in/Lectures/a.mp4" << true << "";
}

void TestOutputName::foldersAreKept()
{
    QFETCH(QString, through);
    QFETCH(QString, source);
    QFETCH(bool, keep);
    QFETCH(QString, folder);
    ConversionChoice choice{"/dest", "MP3", QString(), QString()};
    choice.keepFolders = keep;
    choice.throughFolder = through;
    // An empty folder column means that the output lands in the destination itself.
    QCOMPARE(outputFolderFor(choice, source), "/dest" + folder);
}

// By default the plan numbers its output around the file written first and reports nothing as
// existing; with Skip it keeps the taken name and puts the request's index, 0, in existing.
void TestOutputName::existingOutputsAreSkippedOrNumbered()
{
    QTemporaryDir dest;
    QVERIFY(testfiles::write(dest.filePath("clip.mp3"), "made before"));
    ConversionChoice choice{dest.path(), "MP3", QString(), QString()};
    const OutputPlan numbered = planConversion(choice, "/in/clip.mp4", nullptr, {});
    QVERIFY(numbered.existing.isEmpty());
    QCOMPARE(QFileInfo(numbered.requests.first().output).fileName(), QString("clip (2).mp3"));

    choice.existing = ExistingOutput::Skip;
    const OutputPlan skipped = planConversion(choice, "/in/clip.mp4", nullptr, {});
    QCOMPARE(skipped.existing, QSet<int>{0});
    QCOMPARE(skipped.requests.first().output, dest.filePath("clip.mp3"));
    // Another source is made as ever.
    QVERIFY(planConversion(choice, "/in/other.mp4", nullptr, {}).existing.isEmpty());
}

QTEST_GUILESS_MAIN(TestOutputName)
#include "test_outputname.moc"
