/*
 * Checks the lines the headless report writes for a finished source, in text and as one-line JSON,
 * and also its status names and run summaries. Each row builds an EntryResult from output records,
 * asks a text report and a JSON report about the same source, and compares the text byte for byte
 * and the JSON as parsed objects, so key order does not matter. Expected paths are written with
 * slashes and made native before comparing.
 */
#include "app/headlessreport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

namespace {

// One output record; reason and note default to empty, and the note carries the loudness figure in
// the measured row.
OutputRecord record(ConversionStatus status, const QString& path, const QString& reason = {},
                    const QString& note = {})
{
    OutputRecord output;
    output.status = status;
    output.path = path;
    output.reason = reason;
    output.note = note;
    return output;
}

QJsonObject parsed(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // Anything that fails to parse comes back as an empty object.
    return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
}

// What a row expects, with the paths as the report writes them: with backslashes on Windows,
// which JSON escapes.
QByteArray native(const QByteArray& expected, const QByteArray& backslash)
{
#ifdef Q_OS_WIN
    // On Windows each slash becomes the given backslash form: one backslash for text, and two for
    // JSON, where a backslash must be written escaped.
    return QByteArray(expected).replace("/", backslash);
#else
    Q_UNUSED(backslash);
    return expected;
#endif
}

QByteArray nativeText(const QByteArray& text)
{
    return native(text, "\\");
}

QByteArray nativeJson(const QByteArray& json)
{
    return native(json, "\\\\");
}

} // namespace

class TestHeadlessReport : public QObject
{
    Q_OBJECT

private slots:
    void linesForEachVerdict_data();
    void linesForEachVerdict();
    void statusNamesAreDistinct();
    void summaries();
};

void TestHeadlessReport::linesForEachVerdict_data()
{
    QTest::addColumn<QList<OutputRecord>>("records");
    QTest::addColumn<bool>("loudness");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("json");
    const QString tab = "\t";
    // The two outputs follow the source as separate tab columns and as a JSON array, in record
    // order; an empty reason adds no column and no key.
    QTest::newRow("ok, two tracks") << QList<OutputRecord>{record(ConversionStatus::Ok, "/m/a.mp3"),
                                                           record(ConversionStatus::Ok, "/m/b.mp3")}
                                    << false << QByteArray("OK\t/v/a.mp4\t/m/a.mp3\t/m/b.mp3")
                                    << QByteArray(R"j({"event":"finished","outputs":["/m/a.mp3",)j"
                                                  R"j("/m/b.mp3"],"source":"/v/a.mp4",)j"
                                                  R"j("status":"ok","verdict":"OK"})j");
    // Converted before: named like a conversion, and not a failure.
    QTest::newRow("skipped as converted before")
        << QList<OutputRecord>{record(ConversionStatus::Skipped, "/m/a.mp3")} << false
        << QByteArray("Skipped (already converted)\t/v/a.mp4\t/m/a.mp3")
        << QByteArray(R"j({"event":"finished","outputs":["/m/a.mp3"],"source":"/v/a.mp4",)j"
                      R"j("status":"skipped","verdict":"Skipped (already converted)"})j");
    // A reason is one column, whatever it holds.
    QTest::newRow("failed with a reason of several lines")
        << QList<OutputRecord>{record(ConversionStatus::NoAudio, {}, "no\tsound\nhere")} << false
        << QByteArray("Error (No audio found)\t/v/a.mp4\t\tno sound here")
        << QByteArray(R"j({"event":"finished","outputs":[],"reason":"no sound here",)j"
                      R"j("source":"/v/a.mp4","status":"no_audio",)j"
                      R"j("verdict":"Error (No audio found)"})j");
    // A stop with no reason still fills the reason column with a stock sentence, in text and in
    // JSON alike.
    QTest::newRow("stopped without a reason")
        << QList<OutputRecord>{record(ConversionStatus::Stopped, {})} << false
        << QByteArray("Stopped\t/v/a.mp4\t\tThe run was stopped")
        << QByteArray(R"j({"event":"finished","outputs":[],"reason":"The run was stopped",)j"
                      R"j("source":"/v/a.mp4","status":"stopped","verdict":"Stopped"})j");
    // With loudness on, the record's note becomes the last text column and a "loudness" key in
    // JSON.
    QTest::newRow("measured")
        << QList<OutputRecord>{record(ConversionStatus::Ok, "/m/a.mp3", {}, "-16.0 LUFS")} << true
        << QByteArray("OK\t/v/a.mp4\t/m/a.mp3\t-16.0 LUFS")
        << QByteArray(R"j({"event":"finished","loudness":"-16.0 LUFS","outputs":["/m/a.mp3"],)j"
                      R"j("source":"/v/a.mp4","status":"ok","verdict":"OK"})j");
}

void TestHeadlessReport::linesForEachVerdict()
{
    QFETCH(QList<OutputRecord>, records);
    QFETCH(bool, loudness);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, json);
    const EntryResult result = EntryResult::fromRecords(records, QString());
    const QString source = "/v/a.mp4";
    QCOMPARE(HeadlessReport(HeadlessReport::Format::Text, loudness).finished(source, result),
             nativeText(text));
    const QByteArray line =
        HeadlessReport(HeadlessReport::Format::Json, loudness).finished(source, result);
    // A JSON event must stay on one line, so a newline in any field has to come out escaped or
    // replaced.
    QVERIFY2(!line.contains('\n'), line.constData());
    QCOMPARE(parsed(line), parsed(nativeJson(json)));
    // Guards against both sides failing to parse, since two empty objects would compare equal.
    QVERIFY(!parsed(json).isEmpty());
}

void TestHeadlessReport::statusNamesAreDistinct()
{
    const QList<ConversionStatus>& statuses = conversionStatuses();
    QSet<QString> names;
    for (const ConversionStatus status : statuses) {
        const QString name = HeadlessReport::statusName(status);
        // Names must be lowercase and free of spaces; the set size compared below then proves that
        // no two statuses share a name.
        QVERIFY2(name == name.toLower() && !name.contains(' '), qPrintable(name));
        names.insert(name);
    }
    QCOMPARE(names.size(), statuses.size());
}

void TestHeadlessReport::summaries()
{
    HeadlessCounts counts;
    counts.converted = 12;
    counts.failed = 1;
    counts.skipped = 2;
    // 192500 ms is 3 minutes 12.5 seconds, shown as 3:12 with the half second dropped; left out
    // and stopped are still zero and are not mentioned.
    QCOMPARE(HeadlessReport::summaryText(counts, 192500),
             "12 converted, 1 failed, 2 skipped in 3:12");
    counts.leftOut = 3;
    counts.stopped = 4;
    // 3723000 ms is 1 h 2 min 3 s; past an hour the time gains an hour field and the minutes get
    // two digits.
    QCOMPARE(HeadlessReport::summaryText(counts, 3723000),
             "12 converted, 1 failed, 2 skipped, 3 left out, 4 stopped in 1:02:03");
    const HeadlessReport text(HeadlessReport::Format::Text, false);
    // The text format writes no summary, start or progress lines, so these come back empty.
    QCOMPARE(text.summary(counts, 1000, 1), QByteArray());
    QCOMPARE(text.started("/v/a.mp4"), QByteArray());
    QCOMPARE(text.progress("/v/a.mp4", 0.5), QByteArray());
    const HeadlessReport json(HeadlessReport::Format::Json, false);
    // Seconds keep one decimal, so 192549 ms gives 192.5, and the last argument appears as
    // exit_status.
    QCOMPARE(parsed(json.summary(counts, 192549, 1)),
             parsed(R"j({"event":"summary","converted":12,"failed":1,"skipped":2,"left_out":3,)j"
                    R"j("stopped":4,"seconds":192.5,"exit_status":1})j"));
    // The fraction is kept to three decimals: 0.42449 becomes 0.424.
    QCOMPARE(parsed(json.progress("/v/a.mp4", 0.42449)),
             parsed(nativeJson(R"j({"event":"progress","source":"/v/a.mp4","fraction":0.424})j")));
    // A source that never started is reported as a finished event with status stopped, no outputs
    // and the given reason.
    QCOMPARE(parsed(json.notStarted("/v/a.mp4", "Not started: the run was stopped")),
             parsed(nativeJson(R"j({"event":"finished","source":"/v/a.mp4","status":"stopped",)j"
                               R"j("verdict":"Stopped","outputs":[],)j"
                               R"j("reason":"Not started: the run was stopped"})j")));
}

QTEST_GUILESS_MAIN(TestHeadlessReport)
#include "test_headlessreport.moc"
