#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// The extensions (dot included, small letters) of the video and audio containers that folder
// scans and drops take, in the order a file dialog's filter lists them.
const QStringList& mediaExtensions();

// The filter of a file dialog that opens media files: "Supported Files|*.mp4;*.mkv;...|All
// Files|*", in the form UserDialogs takes.
QString mediaFileFilter();

// Whether a file name ends with one of the media extensions the program converts. Only the ASCII
// capitals A-Z count as their small letters.
bool isMediaFileName(const QString& fileName);

// Whether an extension (dot included, as taken from a file name) is one of the media extensions,
// again folding only the ASCII capitals.
bool isMediaExtension(const QString& extension);

// The order people expect of names: runs of the digits 0-9 compare by value ("clip 2" before
// "clip 10"), everything else by case-folded character. Names equal that way (differing only in
// letter case or leading zeros) fall back to the plain case-sensitive comparison, so only equal
// names compare equal. Negative, zero or positive, like QString::compare.
int compareNamesNaturally(QStringView a, QStringView b);

// Something a scan left out for a reason other than its type.
struct ScanSkip
{
    enum class Reason
    {
        // A media file or folder whose name is not valid UTF-8: a QString cannot hold such a
        // name. path shows it with replacement characters.
        NameNotUtf8,
        // A folder that could not be read (not permitted, gone meanwhile, ...).
        FolderUnreadable,
        // A media file or folder whose path is longer than the system can open.
        PathTooLong
    };
    Reason reason = Reason::FolderUnreadable;
    QString path;
    // Why, in one line for a person.
    QString text;
};

struct FolderScanReport
{
    QList<ScanSkip> skipped;
    // The scan was asked to stop before it was through: the results are only a part.
    bool stopped = false;

    int count(ScanSkip::Reason reason) const;
};

// Appends the paths of the media files under the folder and all its subfolders, each folder's
// entries in natural name order, a subfolder's files standing where the subfolder's name sorts.
// Only regular files (or links to them) are taken: a FIFO, socket or device would hang whoever
// reads it. Folder links are followed unless they lead back into a folder being scanned. The
// paths begin with the folder as given. stopRequested, when set, is asked at every entry met; once
// it answers true the scan ends at once with what it found so far.
FolderScanReport scanFolder(const QString& folder, QStringList& results,
                            const std::function<bool()>& stopRequested = {});
