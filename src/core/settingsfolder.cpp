#include "core/settingsfolder.h"

#include "core/apperror.h"
#include "core/textutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

bool isFolderWritable(const QString& folder)
{
    // A name of this process's own: copies started together must not see each other's probe
    // and take the folder for read-only. A name already there (which never happens by chance)
    // gets another try rather than a "no".
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString name =
            QStringLiteral(".probe-%1-%2.tmp")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        QFile probe(withTrailingSlash(folder) + name);
        if (probe.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
            probe.close();
            probe.remove();
            return true;
        }
        if (!probe.exists())
            return false;
    }
    return false;
}

bool isInstalledProgram(const QString& programFolder)
{
    const QDir folder(programFolder);
    if (QFileInfo(folder.filePath(QStringLiteral("Uninstall.exe"))).isFile())
        return true;
    return folder.dirName() == QLatin1String("bin") &&
           QFileInfo(folder.filePath(QStringLiteral("../share/doc/tonewright"))).isDir();
}

namespace {

bool keepsSettingsBeside(const QString& programFolder)
{
    return !isInstalledProgram(programFolder) && isFolderWritable(programFolder);
}

} // namespace

QString chooseSettingsFolder(const QString& programFolder, const QString& configBase,
                             const QString& company, const QString& product)
{
    if (keepsSettingsBeside(programFolder))
        return withTrailingSlash(programFolder);
    const QString productFolder =
        withTrailingSlash(configBase) + company + QLatin1Char('/') + product;
    // With every missing parent: on a first start even the configuration folder may be missing.
    QDir().mkpath(productFolder);
    return productFolder + QLatin1Char('/');
}

QString findSettingsFolder(const QString& programFolder, const QString& configBase,
                           const QString& company, const QString& product)
{
    if (keepsSettingsBeside(programFolder))
        return withTrailingSlash(programFolder);
    return withTrailingSlash(configBase) + company + QLatin1Char('/') + product + QLatin1Char('/');
}

IniFile openSettingsFile(const QString& fileName)
{
    try {
        return IniFile::load(fileName);
    } catch (const AppError&) {
        // Only a regular file (or a link to one) goes: a FIFO, a device or a folder of that name
        // is someone else's, and is left where it is.
        if (QFileInfo(fileName).isFile())
            QFile::remove(fileName);
    }
    try {
        return IniFile::load(fileName);
    } catch (const AppError&) {
        // Not even a fresh start can read it (a folder of that name, say): keep the settings in
        // memory; a write will report why the file cannot be made.
        return IniFile(fileName);
    }
}
