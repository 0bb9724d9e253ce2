#pragma once

#include <QMainWindow>

#include <memory>

class BatchConversion;
class FFmpegConversion;
class FileIntake;
class ListCommands;
class UpdateCheckController;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWidget;

// The main window. Its creation runs the start-up sequence over the given program file: the
// version record is read from it and settings.ini lives beside it when that folder is writable.
// Sets up the application object: its title, which also captions the error box.
void SetUpApplication();

class TAppForm : public QMainWindow
{
    Q_OBJECT

public:
    // arguments: the program's own arguments (Qt's options are not taken from them); with any,
    // the window converts the one file they name and reports errors without waiting for a click.
    explicit TAppForm(const QString& programFile, const QStringList& arguments = {},
                      QWidget* parent = nullptr);
    ~TAppForm() override;

    // Controls, under the names the rest of the program knows them by.
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QAction* ToolButton5 = nullptr; // separator
    QToolButton* ToolButton7 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButton4 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    QWidget* Panel4 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QToolButton* Button3 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QToolButton* Button2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPlainTextEdit* MemoCMD = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* StatusPanel = nullptr; // first panel of the status bar

    QMenu* FileMenu = nullptr;
    QAction* AddFile1 = nullptr;
    QAction* AddFolder1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* Help2 = nullptr;
    QAction* UpdateNotifications1 = nullptr;
    QAction* UpdateNotificationsBar = nullptr;
    QAction* SendFeedback1 = nullptr;
    QAction* About1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* ShowinExplorer1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* DeleteAll1 = nullptr;
    QAction* Properties1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* ChangeDirectory1 = nullptr;
    QAction* ShowinExplorer2 = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QAction* AudioSettings1 = nullptr;
    QAction* RememberAudioSettings1 = nullptr;

    QTimer* TimerChecker = nullptr;
    QTimer* TimerParam = nullptr;

    void setStatusText(const QString& text);
    QString statusText() const;

    void Edit1Change();
    // Writes a destination change still waiting to be stored.
    void saveDestinationNow();
    void Exit1Click();
    // Ends the program as closing the window does, for a signal that asks it to end.
    void endBySignal(int signalNumber);
    // The status the process should end with, given the event loop's: 128 + the signal that
    // ended it; for a run with arguments, 1 unless its conversion succeeded.
    int exitStatus(int eventLoopCode) const;
    void TimerParamTimer();
    // The one-file conversion of "-input PATH -output PATH"; the program ends when it succeeds.
    void RunCommandLine(const QStringList& arguments);

    // File intake.
    void Ekle(const QString& isim);
    void AddFile1Click();
    void AddFolder1Click();
    void WMDropFiles(const QStringList& paths);

    // List and destination commands, help.
    void Open1Click();
    void ShowinExplorer1Click();
    void Delete1Click();
    void DeleteAll1Click();
    void Properties1Click();
    void ChangeDirectory1Click();
    void ShowinExplorer2Click();
    void Help2Click();

    void About1Click();

    // Online services.
    void SendFeedback1Click();
    UpdateCheckController* updateCheck() const { return m_updateCheck; }

    // Audio settings.
    void AudioSettings1Click();
    void RememberAudioSettings1Click();

    // Conversion.
    void Button1Click();
    // Converts one file with FFmpeg and answers the verdict; MemoCMD then shows its log.
    QString FFmpegIleDonustur(const QString& Infile, const QString& Outfile);
    bool isConverting() const { return m_conversion != nullptr; }

signals:
    // A file is about to be converted.
    void fileConversionStarted(const QString& source);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createControls();
    void createMenus();
    void FormCreate(const QString& programFile);
    void commandLineStatus(const QString& text);

    QStringList m_arguments;
    bool m_commandLineSucceeded = false;
    int m_endSignal = 0;
    QTimer* m_destinationSave = nullptr;
    int m_exitCleanup = 0;
    QString m_programFolder;
    std::unique_ptr<FileIntake> m_intake;
    std::unique_ptr<ListCommands> m_listCommands;
    std::unique_ptr<BatchConversion> m_batch;
    FFmpegConversion* m_conversion = nullptr; // the one running, if any
    UpdateCheckController* m_updateCheck = nullptr;
    bool m_closing = false;
};
