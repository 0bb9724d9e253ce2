#include "gui/updatenotice/updatenotice.h"

#include "widgets/mousetracking.h"
#include "widgets/shellactions.h"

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

constexpr int kClientWidth = 320;
constexpr int kClientHeight = 68;
constexpr int kScreenMargin = 5;
constexpr int kAnimationMs = 100;
constexpr int kCountdownSeconds = 11;

QFont pixelFont(QFont font, int pixels, bool bold, bool underline)
{
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

} // namespace

TNewVer::TNewVer(const QString& productName, const QString& latestVersion,
                 const QString& downloadUrl, const QString& homePageUrl, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_mainWindow(mainWindow), m_productName(productName), m_latestVersion(latestVersion),
      m_downloadUrl(downloadUrl), m_homePageUrl(homePageUrl)
{
    setObjectName(QStringLiteral("TNewVer"));
    createControls();
    FormCreate();

    TimerStart = new QTimer(this);
    TimerStart->setObjectName(QStringLiteral("TimerStart"));
    TimerStart->setInterval(1);
    TimerStart->setSingleShot(true);
    connect(TimerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);

    TimerClose = new QTimer(this);
    TimerClose->setObjectName(QStringLiteral("TimerClose"));
    TimerClose->setInterval(1000);
    connect(TimerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);

    TimerLink = new QTimer(this);
    TimerLink->setObjectName(QStringLiteral("TimerLink"));
    TimerLink->setInterval(100);
    connect(TimerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);

    TimerStart->start();
    TimerClose->start();
    TimerLink->start();
}

QUrl TNewVer::LinkAddress(const QString& downloadUrl, const QString& homePageUrl)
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

void TNewVer::createControls()
{
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setFont(pixelFont(font(), 11, false, false));
    resize(kClientWidth, kClientHeight);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(0, 0, kClientWidth, kClientHeight);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(4, 4, 60, 60);
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon(QStringLiteral(":/icons/sign-info-icon.svg"));
    Image1->setPixmap(icon.pixmap(60, 60));
    Image1->setAlignment(Qt::AlignCenter);

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(66, 1, 230, 66);

    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(3, 3, 230 - 6, 16);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(pixelFont(font(), 13, true, false));

    Label2 = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(3, 22, 230 - 6, 66 - 22 - 3);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    Label2->setFont(pixelFont(font(), 13, false, true));
    Label2->setCursor(Qt::PointingHandCursor);

    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(66 + 230, 1, 22, 66);

    Button1 = new QToolButton(Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(0, 0, 22, 22);
    Button1->setIcon(QIcon(QStringLiteral(":/icons/close.svg")));
    Button1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Button1->setAutoRaise(true);
    Button1->setFocusPolicy(Qt::NoFocus);
    Button1->setCursor(Qt::PointingHandCursor);
    connect(Button1, &QToolButton::clicked, this, &TNewVer::Button1Click);

    for (QObject* watched : std::initializer_list<QObject*>{this, Panel1, Image1, Label1, Panel2,
                                                            Label2, Panel3, Button1}) {
        watched->installEventFilter(this);
    }
}

void TNewVer::FormCreate()
{
    // The screen's full area, not the work area: the corner itself, above any panel.
    QRect screen(0, 0, 1024, 768);
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->geometry();
    move(screen.x() + screen.width() - kClientWidth - kScreenMargin, screen.y() + kScreenMargin);
    m_fullGeometry = QRect(pos(), QSize(kClientWidth, kClientHeight));

    Label1->setText(QStringLiteral("UPDATE AVAILABLE"));
    Label2->setText(QStringLiteral("Click to download ") + m_productName + QLatin1Char(' ') +
                    m_latestVersion);
}

QRect TNewVer::centreRect() const
{
    QRect small(0, 0, 2, 2);
    small.moveCenter(m_fullGeometry.center());
    return small;
}

void TNewVer::animateTo(const QRect& from, const QRect& to, void (TNewVer::*done)())
{
    if (m_animation)
        m_animation->stop();
    m_animation = new QPropertyAnimation(this, "geometry", this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    connect(m_animation, &QPropertyAnimation::finished, this, done);
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TNewVer::TimerStartTimer()
{
    TimerStart->stop();
    m_fullGeometry = QRect(pos(), QSize(kClientWidth, kClientHeight));
    setGeometry(centreRect());
    show();
    // The notice must not take the keyboard from the user's work.
    if (m_mainWindow)
        m_mainWindow->activateWindow();
    animateTo(centreRect(), m_fullGeometry, &TNewVer::grown);
}

void TNewVer::grown()
{
    emit opened();
}

void TNewVer::TimerCloseTimer()
{
    --countdown;
    if (countdown > 0)
        return;
    TimerClose->stop();
    m_fullGeometry = geometry();
    animateTo(m_fullGeometry, centreRect(), &TNewVer::shrunk);
}

void TNewVer::shrunk()
{
    close();
}

void TNewVer::TimerLinkTimer()
{
    const bool hovered = Label2->rect().contains(Label2->mapFromGlobal(QCursor::pos()));
    QPalette link = Label2->palette();
    link.setColor(QPalette::WindowText,
                  palette().color(hovered ? QPalette::Highlight : QPalette::WindowText));
    Label2->setPalette(link);
}

void TNewVer::FormMouseDown(QMouseEvent* event)
{
    press(event);
}

void TNewVer::FormMouseMove(QMouseEvent* event)
{
    follow(this, event);
    m_fullGeometry.moveTopLeft(pos());
}

void TNewVer::FormMouseUp(QMouseEvent*)
{
    release();
}

void TNewVer::Label2Click()
{
    ShellActions::openUrl(LinkAddress(m_downloadUrl, m_homePageUrl));
    close();
}

void TNewVer::Button1Click()
{
    close();
}

bool TNewVer::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsMouseEvent(event))
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);

    // The link and its panel never drag: their presses must not reach Panel1 below them.
    if (watched == Label2) {
        if (m_linkClick.clicked(Label2, event))
            Label2Click();
        return true;
    }
    if (watched == Panel2)
        return true;
    if (watched == Button1) {
        // The button takes the left button itself; the others would pass on to Panel3.
        return IsMousePress(event) && mouse->button() != Qt::LeftButton;
    }

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        FormMouseDown(mouse);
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

void TNewVer::closeEvent(QCloseEvent* event)
{
    TimerStart->stop();
    TimerClose->stop();
    TimerLink->stop();
    if (m_animation)
        m_animation->stop();
    dragging = false;
    hide();
    m_fullGeometry.setSize(QSize(kClientWidth, kClientHeight));
    setGeometry(m_fullGeometry);
    event->accept();
    emit closed();
}
