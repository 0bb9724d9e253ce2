#pragma once

#include "inifile.h"

#include <QString>

// Whether a new file can be made in the folder. A chk.tmp already there counts as "no": the
// probe never touches a file it did not make.
bool IsFolderWritable(const QString& folder);

// The folder for settings.ini, ending with a separator: the program's folder when a file can be
// made there, else <configBase>/<company>/<product>/, created one level at a time.
QString ChooseSettingsFolder(const QString& programFolder, const QString& configBase,
                             const QString& company, const QString& product);

// Opens settings.ini. A file that cannot be read (not UTF-8, for one) is deleted and the
// settings start empty.
IniFile OpenSettingsIni(const QString& fileName);

inline const QString kSettingsSection = QStringLiteral("Settings");
