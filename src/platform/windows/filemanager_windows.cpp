#include "platform/filemanager.h"
#include "platform/windows/widepath.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <memory>
#include <shlobj.h>
#include <vector>

namespace platform {
namespace {

// The shell's calls need COM on the calling thread; Qt's GUI thread has it already.
class ComScope
{
public:
    ComScope()
        : m_initialised(SUCCEEDED(
              ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
    {}
    ~ComScope()
    {
        if (m_initialised)
            ::CoUninitialize();
    }

private:
    bool m_initialised;
};

struct ItemListFreer
{
    void operator()(ITEMIDLIST* list) const { ::ILFree(list); }
};
using ItemList = std::unique_ptr<ITEMIDLIST, ItemListFreer>;

// The shell does not take "\\?\" paths: plain native ones.
std::wstring shellPath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

} // namespace

bool fileManagerShowItems(const QStringList& files)
{
    const ComScope com;
    // One Explorer window per folder, with all of that folder's files selected.
    QMap<QString, QStringList> byFolder;
    for (const QString& file : files)
        byFolder[QFileInfo(file).absolutePath()] << file;
    bool shown = !byFolder.isEmpty();
    for (auto folder = byFolder.cbegin(); folder != byFolder.cend(); ++folder) {
        const ItemList parent(::ILCreateFromPathW(shellPath(folder.key()).c_str()));
        if (!parent) {
            shown = false;
            continue;
        }
        std::vector<ItemList> items;
        std::vector<PCUITEMID_CHILD> children;
        for (const QString& file : folder.value()) {
            ItemList item(::ILCreateFromPathW(shellPath(file).c_str()));
            if (!item)
                continue;
            children.push_back(::ILFindLastID(item.get()));
            items.push_back(std::move(item));
        }
        if (children.empty() || FAILED(::SHOpenFolderAndSelectItems(
                                    parent.get(), UINT(children.size()), children.data(), 0)))
            shown = false;
    }
    return shown;
}

bool fileManagerShowItemProperties(const QStringList& files)
{
    const ComScope com;
    bool shown = !files.isEmpty();
    for (const QString& file : files) {
        // The sheet runs on the calling thread's messages; this returns once it is up.
        if (!::SHObjectProperties(nullptr, SHOP_FILEPATH, shellPath(file).c_str(), nullptr))
            shown = false;
    }
    return shown;
}

} // namespace platform
