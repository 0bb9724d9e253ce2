#pragma once

#include <QString>

// The maker's web site: the one place its address is written.
inline const QString kMakerHost = QStringLiteral("www.orvante.com");
