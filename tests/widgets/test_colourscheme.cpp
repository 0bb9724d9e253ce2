/*
 * Checks the colour scheme helpers: how choosePalette picks a palette from a user request, the
 * platform palette and a desktop preference, that applyPreferredPalette follows
 * TONEWRIGHT_COLOUR_SCHEME, and that radio and check box indicators stand out on the dark palette.
 * Tests that set the variable apply it and unset it again, so later tests see no request; the
 * indicator test restores the light palette through a scope guard.
 */
#include "widgets/colourscheme.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>
#include <cmath>

using platform::ColourPreference;

// The enums pass through QTest data columns, which need them declared as metatypes.
Q_DECLARE_METATYPE(ColourPreference)
Q_DECLARE_METATYPE(PaletteChoice)

class TestColourScheme : public QObject
{
    Q_OBJECT

private slots:
    void startUpChoice_data();
    void startUpChoice();
    void environmentChoiceIsApplied();
    void darkIndicatorsStandOut_data();
    void darkIndicatorsStandOut();
};

namespace {

// Relative luminance of an sRGB colour: each channel is linearised (small values divided by 12.92,
// the rest raised to the power 2.4), then weighted with green heaviest. White gives 1, black 0.
double luminance(QColor colour)
{
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The contrast ratio, brighter over darker, runs from 1 to 21; the 0.05 added to each keeps black
// from dividing by zero. White on black gives 1.05 / 0.05 = 21.
double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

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
    // Columns: the request text, whether the platform palette is already dark, what the desktop
    // says, the expected choice, and whether the desktop had to be asked. The rows require a
    // request to be trimmed and case-blind, and an unknown word to fall back to asking the
    // desktop.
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

    // A light grey palette for the light rows; the check below makes sure each row's premise holds
    // before the choice itself is tested.
    const QPalette platform = platformDark ? darkPalette() : QPalette(QColor(0xef, 0xef, 0xef));
    QCOMPARE(isDarkPalette(platform), platformDark);
    bool asked = false;
    // The lambda stands in for the desktop query and records whether choosePalette called it.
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
    // The highlight must equal darkPalette's, not merely sit on a dark window colour.
    QCOMPARE(QApplication::palette().color(QPalette::Highlight),
             darkPalette().color(QPalette::Highlight));
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));

    qputenv("TONEWRIGHT_COLOUR_SCHEME", "light");
    applyPreferredPalette(*qApp);
    QVERIFY(!isDarkPalette(QApplication::palette()));
    qunsetenv("TONEWRIGHT_COLOUR_SCHEME");
}

void TestColourScheme::darkIndicatorsStandOut_data()
{
    QTest::addColumn<bool>("radio");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<double>("least");
    // What the guidelines ask of a control's outline: 3 to 1 against what lies around it. A
    // disabled one may be dimmer, but must still be seen.
    QTest::newRow("radio button") << true << true << 3.0;
    QTest::newRow("check box") << false << true << 3.0;
    QTest::newRow("radio button, disabled") << true << false << 2.0;
    QTest::newRow("check box, disabled") << false << false << 2.0;
}

void TestColourScheme::darkIndicatorsStandOut()
{
    QFETCH(bool, radio);
    QFETCH(bool, enabled);
    QFETCH(double, least);
    qputenv("TONEWRIGHT_COLOUR_SCHEME", "dark");
    applyPreferredPalette(*qApp);
    // Unset at once, since the palette is already applied; the guard below puts the light palette
    // back even when a check fails.
    qunsetenv("TONEWRIGHT_COLOUR_SCHEME");
    const auto restore = qScopeGuard([] { applyLightPalette(*qApp); });

    // As on a form: the button, not chosen (the ring alone shows it), on a panel painted in the
    // window colour.
    QWidget panel;
    panel.setAutoFillBackground(true);
    panel.resize(200, 40);
    QAbstractButton* button = radio ? static_cast<QAbstractButton*>(new QRadioButton("MP3", &panel))
                                    : new QCheckBox("Remember", &panel);
    button->setEnabled(enabled);
    button->move(10, 10);
    button->adjustSize();
    const QImage image = panel.grab().toImage();

    QStyleOptionButton option;
    option.initFrom(button);
    const QRect indicator =
        button->style()
            ->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                             &option, button)
            .translated(button->pos());
    QVERIFY(!indicator.isEmpty());
    // The indicator rectangle is in logical coordinates while the grabbed image is in device
    // pixels, so each point is scaled: at ratio 2, point (10,10) reads pixel (20,20).
    const qreal scale = image.devicePixelRatio();
    const QColor window = panel.palette().color(QPalette::Window);
    // Starts at 1, the lowest ratio there is; only the best pixel counts, so the ring alone must
    // reach the bound, such as 3 to 1 for an enabled button.
    double best = 1.0;
    for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
        for (int x = indicator.left(); x <= indicator.right(); ++x)
            best = std::max(best, contrast(image.pixelColor(QPoint(x, y) * scale), window));
    }
    QVERIFY2(best >= least, qPrintable(QString("contrast %1 to 1").arg(best)));
}

QTEST_MAIN(TestColourScheme)
#include "test_colourscheme.moc"
