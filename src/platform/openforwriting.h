#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace platform {

// Which of the files some process holds open for writing, as given in files. On Linux only the
// processes this one may look into count (all of them for root, the user's own otherwise); on
// Windows any process's writing shows. A file that cannot be looked at counts as not open.
QSet<QString> filesOpenForWriting(const QStringList& files);

} // namespace platform
