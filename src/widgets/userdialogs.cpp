#include "widgets/userdialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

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

// The file dialog for opening. A name typed without an extension gets the default one only when
// the name as typed is not there: Qt's own dialog would add it to any such name, so that an
// existing "Makefile" became a missing "Makefile.mp4".
class OpenFileDialog : public QFileDialog
{
public:
    OpenFileDialog(QWidget* parent, const QString& caption, QString defaultSuffix)
        : QFileDialog(parent, caption), m_defaultSuffix(std::move(defaultSuffix))
    {}

    // The files taken from the names typed, when they decided; else empty.
    const QStringList& typedChoice() const { return m_typedChoice; }

    void accept() override
    {
        m_typedChoice = m_defaultSuffix.isEmpty() ? QStringList() : completedTypedNames();
        if (m_typedChoice.isEmpty())
            QFileDialog::accept();
        else
            QDialog::accept();
    }

private:
    // The typed names as files, each completed with the default extension when only that makes
    // it a file there; empty unless that makes every one of them an existing file (a folder, a
    // missing name and the like are for Qt's dialog to handle).
    QStringList completedTypedNames() const
    {
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return {};
        // One name as it stands, or several, each in double quotes.
        const QString text = edit->text();
        QStringList names;
        if (text.startsWith(QLatin1Char('"'))) {
            const QStringList parts = text.split(QLatin1Char('"'));
            for (qsizetype i = 1; i < parts.size(); i += 2)
                names << parts[i];
        } else if (!text.isEmpty()) {
            names << text;
        }
        const QDir folder = directory();
        QStringList files;
        for (const QString& name : std::as_const(names)) {
            QString path = QDir::cleanPath(folder.absoluteFilePath(name));
            const QString completed = path + QLatin1Char('.') + m_defaultSuffix;
            if (!QFileInfo::exists(path) && QFileInfo(path).suffix().isEmpty() &&
                QFileInfo(completed).isFile())
                path = completed;
            if (!QFileInfo(path).isFile())
                return {};
            files << path;
        }
        return files;
    }

    QString m_defaultSuffix;
    QStringList m_typedChoice;
};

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

    OpenFileDialog dialog(parent, request.title,
                          request.kind == FileRequest::OpenFiles ? request.defaultSuffix
                                                                 : QString());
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
    if (!dialog.typedChoice().isEmpty())
        return dialog.typedChoice();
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
