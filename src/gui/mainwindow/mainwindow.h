#pragma once

#include "core/settings.h"
#include "engine/conversionbatch.h"
#include "engine/loudness.h"
#include "engine/parttime.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>

#include <memory>

class BatchConversion;
class BatchStateKeeper;
class ConversionBatch;
class ProgramContext;
class ConvertStep;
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
class QTreeView;
class QWidget;

// Arguments that ask for the one-file conversion: any option at all. Anything else is a list
// of files and folders to open.
bool isConversionRun(const QStringList& arguments);

// The main window: the file list, the profile, the destination and "Convert".
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // context: the program's information, folder and settings, which outlive the window.
    // arguments: the program's own arguments (Qt's options are not taken from them); with any,
    // the window converts the one file they name and reports errors without waiting for a click.
    explicit MainWindow(ProgramContext& context, const QStringList& arguments = {},
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    void setStatusText(const QString& text);
    // Writes a destination change still waiting to be stored.
    void saveDestinationNow();
    // Ends the program as closing the window does, for a signal that asks it to end.
    void endBySignal(int signalNumber);
    // The status the process should end with, given the event loop's: 128 + the signal that
    // ended it; for a run with arguments, 1 unless its conversion succeeded.
    int exitStatus(int eventLoopCode) const;
    // The one-file conversion of "-input PATH -output PATH"; the program ends when it succeeds.
    void runCommandLine(const QStringList& arguments);

    // File intake.
    void addEntry(const QString& path);
    void addFiles();
    void addFolders();
    void addDropped(const QStringList& paths);
    // Absolute paths another start of the program handed over: listed, and the window comes
    // to the front.
    void addHandedOver(const QStringList& paths);

    // List and destination commands, help.
    void openSelected();
    void showSelectedInFolder();
    void deleteSelected();
    void deleteAll();
    void showSelectedProperties();
    void chooseDestination();
    void showDestination();
    void openOnlineHelp();

    void openAbout();
    void openFeedback();
    UpdateCheckController* updateCheck() const { return m_updateCheck; }

    // Audio settings: the dialog, and whether its arguments are remembered across runs.
    void openAudioSettings();
    void toggleRememberAudioSettings();
    // The extra FFmpeg arguments every conversion gets now.
    const QString& audioParameters() const { return m_audioParameters; }
    // What the next batch does to the outputs' loudness, as settings.ini says.
    LoudnessChoice loudnessChoice() const;
    // Whether the next batch makes one output per chapter, as settings.ini says.
    SplitMode splitMode() const;
    // The part of each source the next batch converts, as settings.ini says.
    PartChoice partChoice() const;

    // Conversion: "Convert" starts a batch, which runs on while the window handles events.
    void convertAll();
    // "Convert Again": the selected entries, whatever their verdict.
    void convertSelectedAgain();
    // The FFmpeg log of the selected entry's last conversion, in a window of its own.
    void showLog();

signals:
    // A file is about to be converted.
    void fileConversionStarted(const QString& source);
    // A batch has ended, whether every file ran, it was stopped or an error ended it.
    void batchFinished();
    // The run the arguments asked for is over, whatever its outcome.
    void commandLineFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createControls();
    void createMenus();
    void startUp();
    void destinationChanged();
    void updateConvertAgain();
    void runCommandLineOnce();
    void commandLineStatus(const QString& text);
    void commandLineOver();
    void restoreWindowState();
    // One of the audio settings menu's submenus of exclusive choices, each stored as its word
    // under the key when chosen.
    struct StoredChoice
    {
        const char* name; // the item's object name
        QString caption;
        QString stored;
    };
    QMenu* addStoredChoiceMenu(const char* objectName, const QString& caption, Settings::Key key,
                               const QList<StoredChoice>& choices);
    // Checks the naming items as settings.ini has them.
    void showNamingChoices();
    // Asks for a template for output names, without waiting; stored when taken.
    void askOutputName();
    // How the batch names and places its outputs, from settings.ini.
    void fillNamingChoices(ConversionBatch::Request& request) const;
    void saveWindowState();
    void pressConvert();

    // Controls; each one's object name is its member name.
    QToolBar* toolBar = nullptr;
    QToolButton* addFileButton = nullptr;
    QToolButton* addFolderButton = nullptr;
    QAction* toolBarSeparator = nullptr; // separator
    QToolButton* feedbackButton = nullptr;
    QToolButton* aboutButton = nullptr;
    QToolButton* helpButton = nullptr;
    QWidget* middlePanel = nullptr;
    QWidget* listPanel = nullptr;
    QWidget* settingsPanel = nullptr;
    QTreeView* fileList = nullptr;
    QLabel* profileLabel = nullptr;
    QComboBox* profileCombo = nullptr;
    QToolButton* audioSettingsButton = nullptr;
    QLabel* destinationLabel = nullptr;
    QLineEdit* destinationEdit = nullptr;
    QToolButton* destinationButton = nullptr;
    QPushButton* convertButton = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* statusLabel = nullptr; // first panel of the status bar

    QMenu* fileMenu = nullptr;
    QAction* addFileAction = nullptr;
    QAction* addFolderAction = nullptr;
    QAction* exitAction = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* onlineHelpAction = nullptr;
    QAction* updateNotificationsAction = nullptr;
    QAction* updateNotificationsSeparator = nullptr;
    QAction* sendFeedbackAction = nullptr;
    QAction* aboutAction = nullptr;
    QMenu* listMenu = nullptr;
    QAction* openAction = nullptr;
    QAction* showInFolderAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* deleteAllAction = nullptr;
    QAction* convertAgainAction = nullptr;
    QAction* propertiesAction = nullptr;
    QAction* showLogAction = nullptr;
    QMenu* destinationMenu = nullptr;
    QAction* changeDestinationAction = nullptr;
    QAction* showDestinationAction = nullptr;
    QMenu* audioSettingsMenu = nullptr;
    QAction* audioSettingsAction = nullptr;
    QAction* rememberAudioSettingsAction = nullptr;
    QMenu* filesAtOnceMenu = nullptr;
    QMenu* audioTracksMenu = nullptr;
    QAction* firstTrackAction = nullptr;
    QAction* allTracksAction = nullptr;
    QMenu* loudnessMenu = nullptr;
    QMenu* splitMenu = nullptr;
    QAction* splitWholeAction = nullptr;
    QAction* splitChaptersAction = nullptr;
    QMenu* outputNamesMenu = nullptr;
    QAction* namesLikeSourceAction = nullptr;
    QAction* namesTemplateAction = nullptr;
    QAction* keepFoldersAction = nullptr;
    QMenu* existingOutputMenu = nullptr;
    QAction* existingNumberAction = nullptr;
    QAction* existingSkipAction = nullptr;

    QTimer* updateCheckTimer = nullptr;
    QTimer* commandLineTimer = nullptr;

    ProgramContext& m_context;
    QStringList m_arguments;
    QString m_audioParameters;
    QString m_lastFolder; // where the folder dialogs open; not stored
    bool m_commandLineSucceeded = false;
    int m_endSignal = 0;
    bool m_quitConfirmed = false;   // the user chose to stop the running batch and quit
    bool m_quitAsked = false;       // the question is open
    QElapsedTimer m_convertPressed; // since the press that last started a batch
    QTimer* m_destinationSave = nullptr;
    int m_exitCleanup = 0;
    ConversionBatch* m_entries = nullptr; // the list's, shown by fileList; a child
    // Keeps the list for the next start; a child. None for a script's one-file conversion.
    BatchStateKeeper* m_listKeeper = nullptr;
    std::unique_ptr<FileIntake> m_intake;
    std::unique_ptr<ListCommands> m_listCommands;
    std::unique_ptr<BatchConversion> m_batch;
    ConvertStep* m_commandLineJob = nullptr; // the one the arguments asked for, while it runs
    UpdateCheckController* m_updateCheck = nullptr;
};
