/*
 * Builds the converter's main window and wires its menus, toolbar and settings panel to the
 * helpers that do the work. FileIntake brings files into the ConversionBatch, ListCommands acts on
 * the selected rows and the destination, and BatchConversion runs the conversions. BatchConversion
 * reads the current choices through callbacks rather than copies, so a menu change reaches it the
 * next time it asks. Start-up reads the settings into the menus, each choice writes its setting as
 * it is made, and the destination is written after a pause in typing and at exit. Arguments that
 * begin with a dash make the run a one-file command-line conversion, which reports on standard
 * error and sets the exit status; any other arguments are paths to list.
 */
#include "gui/mainwindow/mainwindow.h"

#include "core/apperror.h"
#include "core/commandline.h"
#include "core/exitcleanup.h"
#include "core/programcontext.h"
#include "engine/batchstate.h"
#include "engine/batchstatekeeper.h"
#include "engine/commandlineconversion.h"
#include "engine/conversionbatch.h"
#include "engine/conversionplan.h"
#include "engine/convertstep.h"
#include "engine/outputname.h"
#include "engine/outputnaming.h"
#include "gui/about/aboutbox.h"
#include "gui/audiosettings/audiosettingsdialog.h"
#include "gui/audiosettings/outputnamedialog.h"
#include "gui/feedback/feedbackdialog.h"
#include "gui/mainwindow/batchconversion.h"
#include "gui/mainwindow/batchdesktopstatus.h"
#include "gui/mainwindow/conversionlistmodel.h"
#include "gui/mainwindow/fileintake.h"
#include "gui/mainwindow/listcommands.h"
#include "gui/mainwindow/logwindow.h"
#include "gui/mainwindow/updatecheckcontroller.h"
#include "intake/destinationpath.h"
#include "platform/fileidentity.h"
#include "platform/specialfolders.h"
#include "platform/terminal.h"
#include "widgets/linebreakfilter.h"
#include "widgets/messageboxes.h"
#include "widgets/pictures.h"
#include "widgets/userdialogs.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

// Any argument that starts with a dash, anywhere in the list, turns the whole run into a
// command-line conversion. For example, "a.mp4 -x" counts as one, while "a.mp4 b.mp4" is two paths
// to list.
bool isConversionRun(const QStringList& arguments)
{
    return std::any_of(arguments.cbegin(), arguments.cend(), [](const QString& argument) {
        return argument.startsWith(QLatin1Char('-'));
    });
}

namespace {

QIcon picture(const char* name)
{
    return Pictures::icon(QLatin1String(name));
}

// Each item gets an object name so it can be found by name. The icon is optional and is left unset
// when no image name is given.
QAction* menuItem(QMenu* menu, const char* objectName, const QString& caption,
                  const char* image = nullptr)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(objectName));
    if (image)
        action->setIcon(picture(image));
    return action;
}

QAction* separator(QMenu* menu, const char* objectName = nullptr)
{
    QAction* action = menu->addSeparator();
    if (objectName)
        action->setObjectName(QLatin1String(objectName));
    return action;
}

// With MenuButtonPopup, clicking the button's main part emits clicked and its arrow opens the
// menu. The constructor connects clicked to one of the menu's actions.
QToolButton* splitButton(QWidget* parent, const char* objectName, const char* image,
                         const QString& hint, QMenu* menu)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(picture(image));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(hint);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setFixedSize(41, 23);
    return button;
}

} // namespace

MainWindow::~MainWindow()
{
    // The list goes before the entries it shows.
    delete fileList;
    // Nulled so that the member does not keep pointing at the deleted view for the rest of the
    // teardown.
    fileList = nullptr;
    // Removes the exit hook, whose lambda captures this and would otherwise run against a
    // destroyed window.
    ExitCleanup::remove(m_exitCleanup);
    // Undoes the error sink that the constructor installs for a command-line run, since that
    // sink's lambda also captures this.
    if (isConversionRun(m_arguments))
        MessageBoxes::setErrorSink(nullptr);
}

// The order of construction matters. The timers exist before anything connects to them, and the
// batch exists before the controls and model that refer to it. The helpers come after the controls
// they are handed, and the timers start only at the very end.
MainWindow::MainWindow(ProgramContext& context, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_context(context), m_arguments(arguments),
      m_lastFolder(platform::videosPath())
{
    setObjectName(QStringLiteral("mainWindow"));
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);

    // Only its interval is set here; the update check controller made at the end of the
    // constructor connects its timeout.
    updateCheckTimer = new QTimer(this);
    updateCheckTimer->setObjectName(QStringLiteral("updateCheckTimer"));
    updateCheckTimer->setInterval(1000);
    // Its interval is set in startUp. runCommandLineOnce stops it on its first tick, so the
    // command line runs exactly once, after the event loop has started.
    commandLineTimer = new QTimer(this);
    commandLineTimer->setObjectName(QStringLiteral("commandLineTimer"));
    // Typing a path must not force the disk at every key: changes are stored together.
    m_destinationSave = new QTimer(this);
    m_destinationSave->setSingleShot(true);
    // Each change restarts the single-shot timer, so only the text that stays unchanged for 300 ms
    // is written.
    m_destinationSave->setInterval(300);
    connect(m_destinationSave, &QTimer::timeout, this, guarded([this] { saveDestinationNow(); }));

    // A child, so that it goes after the controls that use it.
    m_entries = new ConversionBatch(this);
    m_entries->setObjectName(QStringLiteral("conversionBatch"));
    // The menus come first because createControls gives audioSettingsMenu and destinationMenu to
    // the split buttons and adds deleteAction to the list.
    createMenus();
    createControls();

    // The status callback ends in statusLabel, which createControls made, so the intake has to
    // come after the controls.
    m_intake = std::make_unique<FileIntake>(
        *m_entries, [this](const QString& text) { setStatusText(text); }, this, m_lastFolder);
    m_listCommands = std::make_unique<ListCommands>(*m_entries, fileList, destinationEdit, this,
                                                    m_lastFolder, m_context.info().product);
    // The batch gets the widgets and callbacks rather than values. The audio parameters, parallel
    // count, track choice, loudness, split, part and naming choices are read from the window and
    // its settings each time the batch asks for them.
    m_batch = std::make_unique<BatchConversion>(
        *m_entries,
        BatchControls{fileList, destinationEdit, profileCombo, convertButton, progressBar,
                      [this](const QString& text) {
                          setStatusText(text);
                      }},
        [this] { return m_audioParameters; }, m_context.programFolder(),
        [this] { return m_context.settings().parallelConversions(); },
        [this] { return m_context.settings().convertsAllAudioTracks(); },
        [this] { return loudnessChoice(); }, [this] { return splitMode(); },
        [this] { return partChoice(); },
        [this](ConversionBatch::Request& request) { fillNamingChoices(request); });
    connect(m_batch.get(), &BatchConversion::fileStarted, this, &MainWindow::fileConversionStarted);
    connect(m_batch.get(), &BatchConversion::batchFinished, this, &MainWindow::batchFinished);
    connect(m_batch.get(), &BatchConversion::failed, this,
            [](const QString& message) { MessageBoxes::showError(AppError(message)); });
    // The window owns it; it outlives the batch, which goes first.
    new BatchDesktopStatus(*m_batch, this, m_context.info().product);

    // Every keystroke or paste restarts the save timer through destinationChanged.
    connect(destinationEdit, &QLineEdit::textChanged, this,
            guarded([this] { destinationChanged(); }));
    // Blanks and control characters around a typed or pasted folder are never meant.
    connect(destinationEdit, &QLineEdit::editingFinished, this, [this] {
        // Trimming when editing ends, rather than on each change, lets a blank typed at the end
        // stay until the field is left. Setting the trimmed text fires textChanged again, which
        // schedules the trimmed value to be saved.
        const QString trimmed = trimDestination(destinationEdit->text());
        if (trimmed != destinationEdit->text())
            destinationEdit->setText(trimmed);
    });
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    connect(commandLineTimer, &QTimer::timeout, this, guarded([this] { runCommandLineOnce(); }));
    connect(addFileAction, &QAction::triggered, this, guarded([this] { addFiles(); }));
    // The toolbar and split buttons trigger the menu actions, so each command has a single
    // connection to its handler.
    connect(addFileButton, &QToolButton::clicked, addFileAction, &QAction::trigger);
    connect(addFolderAction, &QAction::triggered, this, guarded([this] { addFolders(); }));
    connect(addFolderButton, &QToolButton::clicked, addFolderAction, &QAction::trigger);
    connect(convertButton, &QPushButton::clicked, this, guarded([this] { pressConvert(); }));
    connect(showLogAction, &QAction::triggered, this, guarded([this] { showLog(); }));
    connect(openAction, &QAction::triggered, this, guarded([this] { openSelected(); }));
    connect(showInFolderAction, &QAction::triggered, this,
            guarded([this] { showSelectedInFolder(); }));
    connect(deleteAction, &QAction::triggered, this, guarded([this] { deleteSelected(); }));
    connect(deleteAllAction, &QAction::triggered, this, guarded([this] { deleteAll(); }));
    connect(convertAgainAction, &QAction::triggered, this,
            guarded([this] { convertSelectedAgain(); }));
    // Convert Again is checked again on each selection change and on each batch start and finish,
    // because both the selection and the running state decide it.
    connect(fileList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateConvertAgain(); });
    connect(m_batch.get(), &BatchConversion::batchStarted, this, [this] { updateConvertAgain(); });
    connect(m_batch.get(), &BatchConversion::batchFinished, this, [this] { updateConvertAgain(); });
    connect(propertiesAction, &QAction::triggered, this,
            guarded([this] { showSelectedProperties(); }));
    connect(changeDestinationAction, &QAction::triggered, this,
            guarded([this] { chooseDestination(); }));
    connect(destinationButton, &QToolButton::clicked, changeDestinationAction, &QAction::trigger);
    connect(showDestinationAction, &QAction::triggered, this,
            guarded([this] { showDestination(); }));
    connect(onlineHelpAction, &QAction::triggered, this, guarded([this] { openOnlineHelp(); }));
    connect(aboutAction, &QAction::triggered, this, guarded([this] { openAbout(); }));
    connect(aboutButton, &QToolButton::clicked, aboutAction, &QAction::trigger);
    connect(sendFeedbackAction, &QAction::triggered, this, guarded([this] { openFeedback(); }));
    connect(feedbackButton, &QToolButton::clicked, sendFeedbackAction, &QAction::trigger);
    connect(audioSettingsAction, &QAction::triggered, this,
            guarded([this] { openAudioSettings(); }));
    connect(audioSettingsButton, &QToolButton::clicked, audioSettingsAction, &QAction::trigger);
    connect(rememberAudioSettingsAction, &QAction::triggered, this,
            guarded([this] { toggleRememberAudioSettings(); }));
    connect(helpButton, &QToolButton::clicked, onlineHelpAction, &QAction::trigger);

    // A script is never to wait for a click: its errors go to standard error and the status bar
    // until its conversion is over.
    if (isConversionRun(m_arguments))
        MessageBoxes::setErrorSink([this](const QString& text) { commandLineStatus(text); });
    // The list of the last run, unless a script's one-file conversion is asked for.
    if (!isConversionRun(m_arguments)) {
        // The keeper's file is chosen from the program, settings and user-data folders and from
        // the company and product names. restore returns a message for the status bar, which is
        // empty when there is nothing to say.
        m_listKeeper = new BatchStateKeeper(
            *m_entries,
            batchStateFile(m_context.programFolder(), m_context.settingsFolder(),
                           platform::userDataPath(), m_context.info().company,
                           m_context.info().product),
            this);
        connect(m_listKeeper, &BatchStateKeeper::failed, this,
                [this](const QString& text) { setStatusText(text); });
        const QString told = m_listKeeper->restore();
        if (!told.isEmpty())
            setStatusText(told);
    }
    // If start-up throws during a command-line run, the sink that captures this is removed before
    // the exception leaves the half-built window.
    try {
        startUp();
    } catch (...) {
        if (isConversionRun(m_arguments))
            MessageBoxes::setErrorSink(nullptr);
        throw;
    }
    // Also when the program is ended by exit() from inside a library, the destination is kept.
    m_exitCleanup = ExitCleanup::add([this] {
        // Only a pending save is flushed. A timer that is not running means the stored destination
        // already matches the edit.
        if (m_destinationSave->isActive()) {
            m_destinationSave->stop();
            m_context.settings().setValue(Settings::Destination,
                                          trimDestination(destinationEdit->text()));
        }
    });

    // Connects updateCheckTimer and updateNotificationsAction itself.
    m_updateCheck = new UpdateCheckController(this, updateCheckTimer, updateNotificationsAction,
                                              updateCheckContext(m_context.info()));

    // Both timers tick only once the message loop runs, after the whole start-up.
    updateCheckTimer->start();
    commandLineTimer->start();
}

// Builds the File and Help menus of the menu bar and three popup menus: the list's context menu,
// the destination button's menu, and the audio settings menu with its submenus. Nothing is checked
// here; startUp and showNamingChoices set the check marks from the settings.
void MainWindow::createMenus()
{
    fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    addFileAction = menuItem(fileMenu, "addFileAction", QStringLiteral("&Add File..."));
    addFolderAction = menuItem(fileMenu, "addFolderAction", QStringLiteral("Add F&older..."));
    separator(fileMenu);
    exitAction = menuItem(fileMenu, "exitAction", QStringLiteral("E&xit"), "exit");

    helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    onlineHelpAction =
        menuItem(helpMenu, "onlineHelpAction", QStringLiteral("Online &Help"), "help");
    onlineHelpAction->setShortcut(QKeySequence(Qt::Key_F1));
    onlineHelpAction->setShortcutContext(Qt::WindowShortcut);
    separator(helpMenu);
    updateNotificationsAction =
        menuItem(helpMenu, "updateNotificationsAction", QStringLiteral("&Update Notifications"));
    // The item is checked but disabled here, and the update check controller is handed it at the
    // end of the constructor.
    updateNotificationsAction->setCheckable(true);
    updateNotificationsAction->setChecked(true);
    updateNotificationsAction->setEnabled(false);
    updateNotificationsSeparator = separator(helpMenu, "updateNotificationsSeparator");
    sendFeedbackAction =
        menuItem(helpMenu, "sendFeedbackAction", QStringLiteral("Send &Feedback..."), "feedback");
    aboutAction = menuItem(helpMenu, "aboutAction", QStringLiteral("&About..."), "about");

    listMenu = new QMenu(this);
    listMenu->setObjectName(QStringLiteral("listMenu"));
    openAction = menuItem(listMenu, "openAction", QStringLiteral("&Open"));
    // The default action is drawn bold in the context menu.
    listMenu->setDefaultAction(openAction);
    showInFolderAction =
        menuItem(listMenu, "showInFolderAction", QStringLiteral("Show in &Folder"));
    separator(listMenu);
    deleteAction = menuItem(listMenu, "deleteAction", QStringLiteral("&Delete"));
    deleteAllAction = menuItem(listMenu, "deleteAllAction", QStringLiteral("Delete &All"));
    separator(listMenu);
    convertAgainAction = menuItem(listMenu, "convertAgainAction", QStringLiteral("Convert A&gain"));
    // It stays disabled until updateConvertAgain finds a selection and no running batch.
    convertAgainAction->setEnabled(false);
    separator(listMenu);
    propertiesAction = menuItem(listMenu, "propertiesAction", QStringLiteral("&Properties"));
    showLogAction = menuItem(listMenu, "showLogAction", QStringLiteral("Show &Log"));
    // The Delete key removes the selected rows, as "Delete" does, while the list has the focus.
    deleteAction->setShortcut(QKeySequence::Delete);
    deleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    destinationMenu = new QMenu(this);
    destinationMenu->setObjectName(QStringLiteral("destinationMenu"));
    changeDestinationAction = menuItem(destinationMenu, "changeDestinationAction",
                                       QStringLiteral("&Change Destination Folder..."));
    showDestinationAction =
        menuItem(destinationMenu, "showDestinationAction", QStringLiteral("Show in &Folder"));

    audioSettingsMenu = new QMenu(this);
    audioSettingsMenu->setObjectName(QStringLiteral("audioSettingsMenu"));
    audioSettingsAction =
        menuItem(audioSettingsMenu, "audioSettingsAction", QStringLiteral("&Audio Settings..."));
    rememberAudioSettingsAction = menuItem(audioSettingsMenu, "rememberAudioSettingsAction",
                                           QStringLiteral("&Remember Audio Settings"));
    rememberAudioSettingsAction->setCheckable(true);
    // How many files convert at once; one gives the one-after-the-other order.
    filesAtOnceMenu = audioSettingsMenu->addMenu(QStringLiteral("Files at &Once"));
    filesAtOnceMenu->setObjectName(QStringLiteral("filesAtOnceMenu"));
    auto* filesAtOnce = new QActionGroup(filesAtOnceMenu);
    // The menu offers at least four counts, more on machines with more threads, and never more
    // than the settings' cap. For example, 2 ideal threads give the items 1 to 4, and 12 ideal
    // threads give 1 to 12 if the cap allows it.
    const int most = qMin(qMax(4, QThread::idealThreadCount()), Settings::kMaxParallelConversions);
    for (int count = 1; count <= most; ++count) {
        QAction* choice = filesAtOnceMenu->addAction(QString::number(count));
        choice->setObjectName(QStringLiteral("filesAtOnce%1").arg(count));
        choice->setCheckable(true);
        choice->setData(count);
        filesAtOnce->addAction(choice);
    }
    // The count is stored as soon as it is chosen, and the batch reads it through its callback.
    connect(filesAtOnce, &QActionGroup::triggered, this, [this](QAction* choice) {
        guarded([&] { m_context.settings().setParallelConversions(choice->data().toInt()); })();
    });
    // The first audio track of each video, or every track into a file of its own.
    audioTracksMenu = audioSettingsMenu->addMenu(QStringLiteral("Audio &Tracks"));
    audioTracksMenu->setObjectName(QStringLiteral("audioTracksMenu"));
    auto* tracks = new QActionGroup(audioTracksMenu);
    firstTrackAction = menuItem(audioTracksMenu, "firstTrackAction", QStringLiteral("&First Only"));
    allTracksAction = menuItem(audioTracksMenu, "allTracksAction", QStringLiteral("&All"));
    for (QAction* choice : {firstTrackAction, allTracksAction}) {
        choice->setCheckable(true);
        tracks->addAction(choice);
    }
    // The group holds only these two actions, so any choice other than All stores false.
    connect(tracks, &QActionGroup::triggered, this, [this](QAction* choice) {
        guarded(
            [&] { m_context.settings().setConvertsAllAudioTracks(choice == allTracksAction); })();
    });
    // Every output to one loudness by a linear gain, or measured and tagged with it.
    loudnessMenu = addStoredChoiceMenu(
        "loudnessMenu", QStringLiteral("&Loudness"), Settings::Loudness,
        {{"loudnessOffAction", QStringLiteral("&Off"), QStringLiteral("off")},
         {"loudnessBroadcastAction", QStringLiteral("-23 LUFS (&Broadcast)"),
          QStringLiteral("-23")},
         {"loudnessPodcastAction", QStringLiteral("-16 LUFS (&Podcast)"), QStringLiteral("-16")},
         {"loudnessStreamingAction", QStringLiteral("-14 LUFS (&Streaming)"),
          QStringLiteral("-14")},
         {"loudnessReplayGainAction", QStringLiteral("&ReplayGain Tags Only"),
          QStringLiteral("replaygain")}});
    // One output per source, or one per chapter of it.
    splitMenu = addStoredChoiceMenu(
        "splitMenu", QStringLiteral("&Split"), Settings::Split,
        {{"splitWholeAction", QStringLiteral("&Whole File"), splitModeText(SplitMode::Whole)},
         {"splitChaptersAction", QStringLiteral("By &Chapters"),
          splitModeText(SplitMode::ByChapters)}});
    // The split and existing-output items are taken back by their position, so the order of the
    // choice lists above decides which action is which.
    splitWholeAction = splitMenu->actions().at(0);
    splitChaptersAction = splitMenu->actions().at(1);
    // Outputs named after the source, or by a template of the source's tags.
    outputNamesMenu = audioSettingsMenu->addMenu(QStringLiteral("Output &Names"));
    outputNamesMenu->setObjectName(QStringLiteral("outputNamesMenu"));
    auto* names = new QActionGroup(outputNamesMenu);
    namesLikeSourceAction =
        menuItem(outputNamesMenu, "namesLikeSourceAction", QStringLiteral("Like the &Source"));
    namesTemplateAction =
        menuItem(outputNamesMenu, "namesTemplateAction", QStringLiteral("&Template..."));
    for (QAction* choice : {namesLikeSourceAction, namesTemplateAction}) {
        choice->setCheckable(true);
        names->addAction(choice);
    }
    // Choosing Like the Source clears the template. An empty OutputName is what both
    // showNamingChoices and fillNamingChoices read as no template.
    connect(namesLikeSourceAction, &QAction::triggered, this, [this] {
        guarded([&] { m_context.settings().setValue(Settings::OutputName, QString()); })();
        showNamingChoices();
    });
    // Template opens the dialog. The check mark moves to it only once a template is accepted.
    connect(namesTemplateAction, &QAction::triggered, this, &MainWindow::askOutputName);
    keepFoldersAction =
        menuItem(audioSettingsMenu, "keepFoldersAction", QStringLiteral("&Keep Folder Structure"));
    keepFoldersAction->setCheckable(true);
    // The keep-folders switch is written as soon as it is toggled.
    connect(keepFoldersAction, &QAction::triggered, this,
            [this](bool on) { guarded([&] { m_context.settings().setKeepsFolders(on); })(); });
    existingOutputMenu = addStoredChoiceMenu(
        "existingOutputMenu", QStringLiteral("When the Output &Exists"), Settings::ExistingOutput,
        {{"existingNumberAction", QStringLiteral("&Number the New File"),
          existingOutputText(ExistingOutput::Number)},
         {"existingSkipAction", QStringLiteral("&Skip the Source"),
          existingOutputText(ExistingOutput::Skip)}});
    existingNumberAction = existingOutputMenu->actions().at(0);
    existingSkipAction = existingOutputMenu->actions().at(1);
}

// Adds an exclusive submenu to the audio settings menu. Each item carries the text to store as its
// data, and triggering any item writes that text under the one key.
QMenu* MainWindow::addStoredChoiceMenu(const char* objectName, const QString& caption,
                                       Settings::Key key, const QList<StoredChoice>& choices)
{
    QMenu* menu = audioSettingsMenu->addMenu(caption);
    menu->setObjectName(QLatin1String(objectName));
    auto* group = new QActionGroup(menu);
    for (const StoredChoice& choice : choices) {
        QAction* item = menuItem(menu, choice.name, choice.caption);
        item->setCheckable(true);
        item->setData(choice.stored);
        group->addAction(item);
    }
    connect(group, &QActionGroup::triggered, this, [this, key](QAction* item) {
        guarded([&] { m_context.settings().setValue(key, item->data().toString()); })();
    });
    return menu;
}

// Sets the checks of the output-name, keep-folders and existing-output items from the settings. An
// existing-output value that cannot be parsed checks Number, the same default that
// fillNamingChoices sends.
void MainWindow::showNamingChoices()
{
    const Settings& settings = m_context.settings();
    const QString outputName = settings.value(Settings::OutputName);
    // A template typed into settings.ini by hand that cannot be used names the outputs after
    // their sources, as the batch then does.
    const bool named = !outputName.isEmpty() && !unknownOutputNameField(outputName);
    (named ? namesTemplateAction : namesLikeSourceAction)->setChecked(true);
    // The template in use is shown in the item's text, for example "&Template: {artist} -
    // {title}...".
    namesTemplateAction->setText(named ? QStringLiteral("&Template: %1...").arg(outputName)
                                       : QStringLiteral("&Template..."));
    keepFoldersAction->setChecked(settings.keepsFolders());
    (parseExistingOutput(settings.value(Settings::ExistingOutput))
                 .value_or(ExistingOutput::Number) == ExistingOutput::Skip
         ? existingSkipAction
         : existingNumberAction)
        ->setChecked(true);
}

void MainWindow::askOutputName()
{
    // The menu shows the stored choice until a template is taken.
    showNamingChoices();
    // When no template is stored, the dialog starts from a sample made of two fields.
    const QString stored = m_context.settings().value(Settings::OutputName);
    auto* dialog = new OutputNameDialog(
        stored.isEmpty() ? QStringLiteral("{artist} - {title}") : stored, this);
    // open() shows the dialog window-modal without blocking. It frees itself when closed, so only
    // the accepted handler reads it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        guarded([&] {
            m_context.settings().setValue(Settings::OutputName, dialog->outputTemplate());
        })();
        // Refreshed after storing, so the menu shows the new template, or stays on Like the Source
        // if the template names an unknown field.
        showNamingChoices();
    });
    dialog->open();
}

// Copies the naming settings into a batch request. A template with an unknown field is sent empty,
// so outputs are named after their sources. An existing-output value that cannot be parsed means
// Number, the same defaults the menu shows.
void MainWindow::fillNamingChoices(ConversionBatch::Request& request) const
{
    const Settings& settings = m_context.settings();
    const QString outputName = settings.value(Settings::OutputName);
    request.outputName = unknownOutputNameField(outputName) ? QString() : outputName;
    request.keepFolders = settings.keepsFolders();
    request.existing = parseExistingOutput(settings.value(Settings::ExistingOutput))
                           .value_or(ExistingOutput::Number);
}

// A stored loudness that cannot be parsed gives a default-constructed choice.
LoudnessChoice MainWindow::loudnessChoice() const
{
    return LoudnessChoice::parse(m_context.settings().value(Settings::Loudness))
        .value_or(LoudnessChoice());
}

// Whole unless a parseable By Chapters value is stored.
SplitMode MainWindow::splitMode() const
{
    return parseSplitMode(m_context.settings().value(Settings::Split)).value_or(SplitMode::Whole);
}

PartChoice MainWindow::partChoice() const
{
    const Settings& settings = m_context.settings();
    return storedPart(settings.value(Settings::PartStart), settings.value(Settings::PartEnd));
}

// Lays out the toolbar, a middle panel with the stretching list on the left and a 238-pixel
// settings panel on the right, a hidden progress bar below it, and a single stretching label in
// the status bar.
void MainWindow::createControls()
{
    toolBar = addToolBar(QStringLiteral("toolBar"));
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setIconSize(QSize(64, 64));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolBar->setFixedHeight(84);
    // The style's frame and item margins would push 84-high buttons out of an 84-high bar.
    toolBar->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; spacing: 0px; }"));
    const auto toolButton = [this](const char* objectName, const QString& caption,
                                   const QString& hint, const char* image) {
        auto* button = new QToolButton(toolBar);
        button->setObjectName(QLatin1String(objectName));
        button->setText(caption);
        button->setToolTip(hint);
        button->setIcon(picture(image));
        button->setIconSize(QSize(64, 64));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        // The fixed size lets the buttons fill the 84-high bar exactly, now that the style sheet
        // has removed its padding.
        button->setFixedSize(71, 84);
        toolBar->addWidget(button);
        return button;
    };
    addFileButton = toolButton("addFileButton", QStringLiteral("Add File"),
                               QStringLiteral("Select video files"), "add-video");
    addFolderButton = toolButton("addFolderButton", QStringLiteral("Add Folder"),
                                 QStringLiteral("Select video folders"), "add-folder");
    toolBarSeparator = toolBar->addSeparator();
    toolBarSeparator->setObjectName(QStringLiteral("toolBarSeparator"));
    feedbackButton = toolButton("feedbackButton", QStringLiteral("Feedback"),
                                QStringLiteral("Send feedback"), "envelope-letter-icon");
    aboutButton = toolButton("aboutButton", QStringLiteral("About"),
                             QStringLiteral("Show aboutbox"), "sign-info-icon");
    helpButton = toolButton("helpButton", QStringLiteral("Help"), QStringLiteral("Online help"),
                            "sign-question-icon");

    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    setCentralWidget(central);

    middlePanel = new QWidget(central);
    middlePanel->setObjectName(QStringLiteral("middlePanel"));
    auto* panel2Layout = new QHBoxLayout(middlePanel);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    panel2Layout->setSpacing(0);
    centralLayout->addWidget(middlePanel, 1);

    listPanel = new QWidget(middlePanel);
    listPanel->setObjectName(QStringLiteral("listPanel"));
    auto* panel3Layout = new QVBoxLayout(listPanel);
    panel3Layout->setContentsMargins(4, 4, 4, 4);
    panel2Layout->addWidget(listPanel, 1);

    fileList = new QTreeView(listPanel);
    fileList->setObjectName(QStringLiteral("fileList"));
    // The model is parented to the window rather than the view, and it reads m_entries, which
    // already exists. The destructor deletes the view before the model and the entries.
    fileList->setModel(
        new ConversionListModel(*m_entries, Pictures::icon(QStringLiteral("file-video")), this));
    fileList->setRootIsDecorated(false);
    fileList->setItemsExpandable(false);
    fileList->setUniformRowHeights(true);
    fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fileList->setIconSize(QSize(16, 16));
    fileList->setContextMenuPolicy(Qt::CustomContextMenu);
    // A long path keeps its file name in view; the whole path is the entry's tooltip.
    fileList->setTextElideMode(Qt::ElideMiddle);
    // The path column takes all the spare width, and the result column keeps a draggable 150
    // pixels. The result column is therefore the only one whose stored width restoreWindowState
    // brings back.
    fileList->header()->setStretchLastSection(false);
    fileList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    fileList->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    fileList->setColumnWidth(1, 150);
    // Grid lines between rows and columns, as in a report. Styling the items takes their
    // selection colours away unless they are given back.
    fileList->setStyleSheet(
        QStringLiteral("QTreeView::item { border-right: 1px solid palette(midlight);"
                       " border-bottom: 1px solid palette(midlight); }"
                       " QTreeView::item:selected { background: palette(highlight);"
                       " color: palette(highlighted-text); }"));
    panel3Layout->addWidget(fileList);
    // The action is added to the list so that its Delete shortcut, scoped to the list and its
    // children, fires while the list has focus and the menu is closed.
    fileList->addAction(deleteAction);
    // The signal reports a viewport position, so it is mapped to global coordinates before the
    // menu pops up.
    connect(fileList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { listMenu->popup(fileList->viewport()->mapToGlobal(at)); });

    settingsPanel = new QWidget(middlePanel);
    settingsPanel->setObjectName(QStringLiteral("settingsPanel"));
    settingsPanel->setFixedWidth(238);
    auto* panel4Layout = new QVBoxLayout(settingsPanel);
    panel4Layout->setContentsMargins(12, 8, 12, 8);
    panel4Layout->setSpacing(4);
    panel2Layout->addWidget(settingsPanel);

    profileLabel = new QLabel(QStringLiteral("Profile:"), settingsPanel);
    profileLabel->setObjectName(QStringLiteral("profileLabel"));
    profileCombo = new QComboBox(settingsPanel);
    profileCombo->setObjectName(QStringLiteral("profileCombo"));
    profileCombo->addItems(conversionProfiles());
    // Every profile shows in the drop-down without scrolling.
    profileCombo->setMaxVisibleItems(int(conversionProfiles().size()));
    profileCombo->setFixedWidth(168);
    profileCombo->setCurrentIndex(0);
    audioSettingsButton = splitButton(settingsPanel, "audioSettingsButton", "setting_tools",
                                      QStringLiteral("Audio Settings"), audioSettingsMenu);

    destinationLabel = new QLabel(QStringLiteral("Destination:"), settingsPanel);
    destinationLabel->setObjectName(QStringLiteral("destinationLabel"));
    destinationEdit = new QLineEdit(settingsPanel);
    destinationEdit->setObjectName(QStringLiteral("destinationEdit"));
    destinationEdit->setFixedWidth(168);
    dropLineBreaks(destinationEdit, QString());
    destinationButton = splitButton(settingsPanel, "destinationButton", "folder32",
                                    QStringLiteral("Change Destination Folder"), destinationMenu);

    convertButton = new QPushButton(QStringLiteral("Convert"), settingsPanel);
    convertButton->setObjectName(QStringLiteral("convertButton"));
    convertButton->setFixedSize(211, 37);
    QFont convertFont = convertButton->font();
    convertFont.setPointSize(14);
    convertButton->setFont(convertFont);

    const auto row = [this](QWidget* field, QWidget* button) {
        auto* layout = new QHBoxLayout;
        layout->setSpacing(2);
        layout->addWidget(field);
        layout->addWidget(button);
        layout->addStretch();
        return layout;
    };
    panel4Layout->addWidget(profileLabel);
    panel4Layout->addLayout(row(profileCombo, audioSettingsButton));
    panel4Layout->addSpacing(8);
    panel4Layout->addWidget(destinationLabel);
    panel4Layout->addLayout(row(destinationEdit, destinationButton));
    panel4Layout->addSpacing(16);
    panel4Layout->addWidget(convertButton);
    panel4Layout->addStretch();

    progressBar = new QProgressBar(central);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setFixedHeight(17);
    progressBar->setRange(0, 10);
    progressBar->setTextVisible(false);
    progressBar->hide();
    centralLayout->addWidget(progressBar);

    // QMainWindow keeps its status bar below everything else, which is all the window needs
    // to keep it lowest when the memo or the progress bar show up.
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusLabel = new QLabel(statusBar());
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setMinimumWidth(50);
    statusBar()->addWidget(statusLabel, 1);

    // The menu bar's own height is added, so it takes nothing from the rest of the window.
    resize(734, 491 + menuBar()->sizeHint().height());
    // The window is centred on the primary screen; without one it stays where it was placed.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Runs once from the constructor, after the helpers exist. It reads the settings into the
// destination, the audio parameters and the check marks of each menu, then restores the window.
void MainWindow::startUp()
{
    // Files are taken by drag and drop.
    setAcceptDrops(true);
    setWindowTitle(m_context.info().title());
    // A 1 ms interval makes the command line run almost as soon as the event loop turns.
    commandLineTimer->setInterval(1);

    // A non-empty text fires destinationChanged, which is how settings.ini first comes to be; at
    // start-up it is written at once.
    Settings& settings = m_context.settings();
    destinationEdit->setText(trimDestination(settings.value(Settings::Destination)));
    // The timer runs only if setText changed the text, so a stored destination that is empty
    // writes nothing here.
    if (m_destinationSave->isActive())
        guarded([this] { saveDestinationNow(); })();

    const bool remember = settings.remembersAudioSettings();
    // Without Remember, each start begins with empty FFmpeg parameters, whatever was stored.
    m_audioParameters = remember ? settings.value(Settings::FFmpegParameters) : QString();
    rememberAudioSettingsAction->setChecked(remember);
    const int atOnce = settings.parallelConversions();
    const QList<QAction*> choices = filesAtOnceMenu->actions();
    // A stored count outside the menu's range leaves every item unchecked.
    for (QAction* choice : choices)
        choice->setChecked(choice->data().toInt() == atOnce);
    (settings.convertsAllAudioTracks() ? allTracksAction : firstTrackAction)->setChecked(true);
    // A target typed into settings.ini by hand checks none of the menu's.
    const QString loudness = loudnessChoice().text();
    const QList<QAction*> levels = loudnessMenu->actions();
    // Both sides are compared through parse and text, so the match goes by the parsed value rather
    // than by the raw stored string.
    for (QAction* level : levels)
        level->setChecked(LoudnessChoice::parse(level->data().toString())->text() == loudness);
    (splitMode() == SplitMode::ByChapters ? splitChaptersAction : splitWholeAction)
        ->setChecked(true);
    showNamingChoices();
    // The window is restored last, once every control holds its value.
    restoreWindowState();
}

void MainWindow::restoreWindowState()
{
    // As the user left them; what cannot be read leaves today's defaults.
    const Settings& settings = m_context.settings();
    profileCombo->setCurrentText(settings.profile(conversionProfiles()));
    // Only Interactive columns take a stored width, since a stretched column would resize itself
    // anyway.
    const QList<int> widths = settings.listColumnWidths(ConversionListModel::ColumnCount);
    for (int column = 0; column < int(widths.size()); ++column) {
        if (fileList->header()->sectionResizeMode(column) == QHeaderView::Interactive)
            fileList->setColumnWidth(column, widths[column]);
    }
    const std::optional<WindowPlacement> placement = settings.windowPlacement();
    if (!placement)
        return;
    QRect normal = placement->normal;
    // The rectangle is grown to at least the minimum size hint, so even a tiny stored rectangle
    // still shows the controls.
    normal.setSize(normal.size().expandedTo(minimumSizeHint()));
    bool onScreen = false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Any overlap with any screen's available area counts as on screen, even a strip a few pixels
    // wide.
    for (const QScreen* screen : screens)
        onScreen = onScreen || screen->availableGeometry().intersects(normal);
    // On a screen that is gone since, the window comes back in the middle of this one.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!onScreen && primary)
        normal.moveCenter(primary->availableGeometry().center());
    setGeometry(normal);
    // The maximized state is applied after the normal geometry, so restoring the window down
    // returns it to the stored rectangle.
    if (placement->maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::saveWindowState()
{
    // Only what changed is written: an unchanged window leaves the file alone.
    Settings& settings = m_context.settings();
    // normalGeometry is the rectangle of the window when not maximized, so a maximized window
    // still stores the place it restores to.
    const WindowPlacement placement{normalGeometry(), isMaximized()};
    const std::optional<WindowPlacement> stored = settings.windowPlacement();
    if (!stored || stored->normal != placement.normal || stored->maximized != placement.maximized)
        settings.setWindowPlacement(placement);
    QList<int> widths;
    for (int column = 0; column < ConversionListModel::ColumnCount; ++column)
        widths << fileList->columnWidth(column);
    // The stored widths are read with the same count, so the two lists compare item by item.
    if (settings.listColumnWidths(int(widths.size())) != widths)
        settings.setListColumnWidths(widths);
    if (settings.value(Settings::Profile) != profileCombo->currentText())
        settings.setValue(Settings::Profile, profileCombo->currentText());
}

// While a batch runs, the same button stops it. A press that comes within the double-click
// interval of the press that started the batch is swallowed.
void MainWindow::pressConvert()
{
    if (m_batch->isRunning()) {
        // The second press of a double click on "Convert" is not a press on "Stop".
        if (m_convertPressed.isValid() &&
            m_convertPressed.elapsed() < QApplication::doubleClickInterval())
            return;
        m_batch->stop();
        return;
    }
    // Only a press that started a batch makes a quick second one part of its double click: after
    // a refusal (a destination that cannot be used) the next press is a press of its own.
    m_convertPressed.invalidate();
    convertAll();
    // The timer starts only if convertAll really started a batch.
    if (m_batch->isRunning())
        m_convertPressed.start();
}

void MainWindow::setStatusText(const QString& text)
{
    statusLabel->setText(text);
}

void MainWindow::destinationChanged()
{
    // The save itself happens in saveDestinationNow when this single-shot timer fires.
    m_destinationSave->start();
}

void MainWindow::saveDestinationNow()
{
    // The timer is stopped first, so a pending tick cannot write the value a second time later.
    // Start-up, the exit hook and closeEvent all flush through this path or the same logic.
    m_destinationSave->stop();
    m_context.settings().setValue(Settings::Destination, trimDestination(destinationEdit->text()));
}

// Records the signal so that closeEvent skips the question and exitStatus reports it. close() then
// runs the normal shutdown.
void MainWindow::endBySignal(int signalNumber)
{
    m_endSignal = signalNumber;
    close();
}

int MainWindow::exitStatus(int eventLoopCode) const
{
    // Follows the shell convention of 128 plus the signal number, so signal 15 gives 143.
    if (m_endSignal)
        return 128 + m_endSignal;
    // A command-line conversion that never succeeded exits with 1, even when the event loop
    // returned 0.
    if (isConversionRun(m_arguments) && !m_commandLineSucceeded)
        return 1;
    return eventLoopCode;
}

void MainWindow::commandLineStatus(const QString& text)
{
    // The text goes both to the status bar and, ending in a newline, to standard error.
    setStatusText(text);
    // Scripts read how the run went from standard error.
    platform::writeText(stderr, text.toUtf8() + '\n');
}

// The timer is stopped before the run, so it fires only once. When no conversion job was created
// (plain paths, invalid arguments or a preparation problem), the command line is over at once.
// Otherwise the job's finished handler calls commandLineOver.
void MainWindow::runCommandLineOnce()
{
    commandLineTimer->stop();
    guarded([this] { runCommandLine(m_arguments); })();
    if (!m_commandLineJob)
        commandLineOver();
}

void MainWindow::commandLineOver()
{
    // From here on errors are the user's to click away again.
    if (isConversionRun(m_arguments))
        MessageBoxes::setErrorSink(nullptr);
    emit commandLineFinished();
}

void MainWindow::runCommandLine(const QStringList& arguments)
{
    // With no arguments there is nothing to list and nothing to convert, and the run ends at once.
    if (arguments.isEmpty())
        return;
    // Plain paths, as "Open With" hands them over: folders are loaded, and files are listed
    // whatever their extension, since they were named one by one.
    if (!isConversionRun(arguments)) {
        QStringList paths;
        // The paths are made absolute against the current folder, which for a command line is the
        // caller's, and are cleaned before they are handed to the intake.
        for (const QString& argument : arguments)
            paths << QDir::cleanPath(QFileInfo(argument).absoluteFilePath());
        m_intake->addNamed(paths);
        return;
    }
    // For invalid arguments, m_commandLineJob stays null, so runCommandLineOnce ends the run and
    // exitStatus returns 1.
    const CommandLineJob job = parseCommandLine(arguments);
    if (!job.isValid()) {
        UserDialogs::beep();
        commandLineStatus(QStringLiteral("Invalid Command Line Arguments!"));
        return;
    }
    const QString input = commandLineInput(job);
    commandLineStatus(QStringLiteral("Processing ") + job.input + QStringLiteral("..."));
    // The input is also listed in the window like any other file.
    addEntry(input);
    const CommandLineConversion conversion =
        prepareCommandLineConversion(job, m_audioParameters, m_context.programFolder());
    // A preparation problem is reported and the run ends without a job, so the exit status is 1.
    if (!conversion.problem.isEmpty()) {
        commandLineStatus(conversion.problem);
        return;
    }
    // The job runs outside the batch. Convert is disabled meanwhile, so no batch starts beside it.
    m_commandLineJob = new ConvertStep(conversion.request, this);
    convertButton->setEnabled(false);
    connect(m_commandLineJob, &ConvertStep::finished, this, [this](const ConversionResult& result) {
        // deleteLater is used because the job is still emitting finished while this handler runs.
        m_commandLineJob->deleteLater();
        m_commandLineJob = nullptr;
        convertButton->setEnabled(true);
        if (result.status == ConversionStatus::Ok) {
            m_commandLineSucceeded = true;
            // exit(0) only asks the event loop to end, so commandLineOver still runs before the
            // loop returns.
            QCoreApplication::exit(0);
        } else {
            commandLineStatus(QStringLiteral("Error"));
        }
        commandLineOver();
    });
    emit fileConversionStarted(input);
    m_commandLineJob->start();
}

void MainWindow::addHandedOver(const QStringList& paths)
{
    // As if this window had been started with them, and the user sees where they went.
    guarded([this, &paths] { m_intake->addNamed(paths); })();
    // A minimized window is restored first, because raising and activating it would not bring it
    // into view.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

// These slots and the ones after them forward to the intake, the list commands or the batch, so
// the connections in the constructor all target MainWindow's own slots.
void MainWindow::addEntry(const QString& path)
{
    m_intake->addEntry(path);
}

void MainWindow::addFiles()
{
    m_intake->addFiles();
}

void MainWindow::addFolders()
{
    m_intake->addFolders();
}

void MainWindow::addDropped(const QStringList& paths)
{
    m_intake->addDropped(paths);
}

void MainWindow::openSelected()
{
    m_listCommands->openSelected();
}

void MainWindow::showSelectedInFolder()
{
    m_listCommands->showSelectedInFolder();
}

void MainWindow::deleteSelected()
{
    m_listCommands->deleteSelected();
}

void MainWindow::deleteAll()
{
    m_listCommands->deleteAll();
}

void MainWindow::showSelectedProperties()
{
    m_listCommands->showSelectedProperties();
}

void MainWindow::chooseDestination()
{
    m_listCommands->chooseDestination();
}

void MainWindow::showDestination()
{
    m_listCommands->showDestination();
}

void MainWindow::openOnlineHelp()
{
    m_listCommands->openOnlineHelp();
}

void MainWindow::openAbout()
{
    openAboutBox(this, m_context.info());
}

void MainWindow::openFeedback()
{
    // The form may be closed before the service answers; the answer then shows here.
    openFeedbackDialog(this, m_context.info(), [this](bool received) {
        if (received) {
            setStatusText(QStringLiteral("Your feedback is received. Thank you!"));
            return;
        }
        UserDialogs::beep();
        setStatusText(
            QStringLiteral("Your feedback could not be delivered. Please try again later."));
    });
}

void MainWindow::openAudioSettings()
{
    AudioSettingsDialog* dialog =
        ::openAudioSettings(this, m_context.settings(), m_audioParameters);
    // The window tells while "Original", which uses none of its settings, is chosen.
    dialog->setProfile(profileCombo->currentText());
    // The connection has the dialog as its context, so it ends when the dialog is destroyed. The
    // batch connections below work the same way.
    connect(profileCombo, &QComboBox::currentTextChanged, dialog, &AudioSettingsDialog::setProfile);
    // A running batch keeps the settings it started with; the window says so.
    dialog->setBatchRunning(m_batch->isRunning());
    connect(m_batch.get(), &BatchConversion::batchStarted, dialog,
            [dialog] { dialog->setBatchRunning(true); });
    connect(m_batch.get(), &BatchConversion::batchFinished, dialog,
            [dialog] { dialog->setBatchRunning(false); });
}

void MainWindow::toggleRememberAudioSettings()
{
    ::toggleRememberAudioSettings(rememberAudioSettingsAction, m_context.settings());
}

void MainWindow::convertAll()
{
    m_batch->convertAll();
}

void MainWindow::convertSelectedAgain()
{
    m_batch->convertSelectedAgain();
}

void MainWindow::updateConvertAgain()
{
    convertAgainAction->setEnabled(fileList->selectionModel()->hasSelection() &&
                                   !m_batch->isRunning());
}

void MainWindow::showLog()
{
    // The first selected entry that has a log, else the current one.
    QModelIndex entry;
    const QModelIndexList selected = fileList->selectionModel()->selectedRows();
    for (const QModelIndex& row : selected) {
        if (!row.data(ConversionListModel::LogRole).toString().isEmpty()) {
            entry = row;
            break;
        }
    }
    if (!entry.isValid())
        entry = fileList->currentIndex().siblingAtColumn(ConversionListModel::FileColumn);
    const QString log = entry.data(ConversionListModel::LogRole).toString();
    if (log.isEmpty()) {
        UserDialogs::beep();
        return;
    }
    // The window title takes the path from the entry's display text.
    auto* window = new LogWindow(entry.data().toString(), log, this);
    window->show();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The user may not mean to throw the batch's work away; a signal asks no one.
    if (m_batch->isRunning() && !m_quitConfirmed && m_endSignal == 0) {
        // A running batch turns the first close into a question. A yes sets m_quitConfirmed and
        // calls close() again, and that second pass takes the shutdown path below.
        event->ignore();
        // A further close while the question is open is ignored rather than asked twice.
        if (m_quitAsked)
            return;
        m_quitAsked = true;
        MessageBoxes::ask(this, windowTitle(),
                          QStringLiteral("A conversion is running. Stop it and quit?"),
                          [this](bool yes) {
                              m_quitAsked = false;
                              if (!yes)
                                  return;
                              m_quitConfirmed = true;
                              close();
                          });
        return;
    }
    // Kept as it is now: rows still converting wait again at the next start.
    if (m_listKeeper)
        m_listKeeper->finish();
    // FFmpeg stops with the window, and what it wrote so far goes with it; so do folder searches.
    m_intake->cancelLoads();
    // Shutdown runs in this order: the folder loads, the batch, the command-line job, then the
    // pending destination save and, for a normal run, the placement, column widths and profile.
    m_batch->stop(true);
    if (m_commandLineJob)
        m_commandLineJob->stop();
    guarded([this] {
        if (m_destinationSave->isActive())
            saveDestinationNow();
        if (!isConversionRun(m_arguments))
            saveWindowState();
    })();
    QMainWindow::closeEvent(event);
    // The application is told to quit as soon as the main window's close has been handled.
    QApplication::quit();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag that carries URLs is accepted on entry; URLs that are not local files are filtered
    // out at the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QStringList paths;
    const auto urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        // Only local files become paths, and other URLs are passed over without a word. An empty
        // list adds nothing.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    event->acceptProposedAction();
    guarded([this, &paths] { addDropped(paths); })();
}
