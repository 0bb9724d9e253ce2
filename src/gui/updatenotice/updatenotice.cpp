/*
 * Shows a small frameless, always-on-top notice in the top right corner of the primary screen,
 * saying that a newer version can be downloaded. The constructor builds fixed-size controls,
 * places the notice and starts three timers. A one-millisecond single shot opens it by growing it
 * from a 2x2 square at its centre, a one-second countdown shrinks and closes it after eleven
 * ticks, and a 100 ms poll colours the link while the cursor is over it. One event filter on every
 * child handles the mouse: a click on the link opens the download address, the close button
 * closes, and presses elsewhere drag the notice. closeEvent stops all timers and the animation and
 * restores the full size before emitting closed.
 */
#include "gui/updatenotice/updatenotice.h"

#include "widgets/pictures.h"
#include "widgets/shellactions.h"
#include "widgets/windowdrag.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <initializer_list>

namespace {

// The child geometries in createControls are laid out for this fixed 320x68 pixel size.
constexpr int kClientWidth = 320;
constexpr int kClientHeight = 68;
constexpr int kScreenMargin = 5;
constexpr int kAnimationMs = 100;
// Ticks of the 1000 ms countdownTimer before the notice shrinks away, about eleven seconds after
// it starts.
constexpr int kCountdownSeconds = 11;

// Takes the font by value and returns the changed copy; sizes in pixels match the fixed pixel
// geometry of the labels.
QFont pixelFont(QFont font, int pixels, bool bold, bool underline)
{
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

} // namespace

UpdateNotice::UpdateNotice(const QString& productName, const QString& latestVersion,
                           const QString& downloadUrl, const QString& homePageUrl,
                           QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_mainWindow(mainWindow), m_productName(productName), m_latestVersion(latestVersion),
      m_downloadUrl(downloadUrl), m_homePageUrl(homePageUrl), m_secondsLeft(kCountdownSeconds)
{
    setObjectName(QStringLiteral("updateNotice"));
    createControls();
    setUpContents();

    openTimer = new QTimer(this);
    openTimer->setObjectName(QStringLiteral("openTimer"));
    // The notice opens from the event loop once the timer fires, not inside the constructor.
    openTimer->setInterval(1);
    openTimer->setSingleShot(true);
    connect(openTimer, &QTimer::timeout, this, &UpdateNotice::openNotice);

    countdownTimer = new QTimer(this);
    countdownTimer->setObjectName(QStringLiteral("countdownTimer"));
    countdownTimer->setInterval(1000);
    connect(countdownTimer, &QTimer::timeout, this, &UpdateNotice::countDown);

    hoverTimer = new QTimer(this);
    hoverTimer->setObjectName(QStringLiteral("hoverTimer"));
    hoverTimer->setInterval(100);
    connect(hoverTimer, &QTimer::timeout, this, &UpdateNotice::updateLinkColor);

    openTimer->start();
    countdownTimer->start();
    hoverTimer->start();
}

QUrl UpdateNotice::linkAddress(const QString& downloadUrl, const QString& homePageUrl)
{
    const QUrl home(homePageUrl);
    if (downloadUrl.isEmpty())
        return home;
    const QUrl url(downloadUrl, QUrl::StrictMode);
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return home;
    }
    return url;
}

void UpdateNotice::createControls()
{
    // The background is painted with the palette's Button colour in place of Window.
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setFont(pixelFont(font(), 11, false, false));
    resize(kClientWidth, kClientHeight);

    outerPanel = new QFrame(this);
    outerPanel->setObjectName(QStringLiteral("outerPanel"));
    outerPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outerPanel->setGeometry(0, 0, kClientWidth, kClientHeight);

    iconImage = new QLabel(outerPanel);
    iconImage->setObjectName(QStringLiteral("iconImage"));
    iconImage->setGeometry(4, 4, 60, 60);
    // The application's window icon when it has one, otherwise the program's info picture, scaled
    // to the 60x60 label.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = Pictures::icon(QStringLiteral("sign-info-icon"), palette());
    iconImage->setPixmap(icon.pixmap(60, 60));
    iconImage->setAlignment(Qt::AlignCenter);

    // The text panel sits right of the 60 px icon: x 66 with width 230 ends at 296, and the 22 px
    // button strip fills 296 to 318 of the 320.
    textPanel = new QFrame(outerPanel);
    textPanel->setObjectName(QStringLiteral("textPanel"));
    textPanel->setGeometry(66, 1, 230, 66);

    titleLabel = new QLabel(textPanel);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setGeometry(3, 3, 230 - 6, 16);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setFont(pixelFont(font(), 13, true, false));

    linkLabel = new QLabel(textPanel);
    linkLabel->setObjectName(QStringLiteral("linkLabel"));
    // Height 66 - 22 - 3 = 41: from below the title to 3 px above the panel's bottom.
    linkLabel->setGeometry(3, 22, 230 - 6, 66 - 22 - 3);
    linkLabel->setAlignment(Qt::AlignCenter);
    linkLabel->setWordWrap(true);
    linkLabel->setFont(pixelFont(font(), 13, false, true));
    linkLabel->setCursor(Qt::PointingHandCursor);

    buttonPanel = new QFrame(outerPanel);
    buttonPanel->setObjectName(QStringLiteral("buttonPanel"));
    buttonPanel->setGeometry(66 + 230, 1, 22, 66);

    closeButton = new QToolButton(buttonPanel);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setGeometry(0, 0, 22, 22);
    closeButton->setIcon(Pictures::icon(QStringLiteral("close"), palette()));
    closeButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    closeButton->setAutoRaise(true);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setCursor(Qt::PointingHandCursor);
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);

    // Every widget the mouse can reach, the notice included, goes through eventFilter, so clicks,
    // drags and link presses are decided in one place.
    for (QObject* watched :
         std::initializer_list<QObject*>{this, outerPanel, iconImage, titleLabel, textPanel,
                                         linkLabel, buttonPanel, closeButton}) {
        watched->installEventFilter(this);
    }
}

void UpdateNotice::setUpContents()
{
    // The screen's full area, not the work area: the corner itself, above any panel.
    QRect screen(0, 0, 1024, 768);
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->geometry();
    move(screen.x() + screen.width() - kClientWidth - kScreenMargin, screen.y() + kScreenMargin);
    // m_fullGeometry is the full-size rectangle: what the opening animation grows into and the
    // closing one shrinks from.
    m_fullGeometry = QRect(pos(), QSize(kClientWidth, kClientHeight));

    titleLabel->setText(QStringLiteral("UPDATE AVAILABLE"));
    linkLabel->setText(QStringLiteral("Click to download ") + m_productName + QLatin1Char(' ') +
                       m_latestVersion);
}

QRect UpdateNotice::centreRect() const
{
    // A 2x2 rectangle centred on the full geometry, the point the notice grows from and shrinks
    // into.
    QRect small(0, 0, 2, 2);
    small.moveCenter(m_fullGeometry.center());
    return small;
}

void UpdateNotice::animateTo(const QRect& from, const QRect& to, void (UpdateNotice::*done)())
{
    // Only one animation runs at a time; an animation started with DeleteWhenStopped is deleted
    // when stopped, and m_animation then takes the new one.
    if (m_animation)
        m_animation->stop();
    m_animation = new QPropertyAnimation(this, "geometry", this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    connect(m_animation, &QPropertyAnimation::finished, this, done);
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void UpdateNotice::openNotice()
{
    openTimer->stop();
    // The position is read again so that the notice grows into wherever it now is.
    m_fullGeometry = QRect(pos(), QSize(kClientWidth, kClientHeight));
    setGeometry(centreRect());
    show();
    // The notice must not take the keyboard from the user's work.
    if (m_mainWindow)
        m_mainWindow->activateWindow();
    animateTo(centreRect(), m_fullGeometry, &UpdateNotice::grown);
}

void UpdateNotice::grown()
{
    emit opened();
}

void UpdateNotice::countDown()
{
    // The count starts at 11, and the shrink starts on the tick that reaches 0.
    --m_secondsLeft;
    if (m_secondsLeft > 0)
        return;
    countdownTimer->stop();
    // Taken from the current geometry, so a notice dragged elsewhere shrinks where it now is.
    m_fullGeometry = geometry();
    animateTo(m_fullGeometry, centreRect(), &UpdateNotice::shrunk);
}

void UpdateNotice::shrunk()
{
    close();
}

void UpdateNotice::updateLinkColor()
{
    // The cursor is polled rather than tracked through enter and leave events; the link takes the
    // Highlight colour while the cursor is over it and the ordinary text colour otherwise.
    const bool hovered = linkLabel->rect().contains(linkLabel->mapFromGlobal(QCursor::pos()));
    QPalette link = linkLabel->palette();
    link.setColor(QPalette::WindowText,
                  palette().color(hovered ? QPalette::Highlight : QPalette::WindowText));
    linkLabel->setPalette(link);
}

void UpdateNotice::openLink()
{
    // Opens the address linkAddress settles on, then closes the notice.
    ShellActions::openUrl(linkAddress(m_downloadUrl, m_homePageUrl));
    close();
}

bool UpdateNotice::eventFilter(QObject* watched, QEvent* event)
{
    // Anything but mouse input goes on to the default filtering.
    if (!isMouseEvent(event))
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);

    // The link and its panel never drag: their presses must not reach the panel below them.
    if (watched == linkLabel) {
        // Every mouse event on the link is consumed; the link opens only when m_linkClick reports
        // a click.
        if (m_linkClick.clicked(linkLabel, event))
            openLink();
        return true;
    }
    // Mouse events on the text panel are swallowed, so they neither drag nor reach outerPanel.
    if (watched == textPanel)
        return true;
    if (watched == closeButton) {
        // The button takes the left button itself; the others would pass on to its strip.
        return isMousePress(event) && mouse->button() != Qt::LeftButton;
    }

    // Anywhere else a press or double click starts a drag, and a move follows it. The move also
    // keeps m_fullGeometry at the new position so the countdown's shrink starts there. Any other
    // mouse event, such as a release, ends the drag.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_drag.press(mouse);
        break;
    case QEvent::MouseMove:
        m_drag.follow(this, mouse);
        m_fullGeometry.moveTopLeft(pos());
        break;
    default:
        m_drag.release();
        break;
    }
    return true;
}

void UpdateNotice::closeEvent(QCloseEvent* event)
{
    openTimer->stop();
    countdownTimer->stop();
    hoverTimer->stop();
    if (m_animation)
        m_animation->stop();
    m_drag.release();
    hide();
    // The widget gets back its full rectangle at its last position even when closing cut an
    // animation short.
    m_fullGeometry.setSize(QSize(kClientWidth, kClientHeight));
    setGeometry(m_fullGeometry);
    event->accept();
    // Each way of closing comes through here: the close button, the link and the end of the
    // countdown.
    emit closed();
}
