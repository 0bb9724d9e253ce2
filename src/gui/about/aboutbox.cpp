#include "gui/about/aboutbox.h"

#include "core/appstate.h"
#include "core/weblinks.h"
#include "widgets/messageboxes.h"
#include "widgets/shellactions.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <initializer_list>

namespace {

constexpr int kClientWidth = 446;
constexpr int kClientHeight = 374;
constexpr int kPanelWidth = 350;
constexpr int kPanelHeight = 291;
constexpr int kEggWidth = 324;
constexpr int kEggHeight = 220;
constexpr int kRainMs = 50;
constexpr int kEggMs = 5;
constexpr int kEggStep = 5;
constexpr quint64 kReopenMs = 100;

const QString kLogo = QStringLiteral(":/about/logo.svg");
const QString kEgg = QStringLiteral(":/about/cat.svg");

// Buttons of their own colours: the style's light buttons would hide the white captions.
const QString kButtonStyle =
    QStringLiteral("QPushButton, QToolButton { color: white; background-color: #1c1c1c;"
                   " border: 1px solid #6a6a6a; border-radius: 3px; padding: 0 8px; }"
                   "QPushButton:hover, QToolButton:hover { background-color: #2e2e2e; }"
                   "QPushButton:pressed, QToolButton:pressed { background-color: #3c3c3c; }"
                   "QPushButton:focus, QToolButton:focus { border-color: #00ff00; }");

TAboutBox::Clock& clockSource()
{
    static TAboutBox::Clock instance;
    return instance;
}

quint64 now()
{
    if (clockSource())
        return clockSource()();
    return quint64(QDeadlineTimer::current().deadline());
}

QFont pixelFont(QFont font, int pixels, bool underline = false)
{
    font.setPixelSize(pixels);
    font.setUnderline(underline);
    return font;
}

void setTextColor(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

// The SVG drawn at the label's size times the pixel ratio, so that it is never scaled up.
void showPicture(QLabel* label, const QString& file, qreal ratio)
{
    QImage image(label->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(ratio);
    label->setPixmap(QPixmap::fromImage(image));
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent, const QString& programFolder)
    : QDialog(parent,
              Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_programFolder(programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                              : programFolder)
{
    setObjectName(QStringLiteral("AboutBox"));
    QFont font = this->font();
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    setFont(font);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    setFixedSize(kClientWidth, kClientHeight);

    createControls();
    createMenu();

    tmTimer = new QTimer(this);
    tmTimer->setObjectName(QStringLiteral("tmTimer"));
    tmTimer->setInterval(kRainMs);
    connect(tmTimer, &QTimer::timeout, this, &TAboutBox::tmTimerTimer);

    TimerEgg = new QTimer(this);
    TimerEgg->setObjectName(QStringLiteral("TimerEgg"));
    TimerEgg->setInterval(kEggMs);
    connect(TimerEgg, &QTimer::timeout, this, &TAboutBox::TimerEggTimer);

    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QToolButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(Credits1, &QAction::triggered, this, guarded([this] { Credits1Click(); }));
    connect(Howtouninstall1, &QAction::triggered, this,
            guarded([this] { Howtouninstall1Click(); }));
    connect(LicensePrivacyPolicy1, &QAction::triggered, this,
            guarded([this] { LicensePrivacyPolicy1Click(); }));

    FormCreate();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TAboutBox::setClock(Clock clock)
{
    clockSource() = std::move(clock);
}

void TAboutBox::createControls()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(48, 42, kPanelWidth, kPanelHeight);
    Panel1->setAutoFillBackground(true);

    Image2 = new QLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(3, 6, 344, 105);

    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(9, 122, 34, 34);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Plain);
    setTextColor(Bevel1, QColor(0x6a, 0x6a, 0x6a));

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(10, 123, 32, 32);
    Image1->setAlignment(Qt::AlignCenter);

    Label2 = new QLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(49, 122, 290, 40);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setFont(pixelFont(this->font(), 16));

    BitBtn1 = new QPushButton(Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(49, 226, 122, 33);
    BitBtn1->setFont(pixelFont(this->font(), 16));
    BitBtn1->setStyleSheet(kButtonStyle);
    BitBtn1->setDefault(true);

    BitBtn2 = new QToolButton(Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(177, 226, 122, 33);
    BitBtn2->setFont(pixelFont(this->font(), 16));
    BitBtn2->setStyleSheet(kButtonStyle);
    BitBtn2->setIcon(QIcon(QStringLiteral(":/about/arrow.svg")));
    BitBtn2->setIconSize(QSize(16, 16));
    BitBtn2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Right to left puts the arrow after the caption.
    BitBtn2->setLayoutDirection(Qt::RightToLeft);
    BitBtn2->setFocusPolicy(Qt::StrongFocus);

    Label5 = new QLabel(Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setFont(pixelFont(this->font(), 12, true));
    setTextColor(Label5, QColor(0x00, 0xff, 0x00));
    Label5->setCursor(Qt::PointingHandCursor);

    PanelEgg = new QFrame(this);
    PanelEgg->setObjectName(QStringLiteral("PanelEgg"));
    PanelEgg->setFrameStyle(QFrame::NoFrame);
    PanelEgg->setAutoFillBackground(true);
    PanelEgg->resize(kEggWidth, kEggHeight);
    PanelEgg->hide();
    // Under the panel, so that it shows only where the panel has slid away.
    PanelEgg->lower();

    ImageEgg = new QLabel(PanelEgg);
    ImageEgg->setObjectName(QStringLiteral("ImageEgg"));
    ImageEgg->setGeometry(2, 3, kEggWidth - 4, kEggHeight - 6);

    for (QObject* watched : std::initializer_list<QObject*>{this, Panel1, Image1, Image2, Label2,
                                                            ImageEgg, BitBtn1, BitBtn2, Label5}) {
        watched->installEventFilter(this);
    }
}

void TAboutBox::createMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [this](const char* objectName, const QString& caption) {
        QAction* action = PopupMenu1->addAction(caption);
        action->setObjectName(QLatin1String(objectName));
        return action;
    };
    Credits1 = item("Credits1", QStringLiteral("Acknowledgements..."));
    Howtouninstall1 = item("Howtouninstall1", QStringLiteral("How to uninstall..."));
    LicensePrivacyPolicy1 = item("LicensePrivacyPolicy1", QStringLiteral("License..."));
}

void TAboutBox::FormCreate()
{
    m_rain.RainWord = QStringLiteral("orv");
    m_rain.Font = font();
    // The rain's grid covers the whole window, frame and all. Before the window is first shown
    // its frame is not known and this is the client size: the grid is then a few cells
    // smaller, which still fills everything the rain paints on.
    const QSize outer = frameGeometry().size();
    m_rainImage = QImage(size(), QImage::Format_RGB32);
    m_rain.StartRain(m_rainImage, outer.width(), outer.height());

    setWindowTitle(QStringLiteral("About ") + AppState::AppProductName);

    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon(QStringLiteral(":/icons/sign-info-icon.svg"));
    Image1->setPixmap(icon.pixmap(Image1->size(), devicePixelRatioF()));

    Label2->setText(AppState::AppProductName + QLatin1Char(' ') + AppState::AppVersion);
    BitBtn1->setText(QStringLiteral("OK"));
    BitBtn2->setText(QStringLiteral("Info"));

    Label5->setText(kMakerHost);
    Label5->setToolTip(kMakerHost);
    Label5->adjustSize();
    Label5->move((kPanelWidth - Label5->width()) / 2, kPanelHeight - Label5->height() - 8);

    HighDPIImageYukle();

    PanelEgg->move((width() - PanelEgg->width()) / 2, (height() - PanelEgg->height()) / 2);
}

void TAboutBox::HighDPIImageYukle()
{
    const qreal ratio = devicePixelRatioF();
    showPicture(Image2, kLogo, ratio);
    showPicture(ImageEgg, kEgg, ratio);
}

void TAboutBox::tmTimerTimer()
{
    m_rain.StepRain(m_rainImage);
    update();
}

void TAboutBox::TimerEggTimer()
{
    Panel1->move(Panel1->x() + kEggStep, Panel1->y());
    if (width() < Panel1->x())
        TimerEgg->stop();
}

void TAboutBox::Image1DblClick()
{
    if (TimerEgg->isActive())
        return;
    PanelEgg->show();
    TimerEgg->start();
}

void TAboutBox::ImageEggDblClick()
{
    if (TimerEgg->isActive())
        return;
    PanelEgg->hide();
    Panel1->move((width() - Panel1->width()) / 2, Panel1->y());
}

void TAboutBox::FormMouseDown(QMouseEvent* event)
{
    press(event);
}

void TAboutBox::FormMouseMove(QMouseEvent* event)
{
    follow(this, event);
}

void TAboutBox::FormMouseUp(QMouseEvent*)
{
    release();
}

void TAboutBox::BitBtn1Click()
{
    close();
}

void TAboutBox::BitBtn2Click()
{
    PopupBelowButton(BitBtn2, PopupMenu1);
}

void TAboutBox::PopupBelowButton(QWidget* button, QMenu* menu)
{
    // Unsigned, so that a clock that went back counts as long ago.
    if (button == m_lastPopupButton && menu == m_lastPopupMenu &&
        now() - m_lastPopupClosed < kReopenMs) {
        m_lastPopupButton = nullptr;
        m_lastPopupMenu = nullptr;
        return;
    }
    QPointer<TAboutBox> alive(this);
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    if (!alive)
        return;
    m_lastPopupClosed = now();
    m_lastPopupButton = button;
    m_lastPopupMenu = menu;
}

void TAboutBox::Label5Click()
{
    ShellActions::openUrl(QUrl(QStringLiteral("http://") + kMakerHost + QLatin1Char('/')));
}

void TAboutBox::Credits1Click()
{
    ShellActions::openUrl(QUrl(QStringLiteral("https://") + kMakerHost +
                               QStringLiteral("/blog/credits-and-acknowledgements/")));
}

void TAboutBox::Howtouninstall1Click()
{
    ShellActions::openUrl(QUrl(QStringLiteral("http://") + kMakerHost +
                               QStringLiteral("/blog/how-to-uninstall-orvante-software/")));
}

void TAboutBox::LicensePrivacyPolicy1Click()
{
    const QString path = m_programFolder + QStringLiteral("/license.txt");
    // Through links, as the viewer would open it; a folder of that name is no licence.
    const QFileInfo file(path);
    if (file.exists() && !file.isDir())
        ShellActions::open(path);
    else
        MessageBoxes::show(this, MessageBoxes::Icon::Error, QStringLiteral("License"),
                           QStringLiteral("File not found!"));
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsMouseEvent(event))
        return QDialog::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);

    // The link never drags: a click on it opens the site.
    if (watched == Label5) {
        if (m_linkClick.clicked(Label5, event))
            guarded([this] { Label5Click(); })();
        return true;
    }
    if (watched == BitBtn1 || watched == BitBtn2) {
        // The buttons take the left button themselves; the others would pass on to Panel1.
        return IsMousePress(event) && mouse->button() != Qt::LeftButton;
    }

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        FormMouseDown(mouse);
        break;
    case QEvent::MouseButtonDblClick:
        FormMouseDown(mouse);
        if (mouse->button() == Qt::LeftButton) {
            if (watched == Image1)
                Image1DblClick();
            else if (watched == ImageEgg)
                ImageEggDblClick();
        }
        break;
    case QEvent::MouseMove:
        FormMouseMove(mouse);
        break;
    default:
        FormMouseUp(mouse);
        break;
    }
    return true;
}

void TAboutBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, m_rainImage);
}

void TAboutBox::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A new canvas and new drops; the grid keeps the size the rain started with.
    m_rainImage = QImage(size(), QImage::Format_RGB32);
    m_rain.InitRain(m_rainImage);
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The screen, and with it the pixel ratio, is known for certain only now, and the native
    // window that reports moves to another screen exists.
    HighDPIImageYukle();
    QWindow* window = windowHandle();
    if (window && window != m_screenWatched) {
        connect(window, &QWindow::screenChanged, this, [this] { HighDPIImageYukle(); });
        m_screenWatched = window;
    }
    tmTimer->start();
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
bool TAboutBox::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // The ratio can change on the same screen too, when the user rescales it.
    if (event->type() == QEvent::DevicePixelRatioChange)
        HighDPIImageYukle();
    return handled;
}
#endif

void TAboutBox::hideEvent(QHideEvent* event)
{
    tmTimer->stop();
    QDialog::hideEvent(event);
}

void OpenAboutBox(QWidget* parent)
{
    auto* box = new TAboutBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // exec() deletes it on its way out.
    box->exec();
}
