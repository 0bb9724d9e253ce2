#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace platform {

// Which of the files some process holds open for writing, as given in files. Only the processes
// this one may look into count (all of them for root, the user's own otherwise); a file that
// cannot be looked at counts as not open.
QSet<QString> filesOpenForWriting(const QStringList& files);

} // namespace platform
