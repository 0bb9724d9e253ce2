/*
 * Runs isValidEmailAddress over a table of addresses, each paired with the expected verdict. The
 * rows map out which characters the name and the host accept, and show that the text must not end
 * in a dot or a hyphen. A blank or a line break anywhere, including at either end, rejects the
 * address.
 */
#include "service/emailaddress.h"

#include <QTest>

class TestEmailAddress : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data();
    void addresses();
};

void TestEmailAddress::addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");

    QTest::newRow("shortest") << "a@b.c" << true;
    QTest::newRow("dots, plus and hyphens") << "first.last+tag@mail.example-host.co.uk" << true;
    QTest::newRow("underscore and digits") << "x_y-z@host-1.io" << true;
    QTest::newRow("capitals") << "John.DOE@Example.COM" << true;
    // A name made only of dots is accepted, so the rows check which characters may appear, not
    // where dots may stand.
    QTest::newRow("name of dots only") << "..@b.c" << true;
    // After the range "0-9" the hyphen and the dot are plain characters of the class.
    QTest::newRow("hyphen and dot after the first dot") << "a@b.-.c" << true;
    QTest::newRow("hyphen inside the end") << "a@b.c-d" << true;

    QTest::newRow("empty") << "" << false;
    QTest::newRow("no dot after @") << "a@b" << false;
    QTest::newRow("ends with a dot") << "a@b.c." << false;
    QTest::newRow("ends with a hyphen") << "a@b.c-" << false;
    QTest::newRow("blank in the name") << "a b@c.d" << false;
    QTest::newRow("no name") << "@b.c" << false;
    QTest::newRow("no host before the dot") << "a@.c" << false;
    QTest::newRow("letter beyond ASCII") << "\u00e4@b.c" << false;
    QTest::newRow("letter beyond ASCII in the host") << "a@b\u00e4.c" << false;
    QTest::newRow("two @") << "a@b@c.d" << false;
    QTest::newRow("underscore in the host") << "a@b_c.d" << false;
    QTest::newRow("leading blank") << " a@b.c" << false;
    QTest::newRow("trailing blank") << "a@b.c " << false;
    QTest::newRow("comma after the dot") << "a@b.c,d" << false;
    QTest::newRow("slash after the dot") << "a@b.c/d" << false;
    QTest::newRow("plus in the host") << "a@b.c+d" << false;
    QTest::newRow("no @") << "ab.c" << false;
    // Line breaks at the end, inside and at the start must each fail, so a match has to cover the
    // whole text and not just one line of it.
    QTest::newRow("final line break") << "a@b.c\n" << false;
    QTest::newRow("line break inside") << "a@b.c\nd" << false;
    QTest::newRow("line break at the start") << "\na@b.c" << false;
}

void TestEmailAddress::addresses()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    // Each row runs as its own case, labelled by its newRow name, so a failure reports which
    // address went wrong.
    QCOMPARE(isValidEmailAddress(address), valid);
}

QTEST_GUILESS_MAIN(TestEmailAddress)
#include "test_emailaddress.moc"
