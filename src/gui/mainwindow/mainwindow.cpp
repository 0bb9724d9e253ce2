#include "gui/mainwindow/mainwindow.h"

#include "core/apperror.h"
#include "core/appstate.h"
#include "core/commandline.h"
#include "core/exitcleanup.h"
#include "core/settingsfolder.h"
#include "core/versionrecord.h"
#include "engine/ffmpegconversion.h"
#include "gui/about/aboutbox.h"
#include "gui/audiosettings/audiosettingsdialog.h"
#include "gui/feedback/feedbackdialog.h"
#include "gui/mainwindow/batchconversion.h"
#include "gui/mainwindow/fileintake.h"
#include "gui/mainwindow/listcommands.h"
#include "gui/mainwindow/updatecheckcontroller.h"
#include "platform/fileidentity.h"
#include "platform/specialfolders.h"
#include "widgets/linebreakfilter.h"
#include "widgets/messageboxes.h"
#include "widgets/userdialogs.h"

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
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

QIcon picture(const char* name)
{
    return QIcon(QStringLiteral(":/icons/") + QLatin1String(name) + QStringLiteral(".svg"));
}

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

static void initResources()
{
    // The pictures live in this static library; it must register them itself.
    Q_INIT_RESOURCE(resources);
}

void SetUpApplication()
{
    initResources();
    QApplication::setApplicationName(QStringLiteral("Tonewright"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tonewright.svg")));
}

TAppForm::~TAppForm()
{
    ExitCleanup::remove(m_exitCleanup);
    if (!m_arguments.isEmpty())
        MessageBoxes::setErrorSink(nullptr);
}

TAppForm::TAppForm(const QString& programFile, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_arguments(arguments)
{
    initResources();
    setObjectName(QStringLiteral("AppForm"));
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);

    TimerChecker = new QTimer(this);
    TimerChecker->setObjectName(QStringLiteral("TimerChecker"));
    TimerChecker->setInterval(1000);
    TimerParam = new QTimer(this);
    TimerParam->setObjectName(QStringLiteral("TimerParam"));
    // Typing a path must not force the disk at every key: changes are stored together.
    m_destinationSave = new QTimer(this);
    m_destinationSave->setSingleShot(true);
    m_destinationSave->setInterval(300);
    connect(m_destinationSave, &QTimer::timeout, this, guarded([this] { saveDestinationNow(); }));

    createMenus();
    createControls();

    m_intake = std::make_unique<FileIntake>(
        ListView1, [this](const QString& text) { setStatusText(text); }, this);
    m_listCommands = std::make_unique<ListCommands>(ListView1, Edit1, this);
    m_batch = std::make_unique<BatchConversion>(
        BatchControls{ListView1, Edit1, ComboBox1, Button1, ProgressBar1},
        [this](const QString& source, const QString& output) {
            return FFmpegIleDonustur(source, output);
        },
        [this] { return m_closing; });

    connect(Edit1, &QLineEdit::textChanged, this, guarded([this] { Edit1Change(); }));
    connect(Exit1, &QAction::triggered, this, guarded([this] { Exit1Click(); }));
    connect(TimerParam, &QTimer::timeout, this, guarded([this] { TimerParamTimer(); }));
    connect(AddFile1, &QAction::triggered, this, guarded([this] { AddFile1Click(); }));
    connect(ToolButton3, &QToolButton::clicked, AddFile1, &QAction::trigger);
    connect(AddFolder1, &QAction::triggered, this, guarded([this] { AddFolder1Click(); }));
    connect(ToolButton1, &QToolButton::clicked, AddFolder1, &QAction::trigger);
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Open1, &QAction::triggered, this, guarded([this] { Open1Click(); }));
    connect(ShowinExplorer1, &QAction::triggered, this,
            guarded([this] { ShowinExplorer1Click(); }));
    connect(Delete1, &QAction::triggered, this, guarded([this] { Delete1Click(); }));
    connect(DeleteAll1, &QAction::triggered, this, guarded([this] { DeleteAll1Click(); }));
    connect(Properties1, &QAction::triggered, this, guarded([this] { Properties1Click(); }));
    connect(ChangeDirectory1, &QAction::triggered, this,
            guarded([this] { ChangeDirectory1Click(); }));
    connect(Button2, &QToolButton::clicked, ChangeDirectory1, &QAction::trigger);
    connect(ShowinExplorer2, &QAction::triggered, this,
            guarded([this] { ShowinExplorer2Click(); }));
    connect(Help2, &QAction::triggered, this, guarded([this] { Help2Click(); }));
    connect(About1, &QAction::triggered, this, guarded([this] { About1Click(); }));
    connect(ToolButton2, &QToolButton::clicked, About1, &QAction::trigger);
    connect(SendFeedback1, &QAction::triggered, this, guarded([this] { SendFeedback1Click(); }));
    connect(ToolButton7, &QToolButton::clicked, SendFeedback1, &QAction::trigger);
    connect(AudioSettings1, &QAction::triggered, this, guarded([this] { AudioSettings1Click(); }));
    connect(Button3, &QToolButton::clicked, AudioSettings1, &QAction::trigger);
    connect(RememberAudioSettings1, &QAction::triggered, this,
            guarded([this] { RememberAudioSettings1Click(); }));
    connect(ToolButton4, &QToolButton::clicked, Help2, &QAction::trigger);

    // A script is never to wait for a click: its errors go to standard error and the status bar
    // until its conversion is over.
    if (!m_arguments.isEmpty())
        MessageBoxes::setErrorSink([this](const QString& text) { commandLineStatus(text); });
    try {
        FormCreate(programFile);
    } catch (...) {
        if (!m_arguments.isEmpty())
            MessageBoxes::setErrorSink(nullptr);
        throw;
    }
    // Also when the program is ended by exit() from inside a library, the destination is kept.
    m_exitCleanup = ExitCleanup::add([this] {
        if (m_destinationSave->isActive()) {
            m_destinationSave->stop();
            AppState::SettingsIni->writeString(kSettingsSection, QStringLiteral("Destination"),
                                               Edit1->text());
        }
    });

    // Connects TimerChecker and UpdateNotifications1 itself.
    m_updateCheck = new UpdateCheckController(this, TimerChecker, UpdateNotifications1,
                                              UpdateCheckContextFromAppState());

    // Both timers tick only once the message loop runs, after the whole start-up.
    TimerChecker->start();
    TimerParam->start();
}

void TAppForm::createMenus()
{
    FileMenu = menuBar()->addMenu(QStringLiteral("File"));
    FileMenu->setObjectName(QStringLiteral("File1"));
    AddFile1 = menuItem(FileMenu, "AddFile1", QStringLiteral("Add File..."));
    AddFolder1 = menuItem(FileMenu, "AddFolder1", QStringLiteral("Add Folder..."));
    separator(FileMenu);
    Exit1 = menuItem(FileMenu, "Exit1", QStringLiteral("Exit"), "exit");

    HelpMenu = menuBar()->addMenu(QStringLiteral("Help"));
    HelpMenu->setObjectName(QStringLiteral("Help1"));
    Help2 = menuItem(HelpMenu, "Help2", QStringLiteral("Online Help"), "help");
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    Help2->setShortcutContext(Qt::WindowShortcut);
    separator(HelpMenu);
    UpdateNotifications1 =
        menuItem(HelpMenu, "UpdateNotifications1", QStringLiteral("Update Notifications"));
    UpdateNotifications1->setCheckable(true);
    UpdateNotifications1->setChecked(true);
    UpdateNotifications1->setEnabled(false);
    UpdateNotificationsBar = separator(HelpMenu, "UpdateNotificationsBar");
    SendFeedback1 =
        menuItem(HelpMenu, "SendFeedback1", QStringLiteral("Send Feedback..."), "feedback");
    About1 = menuItem(HelpMenu, "About1", QStringLiteral("About..."), "about");

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Open1 = menuItem(PopupMenu1, "Open1", QStringLiteral("Open"));
    PopupMenu1->setDefaultAction(Open1);
    ShowinExplorer1 = menuItem(PopupMenu1, "ShowinExplorer1", QStringLiteral("Show in Explorer"));
    separator(PopupMenu1);
    Delete1 = menuItem(PopupMenu1, "Delete1", QStringLiteral("Delete"));
    DeleteAll1 = menuItem(PopupMenu1, "DeleteAll1", QStringLiteral("Delete All"));
    separator(PopupMenu1);
    Properties1 = menuItem(PopupMenu1, "Properties1", QStringLiteral("Properties"));

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    ChangeDirectory1 =
        menuItem(PopupMenu2, "ChangeDirectory1", QStringLiteral("Change Destination Folder..."));
    ShowinExplorer2 = menuItem(PopupMenu2, "ShowinExplorer2", QStringLiteral("Show in Explorer"));

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    AudioSettings1 = menuItem(PopupMenu3, "AudioSettings1", QStringLiteral("Audio Settings..."));
    RememberAudioSettings1 =
        menuItem(PopupMenu3, "RememberAudioSettings1", QStringLiteral("Remember Audio Settings"));
    RememberAudioSettings1->setCheckable(true);
}

void TAppForm::createControls()
{
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(64, 64));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->setFixedHeight(84);
    // The style's frame and item margins would push 84-high buttons out of an 84-high bar.
    ToolBar1->setStyleSheet(
        QStringLiteral("QToolBar { border: 0px; padding: 0px; spacing: 0px; }"));
    const auto toolButton = [this](const char* objectName, const QString& caption,
                                   const QString& hint, const char* image) {
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(QLatin1String(objectName));
        button->setText(caption);
        button->setToolTip(hint);
        button->setIcon(picture(image));
        button->setIconSize(QSize(64, 64));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setFixedSize(71, 84);
        ToolBar1->addWidget(button);
        return button;
    };
    ToolButton3 = toolButton("ToolButton3", QStringLiteral("Add File"),
                             QStringLiteral("Select video files"), "add-video");
    ToolButton1 = toolButton("ToolButton1", QStringLiteral("Add Folder"),
                             QStringLiteral("Select video folders"), "add-folder");
    ToolButton5 = ToolBar1->addSeparator();
    ToolButton5->setObjectName(QStringLiteral("ToolButton5"));
    ToolButton7 = toolButton("ToolButton7", QStringLiteral("Feedback"),
                             QStringLiteral("Send feedback"), "envelope-letter-icon");
    ToolButton2 = toolButton("ToolButton2", QStringLiteral("About"),
                             QStringLiteral("Show aboutbox"), "sign-info-icon");
    ToolButton4 = toolButton("ToolButton4", QStringLiteral("Help"), QStringLiteral("Online help"),
                             "sign-question-icon");

    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    setCentralWidget(central);

    Panel2 = new QWidget(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* panel2Layout = new QHBoxLayout(Panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    panel2Layout->setSpacing(0);
    centralLayout->addWidget(Panel2, 1);

    Panel3 = new QWidget(Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* panel3Layout = new QVBoxLayout(Panel3);
    panel3Layout->setContentsMargins(4, 4, 4, 4);
    panel2Layout->addWidget(Panel3, 1);

    ListView1 = new QTreeWidget(Panel3);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Result")});
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A long path keeps its file name in view; the whole path is the entry's tooltip.
    ListView1->setTextElideMode(Qt::ElideMiddle);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListView1->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    ListView1->setColumnWidth(1, 150);
    // Grid lines between rows and columns, as in a report. Styling the items takes their
    // selection colours away unless they are given back.
    ListView1->setStyleSheet(
        QStringLiteral("QTreeView::item { border-right: 1px solid palette(midlight);"
                       " border-bottom: 1px solid palette(midlight); }"
                       " QTreeView::item:selected { background: palette(highlight);"
                       " color: palette(highlighted-text); }"));
    panel3Layout->addWidget(ListView1);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });

    Panel4 = new QWidget(Panel2);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedWidth(238);
    auto* panel4Layout = new QVBoxLayout(Panel4);
    panel4Layout->setContentsMargins(12, 8, 12, 8);
    panel4Layout->setSpacing(4);
    panel2Layout->addWidget(Panel4);

    Label1 = new QLabel(QStringLiteral("Profile:"), Panel4);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboBox1 = new QComboBox(Panel4);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("MP3"), QStringLiteral("WMA"), QStringLiteral("FLAC"),
                         QStringLiteral("WAV"), QStringLiteral("AIFF"), QStringLiteral("AAC"),
                         QStringLiteral("M4A"), QStringLiteral("OGG"), QStringLiteral("OPUS"),
                         QStringLiteral("AC3"), QStringLiteral("EAC3")});
    ComboBox1->setMaxVisibleItems(12);
    ComboBox1->setFixedWidth(168);
    ComboBox1->setCurrentIndex(0);
    Button3 = splitButton(Panel4, "Button3", "setting_tools", QStringLiteral("Audio Settings"),
                          PopupMenu3);

    Label2 = new QLabel(QStringLiteral("Destination:"), Panel4);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit1 = new QLineEdit(Panel4);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(168);
    DropLineBreaks(Edit1, QString());
    Button2 = splitButton(Panel4, "Button2", "folder32",
                          QStringLiteral("Change Destination Folder"), PopupMenu2);

    Button1 = new QPushButton(QStringLiteral("Convert"), Panel4);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(211, 37);
    QFont convertFont = Button1->font();
    convertFont.setPointSize(14);
    Button1->setFont(convertFont);

    const auto row = [this](QWidget* field, QWidget* button) {
        auto* layout = new QHBoxLayout;
        layout->setSpacing(2);
        layout->addWidget(field);
        layout->addWidget(button);
        layout->addStretch();
        return layout;
    };
    panel4Layout->addWidget(Label1);
    panel4Layout->addLayout(row(ComboBox1, Button3));
    panel4Layout->addSpacing(8);
    panel4Layout->addWidget(Label2);
    panel4Layout->addLayout(row(Edit1, Button2));
    panel4Layout->addSpacing(16);
    panel4Layout->addWidget(Button1);
    panel4Layout->addStretch();

    MemoCMD = new QPlainTextEdit(central);
    MemoCMD->setObjectName(QStringLiteral("MemoCMD"));
    MemoCMD->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoCMD->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoCMD->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoCMD->setFixedHeight(115);
    MemoCMD->hide();
    centralLayout->addWidget(MemoCMD);

    ProgressBar1 = new QProgressBar(central);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedHeight(17);
    ProgressBar1->setRange(0, 10);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    centralLayout->addWidget(ProgressBar1);

    // QMainWindow keeps its status bar below everything else, which is all the window needs
    // to keep it lowest when the memo or the progress bar show up.
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    StatusPanel = new QLabel(statusBar());
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setMinimumWidth(50);
    statusBar()->addWidget(StatusPanel, 1);

    resize(734, 491 + menuBar()->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TAppForm::FormCreate(const QString& programFile)
{
    using namespace AppState;
    const QFileInfo program(programFile);
    m_programFolder = program.absolutePath();

    // Files are taken by drag and drop.
    setAcceptDrops(true);

    const VersionRecord version = readVersionRecord(programFile);
    AppCompanyName = version.companyName;
    AppProductName = version.productName;
    AppVersion = formatFileVersion(readFixedFileVersion(programFile));
    AppTitle = AppCompanyName + QStringLiteral(" - ") + AppProductName;
    setWindowTitle(AppTitle);

    SettingsFolder = chooseSettingsFolder(m_programFolder, platform::userConfigPath(),
                                          AppCompanyName, AppProductName);
    TimerParam->setInterval(1);
    SettingsIni = std::make_unique<IniFile>(
        openSettingsFile(SettingsFolder + QStringLiteral("settings.ini")));

    // A non-empty text fires Edit1Change, which is how settings.ini first comes to be; at
    // start-up it is written at once.
    Edit1->setText(SettingsIni->readString(kSettingsSection, QStringLiteral("Destination"),
                                           platform::desktopPath()));
    if (m_destinationSave->isActive())
        guarded([this] { saveDestinationNow(); })();

    const bool remember =
        SettingsIni->readString(kSettingsSection, QStringLiteral("RememberAudioSettings"),
                                QString()) == QLatin1String("ON");
    FFmpegParameters = remember
                           ? SettingsIni->readString(kSettingsSection,
                                                     QStringLiteral("FFmpegParameters"), QString())
                           : QString();
    RememberAudioSettings1->setChecked(remember);

    ScanResults.clear();
}

void TAppForm::setStatusText(const QString& text)
{
    StatusPanel->setText(text);
}

QString TAppForm::statusText() const
{
    return StatusPanel->text();
}

void TAppForm::Edit1Change()
{
    m_destinationSave->start();
}

void TAppForm::saveDestinationNow()
{
    m_destinationSave->stop();
    AppState::SettingsIni->writeString(kSettingsSection, QStringLiteral("Destination"),
                                       Edit1->text());
}

void TAppForm::Exit1Click()
{
    close();
}

void TAppForm::endBySignal(int signalNumber)
{
    m_endSignal = signalNumber;
    close();
}

int TAppForm::exitStatus(int eventLoopCode) const
{
    if (m_endSignal)
        return 128 + m_endSignal;
    if (!m_arguments.isEmpty() && !m_commandLineSucceeded)
        return 1;
    return eventLoopCode;
}

void TAppForm::commandLineStatus(const QString& text)
{
    setStatusText(text);
    // Scripts read how the run went from standard error.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void TAppForm::TimerParamTimer()
{
    TimerParam->stop();
    guarded([this] { RunCommandLine(m_arguments); })();
    // The run is over: from here on errors are the user's to click away again.
    if (!m_arguments.isEmpty())
        MessageBoxes::setErrorSink(nullptr);
}

void TAppForm::RunCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return;
    const CommandLineJob job = parseCommandLine(arguments);
    if (!job.isValid()) {
        UserDialogs::beep();
        commandLineStatus(QStringLiteral("Invalid Command Line Arguments!"));
        return;
    }
    // Relative paths mean the caller's folder: FFmpeg runs in the program's.
    const QString input = QDir::cleanPath(QFileInfo(job.input).absoluteFilePath());
    const QString output = QDir::cleanPath(QFileInfo(job.output).absoluteFilePath());
    commandLineStatus(QStringLiteral("Processing ") + job.input + QStringLiteral("..."));
    Ekle(input);
    if (!QFileInfo(input).isFile()) {
        commandLineStatus(QStringLiteral("File not found!"));
        return;
    }
    // FFmpeg would cut the source short while reading it.
    if (platform::isSameFile(input, output)) {
        commandLineStatus(QStringLiteral("Input and output are the same file!"));
        return;
    }

    const qsizetype slash = job.output.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        throw AppError(QStringLiteral("Unable to create directory"));
    // A folder that cannot be made shows up as FFmpeg failing to write.
    QDir().mkpath(QFileInfo(output).path());

    const QString verdict = FFmpegIleDonustur(input, output);
    if (verdict.contains(QLatin1String("Error"))) {
        commandLineStatus(QStringLiteral("Error"));
        return;
    }
    m_commandLineSucceeded = true;
    QCoreApplication::exit(0);
}

void TAppForm::Ekle(const QString& isim)
{
    m_intake->Ekle(isim);
}

void TAppForm::AddFile1Click()
{
    m_intake->AddFile1Click();
}

void TAppForm::AddFolder1Click()
{
    m_intake->AddFolder1Click();
}

void TAppForm::WMDropFiles(const QStringList& paths)
{
    m_intake->WMDropFiles(paths);
}

void TAppForm::Open1Click()
{
    m_listCommands->Open1Click();
}

void TAppForm::ShowinExplorer1Click()
{
    m_listCommands->ShowinExplorer1Click();
}

void TAppForm::Delete1Click()
{
    m_listCommands->Delete1Click();
}

void TAppForm::DeleteAll1Click()
{
    m_listCommands->DeleteAll1Click();
}

void TAppForm::Properties1Click()
{
    m_listCommands->Properties1Click();
}

void TAppForm::ChangeDirectory1Click()
{
    m_listCommands->ChangeDirectory1Click();
}

void TAppForm::ShowinExplorer2Click()
{
    m_listCommands->ShowinExplorer2Click();
}

void TAppForm::Help2Click()
{
    m_listCommands->Help2Click();
}

void TAppForm::About1Click()
{
    OpenAboutBox(this);
}

void TAppForm::SendFeedback1Click()
{
    OpenFeedback(this);
}

void TAppForm::AudioSettings1Click()
{
    OpenAudioSettings(this);
}

void TAppForm::RememberAudioSettings1Click()
{
    RememberAudioSettingsClick(RememberAudioSettings1);
}

void TAppForm::Button1Click()
{
    m_batch->Button1Click();
}

QString TAppForm::FFmpegIleDonustur(const QString& Infile, const QString& Outfile)
{
    // One conversion at a time: the batch and the command line both come through here.
    Button1->setEnabled(false);
    FFmpegConversion conversion(Infile, Outfile, AppState::FFmpegParameters, m_programFolder);
    m_conversion = &conversion;
    emit fileConversionStarted(Infile);
    const QString verdict = runConversion(conversion);
    m_conversion = nullptr;
    MemoCMD->setPlainText(conversion.log().text());
    Button1->setEnabled(!m_batch->isRunning());
    return verdict;
}

void TAppForm::closeEvent(QCloseEvent* event)
{
    // FFmpeg stops with the window, and what it wrote so far goes with it.
    m_closing = true;
    if (m_conversion)
        m_conversion->stop();
    guarded([this] {
        if (m_destinationSave->isActive())
            saveDestinationNow();
    })();
    QMainWindow::closeEvent(event);
    QApplication::quit();
}

void TAppForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TAppForm::dropEvent(QDropEvent* event)
{
    QStringList paths;
    const auto urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    event->acceptProposedAction();
    guarded([this, &paths] { WMDropFiles(paths); })();
}
