#include "platform/specialfolders.h"
#include "platform/windows/widepath.h"

#include <QDir>
#include <QFileInfo>

#include <knownfolders.h>
#include <shlobj.h>

namespace platform {
namespace {

// The folder as the user set it (moved, redirected), whether or not it exists; empty when the
// system knows none.
QString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    ::CoTaskMemFree(path);
    return folder;
}

} // namespace

QString musicPath()
{
    const QString music = knownFolder(FOLDERID_Music);
    return music.isEmpty() ? QDir::homePath() + QStringLiteral("/Music") : music;
}

QString videosPath()
{
    const QString videos = knownFolder(FOLDERID_Videos);
    return !videos.isEmpty() && QFileInfo(videos).isDir() ? videos : QDir::homePath();
}

QString userConfigPath()
{
    // Settings roam with the user's profile.
    return knownFolder(FOLDERID_RoamingAppData);
}

QString userDataPath()
{
    // The kept batches and lists belong to this computer's files: local, not roaming.
    return knownFolder(FOLDERID_LocalAppData);
}

} // namespace platform
