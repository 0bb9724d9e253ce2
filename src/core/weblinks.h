#pragma once

#include <QString>

// The maker's web site: the one place its host name and scheme are written. The web service,
// the help pages and the about box's links all live there.
inline const QString kMakerHost = QStringLiteral("www.orvante.com");

// An address on the maker's site for a path that starts with "/". Always HTTPS: a plain link
// lets whoever sits on the way send the user elsewhere.
inline QString makerSiteUrl(const QString& path)
{
    return QStringLiteral("https://") + kMakerHost + path;
}
