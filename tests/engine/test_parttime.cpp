/*
 * Checks storedPart, which reads the from and to texts kept in the settings into optional
 * microseconds, and startsAtOrAfterEnd, which marks a part whose start is not before its end. Each
 * side is read on its own, and a text that cannot be read becomes no time instead of spoiling the
 * whole part.
 */
#include "engine/parttime.h"

#include <QTest>

// Lets std::optional<qint64> serve as a test data column and in QFETCH.
Q_DECLARE_METATYPE(std::optional<qint64>)

// The part as the settings and the command line hand it over.
class TestPartTime : public QObject
{
    Q_OBJECT

private slots:
    void storedTimesThatCannotBeReadCountAsNotGiven_data();
    void storedTimesThatCannotBeReadCountAsNotGiven();
    void backwardsPartsAreFound_data();
    void backwardsPartsAreFound();
};

void TestPartTime::storedTimesThatCannotBeReadCountAsNotGiven_data()
{
    using T = std::optional<qint64>;
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<T>("fromUs");
    QTest::addColumn<T>("toUs");
    QTest::newRow("nothing") << ""
                             << "" << T() << T();
    // "1:30" is 90 s; a leading minus counts back from the source's end, and the fraction is kept:
    // -30.5 s.
    QTest::newRow("both") << "1:30"
                          << "-0:30.5" << T(90000000) << T(-30500000);
    // Blanks and tabs around a time are ignored, and a bare number is seconds.
    QTest::newRow("blanks around") << " 5 "
                                   << "\t10" << T(5000000) << T(10000000);
    QTest::newRow("from a word") << "soon"
                                 << "2:00" << T() << T(120000000);
    // A seconds field of 75 is refused, yet the start is still read.
    QTest::newRow("to malformed") << "0:10"
                                  << "1:75" << T(10000000) << T();
    QTest::newRow("both malformed") << "1:2:3:4"
                                    << "end" << T() << T();
}

void TestPartTime::storedTimesThatCannotBeReadCountAsNotGiven()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(std::optional<qint64>, fromUs);
    QFETCH(std::optional<qint64>, toUs);
    const PartChoice part = storedPart(from, to);
    QCOMPARE(part.fromUs, fromUs);
    QCOMPARE(part.toUs, toUs);
}

void TestPartTime::backwardsPartsAreFound_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("backwards");
    QTest::newRow("whole source") << ""
                                  << "" << false;
    QTest::newRow("in order") << "0:10"
                              << "0:20" << false;
    // "20" and "0:20" are the same time, and an equal end counts as backwards; one microsecond
    // more makes it a part.
    QTest::newRow("same time") << "0:20"
                               << "20" << true;
    QTest::newRow("after its end") << "1:00"
                                   << "0:30" << true;
    QTest::newRow("a microsecond long") << "0:20"
                                        << "20.000001" << false;
    // A missing start counts as zero against an end of zero.
    QTest::newRow("ends at zero") << ""
                                  << "0" << true;
    QTest::newRow("only a start") << "5:00"
                                  << "" << false;
    QTest::newRow("end from the source's end") << "5:00"
                                               << "-0:30" << false;
    // In these mixed rows, one time counts from the start and the other from the end, so without
    // the source's length neither is found backwards.
    QTest::newRow("start from the source's end") << "-0:30"
                                                 << "0:10" << false;
    QTest::newRow("both from the end, in order") << "-0:30"
                                                 << "-0:10" << false;
    QTest::newRow("both from the end, backwards") << "-0:10"
                                                  << "-0:30" << true;
}

void TestPartTime::backwardsPartsAreFound()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, backwards);
    QCOMPARE(startsAtOrAfterEnd(storedPart(from, to)), backwards);
}

QTEST_GUILESS_MAIN(TestPartTime)
#include "test_parttime.moc"
