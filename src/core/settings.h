#pragma once

#include "core/inifile.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// Where the main window was: its normal place and size, and whether it filled the screen.
struct WindowPlacement
{
    QRect normal;
    bool maximized = false;
};

// The program's settings over settings.ini. Every key is in one table with its kind (text,
// on/off, a choice of words, a whole number within bounds) and its default; a stored text that
// its kind does not take reads as the default.
class Settings
{
public:
    enum Key
    {
        Destination,           // the destination folder as typed or chosen
        RememberAudioSettings, // "ON" (exactly) or "OFF": whether FFmpegParameters load at start
        FFmpegParameters,      // extra FFmpeg arguments, stored by the audio settings' Save
        ParallelConversions,   // files at once, 1 to kMaxParallelConversions; default: processors
        AudioTracks,           // "first" (default) or "all", any case: one output per audio stream
        Profile,               // the profile last chosen, as the list names it
        WindowGeometry,        // "x,y,width,height", with ",maximized" when it filled the screen
        ListColumnWidths,      // the file list's column widths in pixels, "File,Result"
        Loudness,              // "off" (default), "replaygain", or a target in LUFS, -70 to -5
        Split,                 // "none" (default) or "chapters", any case: one output per chapter
        PartStart,             // where each source's part starts, as typed; empty: its start
        PartEnd,               // where it ends, as typed; empty: its end
        OutputName,     // a template for output names, "{artist} - {title}"; empty: the source's
        KeepFolders,    // "ON" or "OFF" (default): outputs keep the tree below an added folder
        ExistingOutput, // "number" (default) or "skip", any case: when the output is there
    };
    // More files at once gain nothing on one disk, and at a few open files each they stay
    // within the usual limit of open files.
    static constexpr int kMaxParallelConversions = 64;

    // Opens settings.ini in the folder (which ends with a separator), recovering from a file
    // that cannot be read as openSettingsFile describes.
    static Settings open(const QString& folder);
    // Reads settings.ini in the folder without changing anything on disk: a file that cannot be
    // read gives the defaults. For runs that must leave the settings alone.
    static Settings readOnly(const QString& folder);
    explicit Settings(IniFile file) : m_file(std::move(file)) {}

    // The stored value as its key's kind reads it: a text as stored, a choice in the spelling of
    // its word list, a number without blanks or sign; the key's default when it is absent or
    // its kind does not take it.
    QString value(Key key) const;
    // Whether settings.ini holds a value for the key, whatever its kind makes of it.
    bool isStored(Key key) const;
    // Stores the value and rewrites the file at once; raises AppError ("Cannot create file
    // ...") when it cannot, the value staying set in memory. A value the key's kind does not
    // take is a fault of the caller: it raises AppError and changes nothing. A choice is
    // stored in the spelling of its word list.
    void setValue(Key key, const QString& value);

    // Only "ON" in capitals counts; "on", "On", nothing or anything else is off.
    bool remembersAudioSettings() const;
    // Stores "ON" or "OFF".
    void setRemembersAudioSettings(bool remember);
    // From 1 to kMaxParallelConversions (the default for anything else).
    int parallelConversions() const;
    // Raises AppError, storing nothing, for a count outside 1 to kMaxParallelConversions.
    void setParallelConversions(int count);
    // AudioTracks is "all" (letter case aside); anything else means the first track only.
    bool convertsAllAudioTracks() const;
    // Stores "all" or "first".
    void setConvertsAllAudioTracks(bool all);

    // The stored profile when it is one of the profiles, else the first of them.
    QString profile(const QStringList& profiles) const;
    // The stored placement; nothing when there is none or it is not four whole numbers (a size
    // from 1 to kMaxWindowExtent, a place within kMaxWindowExtent of the origin) with an
    // optional "maximized".
    std::optional<WindowPlacement> windowPlacement() const;
    void setWindowPlacement(const WindowPlacement& placement);
    // The stored widths when there are exactly `columns` of them, each from 1 to
    // kMaxWindowExtent; else none.
    QList<int> listColumnWidths(int columns) const;
    void setListColumnWidths(const QList<int>& widths);
    static constexpr int kMaxWindowExtent = 100000;

    // Whether outputs keep the folder tree below a folder they came in through (KeepFolders).
    bool keepsFolders() const { return isOn(KeepFolders); }
    void setKeepsFolders(bool keep) { setOn(KeepFolders, keep); }

    const QString& fileName() const { return m_file.fileName(); }

private:
    bool isOn(Key key) const;
    void setOn(Key key, bool on);
    int number(Key key) const;
    void setNumber(Key key, int number);

    IniFile m_file;
};
