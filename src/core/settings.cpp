#include "core/settings.h"

#include "core/settingsfolder.h"
#include "platform/specialfolders.h"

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
    };
    return table[key];
}

} // namespace

Settings Settings::open(const QString& folder)
{
    return Settings(openSettingsFile(folder + QStringLiteral("settings.ini")));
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
