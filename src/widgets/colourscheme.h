#pragma once

#include "platform/colourpreference.h"

#include <QPalette>
#include <QString>

#include <functional>

class QApplication;

// The program's colours: the platform's own, or a dark Fusion palette when the desktop prefers
// dark and the platform did not already give a dark palette (Qt 6.4 follows the desktop's
// choice on few desktops).

// Light text on a darker window.
bool isDarkPalette(const QPalette& palette);

// A red that reads as text on the palette's window colour, light or dark, for what is wrong.
QString problemColour(const QPalette& palette);

// A dark palette for the Fusion style. The lines the style and the windows draw from the palette
// (frames, bevels, the list's grid) stay visible on it, and disabled text stays readable.
QPalette darkPalette();

// The dark palette for radio buttons and check boxes, whose indicators Fusion draws from the
// window colour: they stand out from the dark window.
QPalette darkIndicatorPalette();

// The Fusion style with the dark palette, for every window made from now on.
void applyDarkPalette(QApplication& app);

// The Fusion style with its own light palette.
void applyLightPalette(QApplication& app);

enum class PaletteChoice
{
    Keep,
    Dark,
    Light
};

// What start-up does with the platform's palette. `request` is the user's choice, "dark" or
// "light"; anything else leaves it to the desktop, which is asked only when its answer matters.
PaletteChoice choosePalette(const QString& request, const QPalette& current,
                            const std::function<platform::ColourPreference()>& desktop);

// Start-up: the choice above for TONEWRIGHT_COLOUR_SCHEME and the desktop's preference, applied.
void applyPreferredPalette(QApplication& app);
