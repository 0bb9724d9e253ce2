#pragma once

#include "core/inifile.h"

#include <QString>
#include <QStringList>

#include <memory>

// State that exists once per process. The strings are set at start-up and, but for
// FFmpegParameters and LastFolder, never change after it.
namespace AppState {

extern QString AppCompanyName;
extern QString AppProductName;
extern QString AppVersion;
extern QString AppTitle;
extern QString SettingsFolder;
extern std::unique_ptr<IniFile> SettingsIni;
extern QString FFmpegParameters;
extern QString LastFolder;
extern QStringList ScanResults;

} // namespace AppState
