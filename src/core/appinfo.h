#pragma once

#include <QString>

// Who the program is, as its own version record says: handed to every window and service
// that names the program.
struct AppInfo
{
    QString company; // "ORVANTE"
    QString product; // "Tonewright"
    QString version; // major and minor of the file version, "2.4"

    // Window captions and the program's name towards the web service: "ORVANTE - Tonewright".
    QString title() const { return company + QStringLiteral(" - ") + product; }
};

// Reads the record of the program file. Raises SystemError when the file carries none.
AppInfo readAppInfo(const QString& programFile);
