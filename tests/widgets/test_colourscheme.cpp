#include "widgets/colourscheme.h"

#include <QApplication>
#include <QStyle>
#include <QTest>

using platform::ColourPreference;

Q_DECLARE_METATYPE(ColourPreference)
Q_DECLARE_METATYPE(PaletteChoice)

class TestColourScheme : public QObject
{
    Q_OBJECT

private slots:
    void startUpChoice_data();
    void startUpChoice();
    void environmentChoiceIsApplied();
};

void TestColourScheme::startUpChoice_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("platformDark");
    QTest::addColumn<ColourPreference>("desktop");
    QTest::addColumn<PaletteChoice>("expected");
    QTest::addColumn<bool>("desktopAsked");

    const auto Dark = ColourPreference::Dark;
    const auto Light = ColourPreference::Light;
    const auto None = ColourPreference::None;
    QTest::newRow("desktop dark") << "" << false << Dark << PaletteChoice::Dark << true;
    QTest::newRow("desktop light") << "" << false << Light << PaletteChoice::Keep << true;
    QTest::newRow("desktop silent") << "" << false << None << PaletteChoice::Keep << true;
    // A platform theme that already went dark is left alone.
    QTest::newRow("platform already dark") << "" << true << Dark << PaletteChoice::Keep << false;
    QTest::newRow("user: dark") << "dark" << false << Light << PaletteChoice::Dark << false;
    QTest::newRow("user: dark, already dark")
        << "dark" << true << None << PaletteChoice::Keep << false;
    QTest::newRow("user: light, platform dark")
        << "light" << true << Dark << PaletteChoice::Light << false;
    QTest::newRow("user: light, desktop dark")
        << "light" << false << Dark << PaletteChoice::Keep << false;
    QTest::newRow("user: spelt loosely")
        << " Dark " << false << None << PaletteChoice::Dark << false;
    QTest::newRow("user: unknown word") << "auto" << false << Dark << PaletteChoice::Dark << true;
}

void TestColourScheme::startUpChoice()
{
    QFETCH(QString, request);
    QFETCH(bool, platformDark);
    QFETCH(ColourPreference, desktop);
    QFETCH(PaletteChoice, expected);
    QFETCH(bool, desktopAsked);

    const QPalette platform = platformDark ? darkPalette() : QPalette(QColor(0xef, 0xef, 0xef));
    QCOMPARE(isDarkPalette(platform), platformDark);
    bool asked = false;
    const PaletteChoice choice = choosePalette(request, platform, [&] {
        asked = true;
        return desktop;
    });
    QCOMPARE(choice, expected);
    QCOMPARE(asked, desktopAsked);
}

void TestColourScheme::environmentChoiceIsApplied()
{
    // The desktop is never asked here: the environment decides.
    QVERIFY(!isDarkPalette(QApplication::palette()));
    qputenv("TONEWRIGHT_COLOUR_SCHEME", "dark");
    applyPreferredPalette(*qApp);
    QVERIFY(isDarkPalette(QApplication::palette()));
    QCOMPARE(QApplication::palette().color(QPalette::Highlight),
             darkPalette().color(QPalette::Highlight));
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));

    qputenv("TONEWRIGHT_COLOUR_SCHEME", "light");
    applyPreferredPalette(*qApp);
    QVERIFY(!isDarkPalette(QApplication::palette()));
    qunsetenv("TONEWRIGHT_COLOUR_SCHEME");
}

QTEST_MAIN(TestColourScheme)
#include "test_colourscheme.moc"
