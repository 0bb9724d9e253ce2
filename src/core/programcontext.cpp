/*
 * Builds the shared context in start-up order, each step using those before it.
 */
#include "core/programcontext.h"

#include "core/settingsfolder.h"

#include <QFileInfo>

namespace {

QString folderOf(const QString& file)
{
    return QFileInfo(file).absolutePath();
}

} // namespace

// Members initialize in header declaration order, which this chain relies on.
ProgramContext::ProgramContext(const QString& programFile, const QString& configBase)
    : m_info(readAppInfo(programFile)), m_programFolder(folderOf(programFile)),
      m_settingsFolder(
          chooseSettingsFolder(m_programFolder, configBase, m_info.company, m_info.product)),
      m_settings(Settings::open(m_settingsFolder))
{}
