#pragma once

#include <QString>

// The maker's web site: the one place its host name is written. The web service, the help
// pages and the about box's links all live there.
inline const QString kMakerHost = QStringLiteral("www.orvante.com");
