/*
 * Adds paths to the top-level items of a QTreeWidget, coming from the file dialog, the folder
 * dialog, folder scans and drops. Every route ends in Ekle, which checks the first column of each
 * listed item and skips an exact match. Folders go through KlasorYukle, which clears and refills
 * AppState::ScanResults and sets AppState::LastFolder, so both shared values describe the folder
 * scanned last.
 */
#include "fileintake.h"

#include "appstate.h"
#include "mediascan.h"
#include "userdialogs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTreeWidget>

#include <exception>
#include <utility>

namespace {

// From the last dot of the file name on, dot included; empty when the name has no dot.
QString extensionOf(const QString& path)
{
    // Example: "/a/b.c/clip.MP4" gives the name "clip.MP4" and returns ".MP4"; "/a/b.c/clip"
    // returns empty, because the dot in the folder is cut off with the folder.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

FileIntake::FileIntake(QTreeWidget* list, std::function<void(const QString&)> setStatus,
                       QWidget* dialogParent)
    : m_list(list), m_setStatus(std::move(setStatus)), m_dialogParent(dialogParent)
{}

void FileIntake::Ekle(const QString& isim)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->text(0) == isim)
            return;
    }
    auto* item = new QTreeWidgetItem({isim, QString()});
    item->setIcon(0, QIcon(QStringLiteral(":/icons/file-video.svg")));
    m_list->addTopLevelItem(item);
}

void FileIntake::KlasorYukle(const QString& klasor)
{
    m_setStatus(QStringLiteral("Loading Files..."));
    // Once, so the message is on screen before a long scan holds the window up.
    QCoreApplication::processEvents();
    AppState::ScanResults.clear();
    AppState::LastFolder = klasor;
    ScanFolder(klasor, AppState::ScanResults);
    for (const QString& path : std::as_const(AppState::ScanResults))
        Ekle(path);
    m_setStatus(QString());
}

void FileIntake::AddFile1Click()
{
    UserDialogs::FileRequest request;
    request.kind = UserDialogs::FileRequest::OpenFiles;
    request.multiple = true;
    request.defaultSuffix = QStringLiteral("mp4");
    request.filter = QStringLiteral("Supported Files|*.mp4;*.mkv;*.avi;*.mpg;*.mpeg;*.mov;*.wmv;"
                                    "*.flv;*.mp3;*.wma;*.m4a;*.f4v;*.flac|All Files|*.*");
    const QStringList chosen = UserDialogs::choose(m_dialogParent, request);
    for (const QString& path : chosen)
        Ekle(path);
}

void FileIntake::AddFolder1Click()
{
    const QStringList chosen =
        UserDialogs::chooseFolders(m_dialogParent, AppState::LastFolder, true);
    if (chosen.isEmpty())
        return;
    // KlasorYukle then sets it to each folder in turn, so after several chosen folders the last
    // one stands.
    AppState::LastFolder = chosen.first();
    for (const QString& folder : chosen)
        KlasorYukle(folder);
}

void FileIntake::WMDropFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        // One path that cannot be taken must not cost the user the rest of the drop.
        try {
            // Folders are loaded whatever their name; files need a listed media extension here,
            // unlike AddFile1Click, which lists any file.
            if (QFileInfo(path).isDir())
                KlasorYukle(path);
            else if (IsSupportedMediaExtension(extensionOf(path)))
                Ekle(path);
        } catch (const std::exception&) {
        }
    }
}
