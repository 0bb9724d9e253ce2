// settings.ini as anyone may have left it: read as the program reads it at start, then written
// back and read again.

#include "core/apperror.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "fuzzsupport.h"

#include <QList>
#include <QStringDecoder>

#include <cstdint>
#include <utility>

namespace {

// Every setting as the program reads it.
QStringList settingValues(const IniFile& ini)
{
    const Settings settings(ini);
    QStringList values;
    for (const Settings::Key key :
         {Settings::Destination, Settings::RememberAudioSettings, Settings::FFmpegParameters,
          Settings::ParallelConversions, Settings::AudioTracks, Settings::Split,
          Settings::PartStart, Settings::PartEnd}) {
        values << settings.value(key);
        // Lines end at CR and LF, so no value read from a file can hold one.
        FUZZ_CHECK(!values.last().contains(QLatin1Char('\r')) &&
                   !values.last().contains(QLatin1Char('\n')));
    }
    FUZZ_CHECK(settings.parallelConversions() >= 1);
    FUZZ_CHECK(settings.value(Settings::Split) == QLatin1String("none") ||
               settings.value(Settings::Split) == QLatin1String("chapters"));
    values << QString::number(settings.remembersAudioSettings())
           << QString::number(settings.convertsAllAudioTracks());
    return values;
}

// The section and key names the text seems to hold, roughly as a person reads it: names to look
// up, whether the reader takes them or not.
QList<std::pair<QString, QString>> namesIn(QString text)
{
    QList<std::pair<QString, QString>> names;
    QString section;
    for (const QString& line : text.replace(QLatin1Char('\r'), QLatin1Char('\n'))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
        else
            names.append({section, trimmed.left(trimmed.indexOf(QLatin1Char('='))).trimmed()});
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString fileName = writeScratchFile(QStringLiteral("settings.ini"), bytes);

    IniFile ini(fileName);
    try {
        ini = IniFile::load(fileName);
    } catch (const AppError&) {
        // Not UTF-8: the program starts with empty settings. Nothing but AppError may come out.
        return 0;
    }

    // What the program writes, it reads back unchanged. (Decoded as load() decodes, which
    // drops the byte-order mark, without a second file: reading one costs a megabyte's buffer.)
    const QByteArray written = ini.serialize();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(written);
    FUZZ_CHECK(!decoder.hasError());
    IniFile reread(fileName);
    reread.parse(text);
    FUZZ_CHECK(reread.serialize() == written);

    FUZZ_CHECK(settingValues(reread) == settingValues(ini));
    // No value holds a line break, so this default tells an absent key from any value.
    const QString absent(QLatin1Char('\n'));
    for (const auto& [section, key] : namesIn(QString::fromUtf8(bytes)))
        FUZZ_CHECK(reread.readString(section, key, absent) == ini.readString(section, key, absent));
    return 0;
}
