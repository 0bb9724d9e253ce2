#include "core/settings.h"

#include "core/apperror.h"
#include "core/settingsfolder.h"
#include "platform/specialfolders.h"

#include <QThread>

#include <functional>

namespace {

const QString kSection = QStringLiteral("Settings");
const QString kOn = QStringLiteral("ON");
const QString kOff = QStringLiteral("OFF");

struct KeyInfo
{
    Settings::Key key;
    QString name;
    std::function<QString()> defaultValue;
};

// Every key the program stores, in one place.
const KeyInfo& keyInfo(Settings::Key key)
{
    static const KeyInfo table[] = {
        {Settings::Destination, QStringLiteral("Destination"),
         [] {
             return platform::desktopPath();
         }},
        {Settings::RememberAudioSettings, QStringLiteral("RememberAudioSettings"),
         [] {
             return QString();
         }},
        {Settings::FFmpegParameters, QStringLiteral("FFmpegParameters"),
         [] {
             return QString();
         }},
        {Settings::ParallelConversions, QStringLiteral("ParallelConversions"),
         [] {
             return QString::number(qMax(1, QThread::idealThreadCount()));
         }},
        {Settings::AudioTracks, QStringLiteral("AudioTracks"),
         [] {
             return QStringLiteral("first");
         }},
    };
    for (const KeyInfo& info : table) {
        if (info.key == key)
            return info;
    }
    Q_UNREACHABLE();
}

} // namespace

Settings Settings::open(const QString& folder)
{
    return Settings(openSettingsFile(folder + QStringLiteral("settings.ini")));
}

Settings Settings::readOnly(const QString& folder)
{
    const QString fileName = folder + QStringLiteral("settings.ini");
    try {
        return Settings(IniFile::load(fileName));
    } catch (const AppError&) {
        return Settings(IniFile(fileName));
    }
}

int Settings::parallelConversions() const
{
    bool ok = false;
    const int count = value(ParallelConversions).toInt(&ok);
    if (ok && count >= 1)
        return count;
    return qMax(1, QThread::idealThreadCount());
}

QString Settings::value(Key key) const
{
    const KeyInfo& info = keyInfo(key);
    return m_file.readString(kSection, info.name, info.defaultValue());
}

void Settings::setValue(Key key, const QString& value)
{
    m_file.writeString(kSection, keyInfo(key).name, value);
}

bool Settings::remembersAudioSettings() const
{
    // Only "ON" in capitals counts; "on" or "On" do not.
    return value(RememberAudioSettings) == kOn;
}

void Settings::setRemembersAudioSettings(bool remember)
{
    setValue(RememberAudioSettings, remember ? kOn : kOff);
}

bool Settings::convertsAllAudioTracks() const
{
    return value(AudioTracks).compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
}
