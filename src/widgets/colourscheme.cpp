#include "widgets/colourscheme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

QPalette darkPalette()
{
    const QColor window(0x35, 0x35, 0x35);
    const QColor text(0xe8, 0xe8, 0xe8);
    const QColor button(0x3c, 0x3c, 0x3c);
    // From light to shadow, each a step apart, so that bevels keep both their edges and the
    // list's grid (drawn in midlight) stands out from the base.
    const QColor light(0x66, 0x66, 0x66);
    const QColor midlight(0x55, 0x55, 0x55);
    const QColor mid(0x2c, 0x2c, 0x2c);
    const QColor dark(0x20, 0x20, 0x20);
    const QColor base(0x26, 0x26, 0x26);
    QPalette palette(text, button, light, dark, mid, text, QColor(0xff, 0x6b, 0x6b), base, window);
    palette.setColor(QPalette::Midlight, midlight);
    palette.setColor(QPalette::Shadow, QColor(0x12, 0x12, 0x12));
    palette.setColor(QPalette::AlternateBase, QColor(0x2e, 0x2e, 0x2e));
    palette.setColor(QPalette::ToolTipBase, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8c, 0x8c, 0x8c));
    // Selected rows: white on this blue keeps a contrast of about 5 to 1.
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x6f, 0xc9));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    palette.setColor(QPalette::LinkVisited, QColor(0xc1, 0x9c, 0xff));

    const QColor disabledText(0x80, 0x80, 0x80);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x4a, 0x4a, 0x4a));
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, QColor(0x66, 0x66, 0x66));
    return palette;
}

QPalette darkIndicatorPalette()
{
    // Fusion rings radio buttons and check boxes in the window colour made darker, which on a
    // dark window all but vanishes. Their own palette gets a light window colour, so the ring
    // comes out as a mid grey against the real window; no other part of them paints it.
    QPalette palette = darkPalette();
    palette.setColor(QPalette::Window, QColor(0xe8, 0xe8, 0xe8));
    palette.setColor(QPalette::Disabled, QPalette::Window, QColor(0xb0, 0xb0, 0xb0));
    return palette;
}

namespace {

const char* const kIndicatorClasses[] = {"QRadioButton", "QCheckBox"};

QStyle* useFusion()
{
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (fusion)
        QApplication::setStyle(fusion);
    return QApplication::style();
}

} // namespace

void applyDarkPalette(QApplication&)
{
    useFusion();
    const QPalette palette = darkPalette();
    QApplication::setPalette(palette);
    for (const char* className : kIndicatorClasses)
        QApplication::setPalette(darkIndicatorPalette(), className);
    // Tool tips keep a palette of their own, taken from the platform at start.
    QToolTip::setPalette(palette);
}

void applyLightPalette(QApplication&)
{
    const QPalette palette = useFusion()->standardPalette();
    QApplication::setPalette(palette);
    for (const char* className : kIndicatorClasses)
        QApplication::setPalette(palette, className);
    QToolTip::setPalette(palette);
}

PaletteChoice choosePalette(const QString& request, const QPalette& current,
                            const std::function<platform::ColourPreference()>& desktop)
{
    const bool dark = isDarkPalette(current);
    const QString wanted = request.trimmed().toLower();
    if (wanted == QLatin1String("dark"))
        return dark ? PaletteChoice::Keep : PaletteChoice::Dark;
    if (wanted == QLatin1String("light"))
        return dark ? PaletteChoice::Light : PaletteChoice::Keep;
    // A platform theme that already follows the desktop into dark knows its colours best.
    if (dark)
        return PaletteChoice::Keep;
    return desktop() == platform::ColourPreference::Dark ? PaletteChoice::Dark
                                                         : PaletteChoice::Keep;
}

void applyPreferredPalette(QApplication& app)
{
    switch (choosePalette(qEnvironmentVariable("TONEWRIGHT_COLOUR_SCHEME"), QApplication::palette(),
                          platform::desktopColourPreference)) {
    case PaletteChoice::Dark:
        applyDarkPalette(app);
        break;
    case PaletteChoice::Light:
        applyLightPalette(app);
        break;
    case PaletteChoice::Keep:
        break;
    }
}

QString problemColour(const QPalette& palette)
{
    return isDarkPalette(palette) ? QStringLiteral("#ff8a80") : QStringLiteral("#b3261e");
}
