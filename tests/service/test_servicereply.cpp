/*
 * Tests helpers that read reply text, and a reversible scrambling of strings. tagValue takes what
 * lies between tags that fill a whole line; a name given in any letter case finds lower-case tags,
 * but tags in capitals are not found. replyLines splits at every kind of line break and stops at
 * the first NUL. scramble output must round-trip through upper-case hexadecimal that differs from
 * plain hex of the UTF-8 bytes, and unscramble must reject malformed input.
 */
#include "service/scrambler.h"
#include "service/servicereply.h"

#include <QRegularExpression>
#include <QTest>

class TestServiceReply : public QObject
{
    Q_OBJECT

private slots:
    void tagValue_data();
    void tagValue();
    void replyLines_data();
    void replyLines();
    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void unscrambleInput_data();
    void unscrambleInput();
};

void TestServiceReply::tagValue_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    const QString line = "<version>2.5</version>";
    QTest::newRow("name in lower case") << line << "version"
                                        << "2.5";
    QTest::newRow("name in capitals") << line << "VERSION"
                                      << "2.5";
    QTest::newRow("name in mixed case") << line << "Version"
                                        << "2.5";
    // The value runs from the first opening tag to the closing tag that ends the line, so nested
    // copies of the same tag stay in the value.
    QTest::newRow("value holding tags") << "<a><a></a></a>"
                                        << "a"
                                        << "<a></a>";
    // The tags must sit at both ends of the line; a single blank before or after gives no value.
    QTest::newRow("leading blank") << " " + line << "version" << QString();
    QTest::newRow("trailing blank") << line + " "
                                    << "version" << QString();
    QTest::newRow("tags in capitals") << "<VERSION>2.5</VERSION>"
                                      << "version" << QString();
    QTest::newRow("missing closing tag") << "<version>2.5"
                                         << "version" << QString();
    QTest::newRow("missing opening tag") << "2.5</version>"
                                         << "version" << QString();
    QTest::newRow("another tag") << "<url>x</url>"
                                 << "version" << QString();
    // An empty value counts as no value.
    QTest::newRow("only the two tags") << "<version></version>"
                                       << "version" << QString();
    QTest::newRow("only the opening tag") << "<version>"
                                          << "version" << QString();
    QTest::newRow("empty line") << QString() << "version" << QString();
    QTest::newRow("empty name") << "<>2.5</>" << QString() << QString();
}

void TestServiceReply::tagValue()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(::tagValue(line, name), value);
}

void TestServiceReply::replyLines_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"};
    QTest::newRow("LF") << "a\nb" << QStringList{"a", "b"};
    // A lone CR ends a line just like LF, and CR LF counts as one break, not two.
    QTest::newRow("lone CR") << "a\rb" << QStringList{"a", "b"};
    QTest::newRow("mixed, with empty lines")
        << "a\r\n\nb\r\rc" << QStringList{"a", "", "b", "", "c"};
    // A break at the very end adds no empty last line, but an empty line before that break is
    // kept.
    QTest::newRow("final break adds no line") << "a\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("two final breaks") << "a\n\n" << QStringList{"a", ""};
    QTest::newRow("only a break") << "\r\n" << QStringList{""};
    // Everything from the first NUL onward is ignored, line breaks included.
    QTest::newRow("NUL ends the text")
        << QString("a\nb") + QChar(0) + "\nc" << QStringList{"a", "b"};
    QTest::newRow("NUL first") << QString(QChar(0)) + "a" << QStringList{};
    QTest::newRow("empty reply") << QString() << QStringList{};
}

void TestServiceReply::replyLines()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, lines);
    QCOMPARE(::replyLines(reply), lines);
}

void TestServiceReply::scrambleRoundTrip_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("address") << "www.orvante.com/php/check2.php";
    QTest::newRow("non-ascii") << QString::fromUtf8("Grüße, 日本 🎵");
    QTest::newRow("one character") << "a";
    QTest::newRow("repeated character") << "aaaaaaaa";
}

void TestServiceReply::scrambleRoundTrip()
{
    QFETCH(QString, text);

    const QString scrambled = scramble(text);
    const QByteArray utf8 = text.toUtf8();
    // Each UTF-8 byte becomes two hex digits, so the length is twice the UTF-8 size, not twice the
    // QString size; the non-ASCII row makes the two differ.
    QCOMPARE(scrambled.size(), utf8.size() * 2);
    QVERIFY2(QRegularExpression("^[0-9A-F]+$").match(scrambled).hasMatch(), qPrintable(scrambled));
    QVERIFY(scrambled != QString::fromLatin1(utf8.toHex().toUpper())); // really hidden
    QCOMPARE(unscramble(scrambled), text);
    QCOMPARE(unscramble(scrambled.toLower()), text);
}

void TestServiceReply::unscrambleInput_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("text");

    // Built with scramble itself, so the rows test input handling without depending on the
    // scrambled form.
    const QString abc = scramble("abc");
    // A trailing odd character is dropped before decoding, whatever it is, while a bad pair
    // anywhere makes the whole result empty.
    QTest::newRow("odd last digit ignored") << abc + "7"
                                            << "abc";
    QTest::newRow("odd last character ignored, even if not hexadecimal") << abc + "Z"
                                                                         << "abc";
    QTest::newRow("mixed letter case") << abc.left(2).toLower() + abc.mid(2) << "abc";
    QTest::newRow("non-hex pair at the end") << abc + "XY" << QString();
    QTest::newRow("non-hex pair at the start") << "G0" + abc << QString();
    // Dropping one digit and inserting a blank keeps the length even, so the blank lands inside a
    // pair.
    QTest::newRow("blank inside") << abc.left(2) + " " + abc.mid(3) << QString();
    QTest::newRow("a single digit") << "A" << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestServiceReply::unscrambleInput()
{
    QFETCH(QString, hex);
    QFETCH(QString, text);
    QCOMPARE(unscramble(hex), text);
}

QTEST_GUILESS_MAIN(TestServiceReply)
#include "test_servicereply.moc"
