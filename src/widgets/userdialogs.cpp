#include "widgets/userdialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>

namespace UserDialogs {
namespace {

std::function<QStringList(const FileRequest&)>& answerer()
{
    static std::function<QStringList(const FileRequest&)> instance;
    return instance;
}

std::function<void()>& beepRecorder()
{
    static std::function<void()> instance;
    return instance;
}

// "Name|*.a;*.b|Other|*.*" into Qt's "Name (*.a *.b)" entries.
QStringList qtFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

} // namespace

void setDialogAnswerer(std::function<QStringList(const FileRequest&)> a)
{
    answerer() = std::move(a);
}

void setBeepRecorder(std::function<void()> recorder)
{
    beepRecorder() = std::move(recorder);
}

QStringList choose(QWidget* parent, const FileRequest& request)
{
    if (answerer())
        return answerer()(request);

    QFileDialog dialog(parent, request.title);
    // Qt's own dialog lets its views select several folders; native ones cannot.
    const bool severalFolders = request.kind == FileRequest::PickFolders && request.multiple;
    if (severalFolders)
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!request.startFolder.isEmpty())
        dialog.setDirectory(request.startFolder);
    if (request.kind == FileRequest::OpenFiles) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles
                                            : QFileDialog::ExistingFile);
        dialog.setNameFilters(qtFilters(request.filter));
        dialog.setDefaultSuffix(request.defaultSuffix);
    } else {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (!request.acceptLabel.isEmpty())
            dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
        if (severalFolders) {
            const auto views = dialog.findChildren<QAbstractItemView*>();
            for (QAbstractItemView* view : views)
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QStringList chooseFolders(QWidget* parent, const QString& startFolder, bool multiple)
{
    FileRequest request;
    request.kind = FileRequest::PickFolders;
    request.title = QStringLiteral("Select folder:");
    request.acceptLabel = QStringLiteral("Select");
    request.multiple = multiple;
    request.startFolder = startFolder;
    return choose(parent, request);
}

void beep()
{
    if (beepRecorder()) {
        beepRecorder()();
        return;
    }
    QApplication::beep();
}

} // namespace UserDialogs
