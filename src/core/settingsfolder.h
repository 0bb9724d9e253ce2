#pragma once

#include "core/inifile.h"

#include <QString>

// Whether a new file can be made in the folder. The probe file has a name of this process's own
// and is removed again; it never touches a file it did not make.
bool isFolderWritable(const QString& folder);

// Whether the program runs from an installed tree: <prefix>/bin with its documentation in
// <prefix>/share/doc/tonewright, or a folder the Windows installer made, which holds its
// Uninstall.exe (a per-user install is writable, yet its settings belong in the user's profile;
// the portable zip has no uninstaller). An installed program may be shared by every user.
bool isInstalledProgram(const QString& programFolder);

// The folder for settings.ini, ending with a separator: the program's folder when a file can be
// made there and the program is not installed, else <configBase>/<company>/<product>/, created
// with every missing parent. (An installed program run as root could write into <prefix>/bin,
// but its settings still belong to the user.)
QString chooseSettingsFolder(const QString& programFolder, const QString& configBase,
                             const QString& company, const QString& product);

// Where chooseSettingsFolder would put settings.ini, without making any folder.
QString findSettingsFolder(const QString& programFolder, const QString& configBase,
                           const QString& company, const QString& product);

// Opens settings.ini. A file that cannot be read (not UTF-8 or larger than IniFile::kMaxFileSize,
// for one) is deleted and the settings start empty. Something that is not a regular file (a
// FIFO, a device, a folder, or a link to one) is not read and not deleted: the settings start
// empty, and writes report that the file cannot be made.
IniFile openSettingsFile(const QString& fileName);

inline const QString kSettingsSection = QStringLiteral("Settings");
