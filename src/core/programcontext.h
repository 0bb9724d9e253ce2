#pragma once

#include "core/appinfo.h"
#include "core/settings.h"

#include <QString>

// What the whole program shares, made once in main() (and by tests the same way): who the
// program is, the folder it runs from, and its settings. Made in the order start-up needs:
// the version record first, as it names the per-user settings folder.
class ProgramContext
{
public:
    // programFile: the program's own file. configBase: where per-user settings go when the
    // program's folder cannot take them (normally ~/.config). Raises SystemError when the
    // program file carries no version record.
    ProgramContext(const QString& programFile, const QString& configBase);

    const AppInfo& info() const { return m_info; }
    const QString& programFolder() const { return m_programFolder; }
    // The folder that holds settings.ini, ending with a separator.
    const QString& settingsFolder() const { return m_settingsFolder; }
    Settings& settings() { return m_settings; }

private:
    AppInfo m_info;
    QString m_programFolder;
    QString m_settingsFolder;
    Settings m_settings;
};
