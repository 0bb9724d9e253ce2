#include "settingsstore.h"

#include "apperror.h"
#include "textutil.h"

#include <QDir>
#include <QFile>

bool IsFolderWritable(const QString& folder)
{
    QFile probe(WithTrailingSlash(folder) + QStringLiteral("chk.tmp"));
    if (!probe.open(QIODevice::ReadWrite | QIODevice::NewOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

QString ChooseSettingsFolder(const QString& programFolder, const QString& configBase,
                             const QString& company, const QString& product)
{
    if (IsFolderWritable(programFolder))
        return WithTrailingSlash(programFolder);
    const QString companyFolder = WithTrailingSlash(configBase) + company;
    const QString productFolder = companyFolder + QLatin1Char('/') + product;
    QDir().mkdir(companyFolder);
    QDir().mkdir(productFolder);
    return productFolder + QLatin1Char('/');
}

IniFile OpenSettingsIni(const QString& fileName)
{
    try {
        return IniFile::load(fileName);
    } catch (const AppError&) {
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
