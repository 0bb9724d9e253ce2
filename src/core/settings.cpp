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
             // Audio belongs there; the folder is made when a batch first needs it.
             return platform::musicPath();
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
        {Settings::Profile, QStringLiteral("Profile"),
         [] {
             return QString();
         }},
        {Settings::WindowGeometry, QStringLiteral("WindowGeometry"),
         [] {
             return QString();
         }},
        {Settings::ListColumnWidths, QStringLiteral("ListColumnWidths"),
         [] {
             return QString();
         }},
    };
    for (const KeyInfo& info : table) {
        if (info.key == key)
            return info;
    }
    Q_UNREACHABLE();
}

// Whole numbers separated by commas, each from `least` to `most`; nothing when any is not.
std::optional<QList<int>> numbersIn(const QStringList& fields, int least, int most)
{
    QList<int> numbers;
    for (const QString& field : fields) {
        bool ok = false;
        const int number = field.trimmed().toInt(&ok);
        if (!ok || number < least || number > most)
            return std::nullopt;
        numbers << number;
    }
    return numbers;
}

QString joined(const QList<int>& numbers)
{
    QStringList fields;
    for (const int number : numbers)
        fields << QString::number(number);
    return fields.join(QLatin1Char(','));
}

const QString kMaximized = QStringLiteral("maximized");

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

QString Settings::profile(const QStringList& profiles) const
{
    const QString stored = value(Profile);
    return profiles.contains(stored) ? stored : profiles.value(0);
}

std::optional<WindowPlacement> Settings::windowPlacement() const
{
    QStringList fields = value(WindowGeometry).split(QLatin1Char(','));
    WindowPlacement placement;
    if (fields.size() == 5 && fields.last().trimmed() == kMaximized) {
        placement.maximized = true;
        fields.removeLast();
    }
    if (fields.size() != 4)
        return std::nullopt;
    const auto place = numbersIn(fields.mid(0, 2), -kMaxWindowExtent, kMaxWindowExtent);
    const auto size = numbersIn(fields.mid(2, 2), 1, kMaxWindowExtent);
    if (!place || !size)
        return std::nullopt;
    placement.normal = QRect(place->at(0), place->at(1), size->at(0), size->at(1));
    return placement;
}

void Settings::setWindowPlacement(const WindowPlacement& placement)
{
    const QRect& r = placement.normal;
    QString text = joined({r.x(), r.y(), r.width(), r.height()});
    if (placement.maximized)
        text += QLatin1Char(',') + kMaximized;
    setValue(WindowGeometry, text);
}

QList<int> Settings::listColumnWidths(int columns) const
{
    const QStringList fields = value(ListColumnWidths).split(QLatin1Char(','));
    if (fields.size() != columns)
        return {};
    return numbersIn(fields, 1, kMaxWindowExtent).value_or(QList<int>());
}

void Settings::setListColumnWidths(const QList<int>& widths)
{
    setValue(ListColumnWidths, joined(widths));
}
