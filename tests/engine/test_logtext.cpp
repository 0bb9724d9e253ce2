/*
 * Tests two log-text helpers. terminalView shows a captured log the way a terminal would, so text
 * after a carriage return overwrites the current line. boundedLog cuts a long log down to its head
 * and tail, with a marker between them.
 */
#include "engine/logtext.h"

#include <QTest>

class TestLogText : public QObject
{
    Q_OBJECT

private slots:
    void terminalView_data();
    void terminalView();
    void boundedLog();
};

void TestLogText::terminalView_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("view");
    QTest::newRow("plain lines") << "a\nb\n"
                                 << "a\nb\n";
    QTest::newRow("progress rewritten in place")
        << "Input #0\nsize=1kB time=00:00:01\rsize=2kB time=00:00:02\rsize=3kB time=00:00:03\n"
           "done\n"
        << "Input #0\nsize=3kB time=00:00:03\ndone\n";
    QTest::newRow("carriage return before the line feed") << "a\r\nb\r\n"
                                                          << "a\nb\n";
    // An unfinished last line gains no line feed.
    QTest::newRow("unfinished last line") << "x\ry"
                                          << "y";
    QTest::newRow("empty") << ""
                           << "";
}

void TestLogText::terminalView()
{
    QFETCH(QString, log);
    QFETCH(QString, view);
    // The leading :: reaches the free function, which the slot of the same name would otherwise
    // hide.
    QCOMPARE(::terminalView(log), view);
}

void TestLogText::boundedLog()
{
    QCOMPARE(::boundedLog("abcdef", 3), QString("abcdef"));
    // With 2 kept at each end, ten characters keep "01" and "89" and report the 6 between them. At
    // 3, the two ends already cover all six characters, so nothing is cut.
    const QString kept = ::boundedLog("0123456789", 2);
    QVERIFY(kept.startsWith("01\n[... 6 characters"));
    QVERIFY(kept.endsWith("...]\n89"));
}

QTEST_GUILESS_MAIN(TestLogText)
#include "test_logtext.moc"
