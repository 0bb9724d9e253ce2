/*
 * Typed access to the program's settings, all kept as text in one section of an IniFile. A static
 * table gives each key its stored name, kind, default and the words or bounds it takes. Reads pass
 * through accepted(), so a missing or unusable value yields the default. Writes pass the same
 * check and raise AppError before touching the file.
 */
#include "core/settings.h"

#include "core/apperror.h"
#include "core/settingsfolder.h"
#include "platform/specialfolders.h"

#include <QThread>

#include <functional>

namespace {

// Every key is stored under this one section name; IniFile matches it without regard to case.
const QString kSection = QStringLiteral("Settings");
const QString kOn = QStringLiteral("ON");
const QString kOff = QStringLiteral("OFF");
const QString kFirstTrack = QStringLiteral("first");
const QString kAllTracks = QStringLiteral("all");

// The rule accepted() applies to a key's text; takenValues() words the same rule for errors.
enum class Kind
{
    Text,   // any text
    OnOff,  // kOn or kOff, exactly
    Choice, // one of the words, letter case aside
    Number, // a whole number from least to most
    Level,  // one of the words, letter case aside, or a decimal number from least to most
};

// One row of the key table; the default is a function, so it is worked out at each read.
struct KeyInfo
{
    Settings::Key key;
    QString name;
    Kind kind;
    std::function<QString()> defaultValue;
    QStringList words; // a choice's words, spelt as they are stored
    int least = 0;
    int most = 0;
};

KeyInfo text(Settings::Key key, const QString& name, std::function<QString()> defaultValue)
{
    return {key, name, Kind::Text, std::move(defaultValue), {}};
}

// With an empty default, an absent or refused value reads as empty text, which is not kOn.
KeyInfo onOff(Settings::Key key, const QString& name)
{
    // Nothing stored counts as off.
    return {key, name, Kind::OnOff, [] { return QString(); }, {}};
}

KeyInfo choice(Settings::Key key, const QString& name, const QStringList& words)
{
    // The first word is the default.
    const QString first = words.value(0);
    return {key, name, Kind::Choice, [first] { return first; }, words};
}

KeyInfo number(Settings::Key key, const QString& name, int least, int most,
               std::function<QString()> defaultValue)
{
    return {key, name, Kind::Number, std::move(defaultValue), {}, least, most};
}

KeyInfo level(Settings::Key key, const QString& name, const QStringList& words, int least, int most)
{
    // The first word is the default.
    const QString first = words.value(0);
    return {key, name, Kind::Level, [first] { return first; }, words, least, most};
}

// Every key the program stores, in one place.
const KeyInfo& keyInfo(Settings::Key key)
{
    const auto none = [] {
        return QString();
    };
    // Built once, on the first lookup; defaults run only when read.
    static const KeyInfo table[] = {
        text(Settings::Destination, QStringLiteral("Destination"),
             [] {
                 // Audio belongs there; the folder is made when a batch first needs it.
                 return platform::musicPath();
             }),
        onOff(Settings::RememberAudioSettings, QStringLiteral("RememberAudioSettings")),
        text(Settings::FFmpegParameters, QStringLiteral("FFmpegParameters"), none),
        number(Settings::ParallelConversions, QStringLiteral("ParallelConversions"), 1,
               Settings::kMaxParallelConversions,
               [] {
                   // Clamped so the default always passes the Number check: a machine reporting
                   // more threads than kMaxParallelConversions gets the maximum.
                   return QString::number(
                       qBound(1, QThread::idealThreadCount(), Settings::kMaxParallelConversions));
               }),
        choice(Settings::AudioTracks, QStringLiteral("AudioTracks"), {kFirstTrack, kAllTracks}),
        text(Settings::Profile, QStringLiteral("Profile"), none),
        text(Settings::WindowGeometry, QStringLiteral("WindowGeometry"), none),
        text(Settings::ListColumnWidths, QStringLiteral("ListColumnWidths"), none),
        level(Settings::Loudness, QStringLiteral("Loudness"),
              {QStringLiteral("off"), QStringLiteral("replaygain")}, -70, -5),
        choice(Settings::Split, QStringLiteral("Split"),
               {QStringLiteral("none"), QStringLiteral("chapters")}),
        // Read as times where the engine is at hand: see storedPart().
        text(Settings::PartStart, QStringLiteral("PartStart"), none),
        text(Settings::PartEnd, QStringLiteral("PartEnd"), none),
        // Checked as a template where the engine is at hand: see unknownOutputNameField().
        text(Settings::OutputName, QStringLiteral("OutputName"), none),
        onOff(Settings::KeepFolders, QStringLiteral("KeepFolders")),
        choice(Settings::ExistingOutput, QStringLiteral("ExistingOutput"),
               {QStringLiteral("number"), QStringLiteral("skip")}),
    };
    // A linear scan by key; every Key needs a row here.
    for (const KeyInfo& info : table) {
        if (info.key == key)
            return info;
    }
    Q_UNREACHABLE();
}

// The text as the key stores it, or nothing when the key's kind does not take it.
std::optional<QString> accepted(const KeyInfo& info, const QString& text)
{
    switch (info.kind) {
    case Kind::Text:
        return text;
    case Kind::OnOff:
        if (text == kOn || text == kOff)
            return text;
        return std::nullopt;
    case Kind::Choice:
        // Letter case is ignored but the listed spelling is returned, so "ALL" is stored as "all".
        // Blanks are not trimmed.
        for (const QString& word : info.words) {
            if (text.compare(word, Qt::CaseInsensitive) == 0)
                return word;
        }
        return std::nullopt;
    case Kind::Number: {
        bool ok = false;
        // The number is returned in plain form, so "007" is accepted and stored as "7".
        const int number = text.toInt(&ok);
        if (ok && number >= info.least && number <= info.most)
            return QString::number(number);
        return std::nullopt;
    }
    case Kind::Level: {
        for (const QString& word : info.words) {
            // Unlike Choice, surrounding blanks are trimmed first, so " ReplayGain " gives
            // "replaygain".
            if (text.trimmed().compare(word, Qt::CaseInsensitive) == 0)
                return word;
        }
        bool ok = false;
        const double number = text.trimmed().toDouble(&ok);
        // Fractions pass: "-23.50" is stored as "-23.5"; "-4" is above -5 and refused.
        if (ok && number >= info.least && number <= info.most)
            return QString::number(number);
        return std::nullopt;
    }
    }
    Q_UNREACHABLE();
}

// What the key takes, for the error a refused value raises.
QString takenValues(const KeyInfo& info)
{
    // For Loudness this gives "off, replaygain or a number from -70 to -5".
    switch (info.kind) {
    case Kind::Text:
        return QStringLiteral("any text");
    case Kind::OnOff:
        return kOn + QStringLiteral(" or ") + kOff;
    case Kind::Choice:
        return info.words.join(QStringLiteral(" or "));
    case Kind::Number:
        return QStringLiteral("a whole number from %1 to %2").arg(info.least).arg(info.most);
    case Kind::Level:
        return info.words.join(QStringLiteral(", ")) +
               QStringLiteral(" or a number from %1 to %2").arg(info.least).arg(info.most);
    }
    Q_UNREACHABLE();
}

// Whole numbers separated by commas, each from `least` to `most`; nothing when any is not.
std::optional<QList<int>> numbersIn(const QStringList& fields, int least, int most)
{
    // An empty field list gives an empty list, not nothing; each field is trimmed, so " 10" counts
    // as 10.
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

// The file name is appended directly, so folder must end with a separator, as ProgramContext's
// settings folder does.
Settings Settings::open(const QString& folder)
{
    return Settings(openSettingsFile(folder + QStringLiteral("settings.ini")));
}

// Any AppError from load, such as a file too large or not UTF-8, gives an empty file, so every
// read returns its default.
Settings Settings::readOnly(const QString& folder)
{
    const QString fileName = folder + QStringLiteral("settings.ini");
    try {
        return Settings(IniFile::load(fileName));
    } catch (const AppError&) {
        return Settings(IniFile(fileName));
    }
}

// A stored value its kind refuses reads as the default: ParallelConversions "0" gives the default
// count.
QString Settings::value(Key key) const
{
    const KeyInfo& info = keyInfo(key);
    const QString defaultValue = info.defaultValue();
    return accepted(info, m_file.readString(kSection, info.name, defaultValue))
        .value_or(defaultValue);
}

bool Settings::isStored(Key key) const
{
    // Two different defaults: only a stored value reads the same under both.
    const QString& name = keyInfo(key).name;
    // A key written without '=' has no value and counts as not stored; a stored value accepted()
    // would refuse still counts.
    return m_file.readString(kSection, name, QStringLiteral("a")) ==
           m_file.readString(kSection, name, QStringLiteral("b"));
}

void Settings::setValue(Key key, const QString& value)
{
    const KeyInfo& info = keyInfo(key);
    const std::optional<QString> stored = accepted(info, value);
    // Raised before the file is touched, for example "Split cannot be "pages"; it takes none or
    // chapters."
    if (!stored)
        throw AppError(QStringLiteral("%1 cannot be \"%2\"; it takes %3.")
                           .arg(info.name, value, takenValues(info)));
    // The accepted form is written, not the caller's text; writeString() rewrites the whole file
    // and may raise AppError.
    m_file.writeString(kSection, info.name, *stored);
}

bool Settings::isOn(Key key) const
{
    Q_ASSERT(keyInfo(key).kind == Kind::OnOff);
    return value(key) == kOn;
}

void Settings::setOn(Key key, bool on)
{
    Q_ASSERT(keyInfo(key).kind == Kind::OnOff);
    setValue(key, on ? kOn : kOff);
}

int Settings::number(Key key) const
{
    Q_ASSERT(keyInfo(key).kind == Kind::Number);
    return value(key).toInt();
}

void Settings::setNumber(Key key, int number)
{
    Q_ASSERT(keyInfo(key).kind == Kind::Number);
    setValue(key, QString::number(number));
}

bool Settings::remembersAudioSettings() const
{
    return isOn(RememberAudioSettings);
}

void Settings::setRemembersAudioSettings(bool remember)
{
    setOn(RememberAudioSettings, remember);
}

int Settings::parallelConversions() const
{
    return number(ParallelConversions);
}

void Settings::setParallelConversions(int count)
{
    setNumber(ParallelConversions, count);
}

bool Settings::convertsAllAudioTracks() const
{
    // Anything but "all", including the default "first", means the first track only.
    return value(AudioTracks) == kAllTracks;
}

void Settings::setConvertsAllAudioTracks(bool all)
{
    setValue(AudioTracks, all ? kAllTracks : kFirstTrack);
}

QString Settings::profile(const QStringList& profiles) const
{
    const QString stored = value(Profile);
    // The stored name must match a list entry exactly; otherwise the first profile, or empty text.
    return profiles.contains(stored) ? stored : profiles.value(0);
}

std::optional<WindowPlacement> Settings::windowPlacement() const
{
    // An empty stored value splits into one empty field, so it fails the count check below and
    // gives nothing.
    QStringList fields = value(WindowGeometry).split(QLatin1Char(','));
    WindowPlacement placement;
    // With extents within kMaxWindowExtent, "10,20,800,600,maximized" gives a maximized window
    // whose normal rectangle is 800 by 600 at (10, 20).
    if (fields.size() == 5 && fields.last().trimmed() == kMaximized) {
        placement.maximized = true;
        fields.removeLast();
    }
    if (fields.size() != 4)
        return std::nullopt;
    // The position may be negative down to -kMaxWindowExtent; width and height must be at least 1.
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
    // WindowGeometry is a Text key, so a rectangle windowPlacement() would refuse, such as a zero
    // width, is still stored.
    QString text = joined({r.x(), r.y(), r.width(), r.height()});
    if (placement.maximized)
        text += QLatin1Char(',') + kMaximized;
    setValue(WindowGeometry, text);
}

QList<int> Settings::listColumnWidths(int columns) const
{
    const QStringList fields = value(ListColumnWidths).split(QLatin1Char(','));
    // A count that differs from columns, or any field out of range, gives an empty list.
    if (fields.size() != columns)
        return {};
    return numbersIn(fields, 1, kMaxWindowExtent).value_or(QList<int>());
}

void Settings::setListColumnWidths(const QList<int>& widths)
{
    setValue(ListColumnWidths, joined(widths));
}
