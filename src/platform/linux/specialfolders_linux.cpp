/*
 * Finds the user's standard folders on Linux, mostly through QStandardPaths.
 */
#include "platform/specialfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QString musicPath()
{
    const QString fromEnvironment = qEnvironmentVariable("XDG_MUSIC_DIR");
    // Only an absolute value counts; an empty or relative XDG_MUSIC_DIR falls through to Qt's
    // answer.
    if (QDir::isAbsolutePath(fromEnvironment))
        return QDir::cleanPath(fromEnvironment);
    // Qt reads user-dirs.dirs, and answers ~/Music itself when that names none.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return music.isEmpty() ? QDir::homePath() + QStringLiteral("/Music") : music;
}

QString videosPath()
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // Unlike the music path, Videos must exist as a folder, else the home folder comes back.
    return !videos.isEmpty() && QFileInfo(videos).isDir() ? videos : QDir::homePath();
}

QString userConfigPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString userDataPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace platform
