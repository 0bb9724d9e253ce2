/*
 * Builds a fixed-size black tool dialog that shows the product and version, an OK button, an Info
 * button with a menu of web pages, a site link, and a rain animation painted behind its front
 * panel. A timer steps the rain into an image while the box is shown, and paintEvent draws that
 * image. The dialog filters the mouse events of its children, so that pressing and moving on most
 * of them drags the window. Double-clicking the icon slides the front panel off to the right to
 * uncover a hidden picture, and double-clicking that picture puts the panel back.
 */
#include "gui/about/aboutbox.h"

#include "core/weblinks.h"
#include "widgets/messageboxes.h"
#include "widgets/pictures.h"
#include "widgets/shellactions.h"
#include "widgets/windowdrag.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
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
constexpr int kHiddenWidth = 324;
constexpr int kHiddenHeight = 220;
// The rain advances 20 times a second (1000 / 50); the panel moves 5 pixels every 5 ms.
constexpr int kRainMs = 50;
constexpr int kSlideMs = 5;
constexpr int kSlideStep = 5;
// A click from the same button within this many milliseconds of its menu closing is dropped
// instead of reopening the menu.
constexpr quint64 kReopenMs = 100;

const QString kLogo = QStringLiteral(":/about/logo");
const QString kHiddenPicture = QStringLiteral(":/about/cat");

// Buttons of their own colours: the style's light buttons would hide the white captions.
const QString kButtonStyle =
    QStringLiteral("QPushButton, QToolButton { color: white; background-color: #1c1c1c;"
                   " border: 1px solid #6a6a6a; border-radius: 3px; padding: 0 8px; }"
                   "QPushButton:hover, QToolButton:hover { background-color: #2e2e2e; }"
                   "QPushButton:pressed, QToolButton:pressed { background-color: #3c3c3c; }"
                   "QPushButton:focus, QToolButton:focus { border-color: #00ff00; }");

// One clock shared by every AboutBox, held in a function-local static; it is empty until
// setClock() fills it.
AboutBox::Clock& clockSource()
{
    static AboutBox::Clock instance;
    return instance;
}

// Milliseconds from the set clock if there is one, otherwise from QDeadlineTimer's current time,
// as an unsigned value for the subtraction in showMenuBelow.
quint64 now()
{
    if (clockSource())
        return clockSource()();
    return quint64(QDeadlineTimer::current().deadline());
}

// The font arrives as a copy, so the caller's font keeps its size and underline.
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

// The picture drawn at the label's size for the pixel ratio, so that it is never scaled up.
void showPicture(QLabel* label, const QString& picturePath, qreal ratio)
{
    label->setPixmap(Pictures::pixmapAt(picturePath, label->size(), ratio));
}

} // namespace

// An empty programFolder means the application's own folder; openLicense looks for the licence
// from there. The controls and the menu are created before the connections that name them, and
// setUpContents runs last because it sizes and places those controls.
AboutBox::AboutBox(const AppInfo& info, QWidget* parent, const QString& programFolder)
    : QDialog(parent,
              Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_info(info), m_programFolder(programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                            : programFolder)
{
    setObjectName(QStringLiteral("aboutBox"));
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

    rainTimer = new QTimer(this);
    rainTimer->setObjectName(QStringLiteral("rainTimer"));
    rainTimer->setInterval(kRainMs);
    connect(rainTimer, &QTimer::timeout, this, &AboutBox::stepRain);

    slideTimer = new QTimer(this);
    slideTimer->setObjectName(QStringLiteral("slideTimer"));
    slideTimer->setInterval(kSlideMs);
    connect(slideTimer, &QTimer::timeout, this, &AboutBox::slidePanel);

    connect(okButton, &QPushButton::clicked, this, guarded([this] { close(); }));
    connect(infoButton, &QToolButton::clicked, this,
            guarded([this] { showMenuBelow(infoButton, infoMenu); }));
    connect(acknowledgementsAction, &QAction::triggered, this,
            guarded([this] { openAcknowledgements(); }));
    connect(uninstallAction, &QAction::triggered, this, guarded([this] { openUninstallGuide(); }));
    connect(licenseAction, &QAction::triggered, this, guarded([this] { openLicense(); }));

    setUpContents();

    // Centres the box on the primary screen's free area; with no primary screen it stays wherever
    // Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Replaces the clock for every AboutBox, existing or later; an empty Clock brings back the system
// time.
void AboutBox::setClock(Clock clock)
{
    clockSource() = std::move(clock);
}

void AboutBox::createControls()
{
    frontPanel = new QFrame(this);
    frontPanel->setObjectName(QStringLiteral("frontPanel"));
    // x 48 centres the panel in the client: (446 - 350) / 2 = 48, the same value
    // coverHiddenPicture computes.
    frontPanel->setGeometry(48, 42, kPanelWidth, kPanelHeight);
    frontPanel->setAutoFillBackground(true);

    logoImage = new QLabel(frontPanel);
    logoImage->setObjectName(QStringLiteral("logoImage"));
    logoImage->setGeometry(3, 6, 344, 105);

    iconFrame = new QFrame(frontPanel);
    iconFrame->setObjectName(QStringLiteral("iconFrame"));
    // One pixel larger on every side than the 32 by 32 icon placed at 10,123, so the box line
    // outlines the icon.
    iconFrame->setGeometry(9, 122, 34, 34);
    iconFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
    setTextColor(iconFrame, QColor(0x6a, 0x6a, 0x6a));

    iconImage = new QLabel(frontPanel);
    iconImage->setObjectName(QStringLiteral("iconImage"));
    iconImage->setGeometry(10, 123, 32, 32);
    iconImage->setAlignment(Qt::AlignCenter);

    productLabel = new QLabel(frontPanel);
    productLabel->setObjectName(QStringLiteral("productLabel"));
    productLabel->setGeometry(49, 122, 290, 40);
    productLabel->setWordWrap(true);
    productLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    productLabel->setFont(pixelFont(this->font(), 16));

    okButton = new QPushButton(frontPanel);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(49, 226, 122, 33);
    okButton->setFont(pixelFont(this->font(), 16));
    okButton->setStyleSheet(kButtonStyle);
    okButton->setDefault(true);

    infoButton = new QToolButton(frontPanel);
    infoButton->setObjectName(QStringLiteral("infoButton"));
    infoButton->setGeometry(177, 226, 122, 33);
    infoButton->setFont(pixelFont(this->font(), 16));
    infoButton->setStyleSheet(kButtonStyle);
    infoButton->setIcon(Pictures::iconAt(QStringLiteral(":/about/arrow")));
    infoButton->setIconSize(QSize(16, 16));
    infoButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Right to left puts the arrow after the caption.
    infoButton->setLayoutDirection(Qt::RightToLeft);
    infoButton->setFocusPolicy(Qt::StrongFocus);

    linkLabel = new QLabel(frontPanel);
    linkLabel->setObjectName(QStringLiteral("linkLabel"));
    linkLabel->setFont(pixelFont(this->font(), 12, true));
    setTextColor(linkLabel, QColor(0x00, 0xff, 0x00));
    linkLabel->setCursor(Qt::PointingHandCursor);

    hiddenPanel = new QFrame(this);
    hiddenPanel->setObjectName(QStringLiteral("hiddenPanel"));
    hiddenPanel->setFrameStyle(QFrame::NoFrame);
    hiddenPanel->setAutoFillBackground(true);
    hiddenPanel->resize(kHiddenWidth, kHiddenHeight);
    hiddenPanel->hide();
    // Under the panel, so that it shows only where the panel has slid away.
    hiddenPanel->lower();

    hiddenImage = new QLabel(hiddenPanel);
    hiddenImage->setObjectName(QStringLiteral("hiddenImage"));
    hiddenImage->setGeometry(2, 3, kHiddenWidth - 4, kHiddenHeight - 6);

    // Every widget a press can land on is watched, so that eventFilter can turn any of them into a
    // handle for dragging the window.
    for (QObject* watched :
         std::initializer_list<QObject*>{this, frontPanel, iconImage, logoImage, productLabel,
                                         hiddenImage, okButton, infoButton, linkLabel}) {
        watched->installEventFilter(this);
    }
}

void AboutBox::createMenu()
{
    infoMenu = new QMenu(this);
    infoMenu->setObjectName(QStringLiteral("infoMenu"));
    const auto item = [this](const char* objectName, const QString& caption) {
        QAction* action = infoMenu->addAction(caption);
        action->setObjectName(QLatin1String(objectName));
        return action;
    };
    acknowledgementsAction = item("acknowledgementsAction", QStringLiteral("Acknowledgements..."));
    uninstallAction = item("uninstallAction", QStringLiteral("How to uninstall..."));
    licenseAction = item("licenseAction", QStringLiteral("License..."));
}

void AboutBox::setUpContents()
{
    m_rain.word = QStringLiteral("orv");
    m_rain.font = font();
    // The rain's grid covers the whole window, frame and all. Before the window is first shown
    // its frame is not known and this is the client size: the grid is then a few cells
    // smaller, which still fills everything the rain paints on.
    const QSize outer = frameGeometry().size();
    // The image itself is client-sized, because paintEvent draws it at the client's top-left
    // corner.
    m_rainImage = QImage(size(), QImage::Format_RGB32);
    m_rain.start(m_rainImage, outer.width(), outer.height());

    setWindowTitle(QStringLiteral("About ") + m_info.product);

    // The application's window icon when one is set, otherwise a fallback drawn for the dialog's
    // palette.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = Pictures::icon(QStringLiteral("sign-info-icon"), palette());
    iconImage->setPixmap(icon.pixmap(iconImage->size(), devicePixelRatioF()));

    productLabel->setText(m_info.product + QLatin1Char(' ') + m_info.version);
    okButton->setText(QStringLiteral("OK"));
    infoButton->setText(QStringLiteral("Info"));

    linkLabel->setText(kMakerHost);
    linkLabel->setToolTip(kMakerHost);
    linkLabel->adjustSize();
    // Centred across the panel, with its bottom edge 8 pixels above the panel's.
    linkLabel->move((kPanelWidth - linkLabel->width()) / 2, kPanelHeight - linkLabel->height() - 8);

    loadPictures();

    // Centred in the client: (446 - 324) / 2 = 61 and (374 - 220) / 2 = 77.
    hiddenPanel->move((width() - hiddenPanel->width()) / 2, (height() - hiddenPanel->height()) / 2);
}

void AboutBox::loadPictures()
{
    const qreal ratio = devicePixelRatioF();
    showPicture(logoImage, kLogo, ratio);
    showPicture(hiddenImage, kHiddenPicture, ratio);
}

void AboutBox::stepRain()
{
    m_rain.step(m_rainImage);
    update();
}

void AboutBox::slidePanel()
{
    // From x 48 the panel passes the width of 446 after 80 steps, at x 448 (48 + 80 × 5), and the
    // timer stops there.
    frontPanel->move(frontPanel->x() + kSlideStep, frontPanel->y());
    if (width() < frontPanel->x())
        slideTimer->stop();
}

void AboutBox::revealHiddenPicture()
{
    // A double-click while the panel is sliding changes nothing.
    if (slideTimer->isActive())
        return;
    hiddenPanel->show();
    slideTimer->start();
}

void AboutBox::coverHiddenPicture()
{
    if (slideTimer->isActive())
        return;
    hiddenPanel->hide();
    // The panel goes straight back to its centred x, without a slide.
    frontPanel->move((width() - frontPanel->width()) / 2, frontPanel->y());
}

void AboutBox::showMenuBelow(QWidget* button, QMenu* menu)
{
    // Unsigned, so that a clock that went back counts as long ago.
    if (button == m_lastMenuButton && menu == m_lastMenu && now() - m_lastMenuClosed < kReopenMs) {
        m_lastMenuButton = nullptr;
        m_lastMenu = nullptr;
        return;
    }
    // exec() runs a nested event loop in which the box may be deleted; the QPointer is null
    // afterwards in that case, and then no member is touched.
    QPointer<AboutBox> alive(this);
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    if (!alive)
        return;
    m_lastMenuClosed = now();
    m_lastMenuButton = button;
    m_lastMenu = menu;
}

void AboutBox::openMakerSite()
{
    ShellActions::openUrl(QUrl(makerSiteUrl(QStringLiteral("/"))));
}

void AboutBox::openAcknowledgements()
{
    ShellActions::openUrl(
        QUrl(makerSiteUrl(QStringLiteral("/blog/credits-and-acknowledgements/"))));
}

void AboutBox::openUninstallGuide()
{
    ShellActions::openUrl(
        QUrl(makerSiteUrl(QStringLiteral("/blog/how-to-uninstall-orvante-software/"))));
}

void AboutBox::openLicense()
{
    // Beside the program in a build; installed, the program is in <prefix>/bin and the
    // licence in <prefix>/share/doc/tonewright.
    const QStringList candidates = {
        m_programFolder + QStringLiteral("/license.txt"),
        QDir::cleanPath(m_programFolder + QStringLiteral("/../share/doc/tonewright/license.txt"))};
    // The first candidate that exists and is not a folder wins; cleanPath turns ".../bin/../share"
    // into ".../share".
    for (const QString& path : candidates) {
        // Through links, as the viewer would open it; a folder of that name is no licence.
        const QFileInfo file(path);
        if (file.exists() && !file.isDir()) {
            ShellActions::open(path);
            return;
        }
    }
    MessageBoxes::show(this, MessageBoxes::Icon::Error, QStringLiteral("License"),
                       QStringLiteral("File not found!"));
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event)
{
    // Non-mouse events go on to QDialog untouched. Returning true below consumes the event, so the
    // watched widget never sees it.
    if (!isMouseEvent(event))
        return QDialog::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);

    // The link never drags: a click on it opens the site.
    if (watched == linkLabel) {
        if (m_linkClick.clicked(linkLabel, event))
            guarded([this] { openMakerSite(); })();
        return true;
    }
    // For the two buttons, only presses of other mouse buttons are swallowed; everything else
    // reaches them, and none of it starts a drag.
    if (watched == okButton || watched == infoButton) {
        // The buttons take the left button themselves; the others would pass on to the panel.
        return isMousePress(event) && mouse->button() != Qt::LeftButton;
    }

    // Every other watched object: a press or double-click starts a drag, a move follows it, and
    // any other mouse event, such as a release, ends it.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_drag.press(mouse);
        break;
    case QEvent::MouseButtonDblClick:
        m_drag.press(mouse);
        if (mouse->button() == Qt::LeftButton) {
            // Only a left double-click on the icon reveals, and only one on the hidden picture
            // covers it again.
            if (watched == iconImage)
                revealHiddenPicture();
            else if (watched == hiddenImage)
                coverHiddenPicture();
        }
        break;
    case QEvent::MouseMove:
        m_drag.follow(this, mouse);
        break;
    default:
        m_drag.release();
        break;
    }
    return true;
}

void AboutBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Black first, then the rain image; the panels fill their own backgrounds over it, so the rain
    // shows only around them.
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, m_rainImage);
}

void AboutBox::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A new canvas and new drops; the grid keeps the size the rain started with.
    m_rainImage = QImage(size(), QImage::Format_RGB32);
    m_rain.resetCanvas(m_rainImage);
}

void AboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The screen, and with it the pixel ratio, is known for certain only now, and the native
    // window that reports moves to another screen exists.
    loadPictures();
    QWindow* window = windowHandle();
    // Connected once per native window, so that showing the box again does not stack up
    // connections.
    if (window && window != m_screenWatched) {
        connect(window, &QWindow::screenChanged, this, [this] { loadPictures(); });
        m_screenWatched = window;
    }
    // The rain runs only while the box is shown; hideEvent stops it again.
    rainTimer->start();
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
bool AboutBox::event(QEvent* event)
{
    // The base class handles the event first; the pictures are reloaded after it.
    const bool handled = QDialog::event(event);
    // The ratio can change on the same screen too, when the user rescales it.
    if (event->type() == QEvent::DevicePixelRatioChange)
        loadPictures();
    return handled;
}
#endif

void AboutBox::hideEvent(QHideEvent* event)
{
    rainTimer->stop();
    QDialog::hideEvent(event);
}

void openAboutBox(QWidget* parent, const AppInfo& info)
{
    auto* box = new AboutBox(info, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // exec() deletes it on its way out.
    box->exec();
}
