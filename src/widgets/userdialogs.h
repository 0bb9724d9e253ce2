#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The common file and folder dialogs, and the default beep. They go through here so that tests
// can answer dialogs and count beeps without a person at the screen.
namespace UserDialogs {

struct FileRequest
{
    enum Kind
    {
        OpenFiles,
        PickFolders
    } kind = OpenFiles;
    QString title;
    QString acceptLabel; // folder dialogs: the caption of the OK button
    QString filter;      // file dialogs: "Name|*.a;*.b|Other|*.*"
    // file dialogs: extension added to a name typed without one, unless the name is there as typed
    QString defaultSuffix;
    QString startFolder;   // where the dialog opens; empty: the toolkit's choice
    bool multiple = false; // several files or folders may be chosen
};

// Shows the dialog; the chosen paths in the order the dialog gives them, empty when cancelled.
QStringList choose(QWidget* parent, const FileRequest& request);

// The folder dialog: titled "Select folder:", its OK button labelled "Select", opening at the
// start folder.
QStringList chooseFolders(QWidget* parent, const QString& startFolder, bool multiple);

// The system's default beep.
void beep();

// Tests: answer dialogs and record beeps instead of showing or sounding them.
void setDialogAnswerer(std::function<QStringList(const FileRequest&)> answerer);
void setBeepRecorder(std::function<void()> recorder);

} // namespace UserDialogs
