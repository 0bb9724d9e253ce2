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

// The program's settings over settings.ini, every key in one table with its default.
class Settings
{
public:
    enum Key
    {
        Destination,           // the destination folder as typed or chosen
        RememberAudioSettings, // "ON" (exactly) loads FFmpegParameters at start
        FFmpegParameters,      // extra FFmpeg arguments, stored by the audio settings' Save
        ParallelConversions,   // how many files convert at once; the processor count by default
        AudioTracks,           // "first" (the default) or "all": one output per audio stream
        Profile,               // the profile last chosen, as the list names it
        WindowGeometry,        // "x,y,width,height", with ",maximized" when it filled the screen
        ListColumnWidths,      // the file list's column widths in pixels, "File,Result"
    };

    // Opens settings.ini in the folder (which ends with a separator), recovering from a file
    // that cannot be read as openSettingsFile describes.
    static Settings open(const QString& folder);
    // Reads settings.ini in the folder without changing anything on disk: a file that cannot be
    // read gives the defaults. For runs that must leave the settings alone.
    static Settings readOnly(const QString& folder);
    explicit Settings(IniFile file) : m_file(std::move(file)) {}

    // The stored value, or the key's default when it is absent.
    QString value(Key key) const;
    // Stores the value and rewrites the file at once; raises AppError ("Cannot create file
    // ...") when it cannot, the value staying set in memory.
    void setValue(Key key, const QString& value);

    bool remembersAudioSettings() const;
    // ParallelConversions as a number of at least 1 (the default for anything else).
    int parallelConversions() const;
    // AudioTracks is "all" (letter case aside); anything else means the first track only.
    bool convertsAllAudioTracks() const;
    void setRemembersAudioSettings(bool remember);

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

    const QString& fileName() const { return m_file.fileName(); }

private:
    IniFile m_file;
};
