/*
 * Defines the process-wide AppState globals; each string starts empty and SettingsIni null.
 */
#include "core/appstate.h"

namespace AppState {

QString AppCompanyName;
QString AppProductName;
QString AppVersion;
QString AppTitle;
QString SettingsFolder;
std::unique_ptr<IniFile> SettingsIni;
QString FFmpegParameters;
QString LastFolder;
QStringList ScanResults;

} // namespace AppState
