/*
 * Drives AboutBox through its visible surface: child widgets are found by object name, and showBox
 * waits until a box is exposed on screen. initTestCase routes every ShellActions call into
 * m_actions. init and cleanup give each test a fresh BoxRecorder, whose boxes list holds the
 * message boxes shown, and an empty action list. Timer-driven behaviour, the rain and the sliding
 * panel, is stepped directly by the tests, so the results don't hang on timing. cleanup also
 * clears any injected clock, so no later test reaches a clock that points into a finished test.
 */
#include "boxrecorder.h"
#include "controls.h"
#include "core/appinfo.h"
#include "gui/about/aboutbox.h"
#include "testfiles.h"
#include "widgets/messageboxes.h"
#include "widgets/pictures.h"
#include "widgets/shellactions.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <optional>

namespace {

// Waits for something that must come; the test fails only if it never does.
constexpr int kWaitMs = 10000;

// The caption and product label expected below are built from the second field, and the label adds
// the third after a space.
const AppInfo kInfo{"ORVANTE", "Tonewright", "2.4.0.0"};

// One recorded shell call; operator== lets whole lists be compared with QCOMPARE.
struct ShellAction
{
    ShellActions::Action action;
    QString target;
    bool operator==(const ShellAction& other) const
    {
        return action == other.action && target == other.target;
    }
};

bool isBlack(QRgb pixel)
{
    // Only the RGB bits decide, so a fully transparent black pixel also counts as black.
    return (pixel & 0xffffff) == 0;
}

// Whether some pixel of the picture is not fully transparent.
bool hasInk(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
        }
    }
    return false;
}

} // namespace

class TestAboutBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowAndCaption();
    void controlPlaces_data();
    void controlPlaces();
    void textsAndLink();
    void pictures();
    void picturesFollowTheScreen();
    void iconIsTheApplicationsIcon_data();
    void iconIsTheApplicationsIcon();
    void eggLiesUnderPanel();
    void rainShowsInMargin();
    void resizeKeepsGrid();
    void eggSlidesAwayAndBack();
    void doubleClicksWhileSlidingAreIgnored_data();
    void doubleClicksWhileSlidingAreIgnored();
    void dragging_data();
    void dragging();
    void infoMenuReopens_data();
    void infoMenuReopens();
    void linksOpen_data();
    void linksOpen();
    void licence_data();
    void licence();
    void escapeCloses_data();
    void escapeCloses();
    void okCloses();
    void openAboutBoxIsModal();

private:
    std::unique_ptr<AboutBox> showBox(const QString& programFolder = QString());
    QWidget* child(AboutBox* box, const QString& name) const;

    // Kept in an optional so that init can build a new recorder and cleanup destroy it around each
    // test.
    std::optional<BoxRecorder> m_recorder;
    QList<ShellAction> m_actions;
};

void TestAboutBox::initTestCase()
{
    // Installed once for the whole run; the lambda captures this, and this test object lives for
    // the whole run.
    ShellActions::setRecorder([this](ShellActions::Action action, const QString& target) {
        m_actions << ShellAction{action, target};
    });
}

void TestAboutBox::init()
{
    m_recorder.emplace();
    m_actions.clear();
}

void TestAboutBox::cleanup()
{
    m_recorder.reset();
    // infoMenuReopens installs a lambda that holds a local by reference, so it must be cleared
    // before that local goes away.
    AboutBox::setClock({});
}

std::unique_ptr<AboutBox> TestAboutBox::showBox(const QString& programFolder)
{
    // With a null parent the box is its own window; the program folder is passed on and is where
    // licence expects the licence file.
    auto box = std::make_unique<AboutBox>(kInfo, nullptr, programFolder);
    box->show();
    // Yields null if the window is never exposed, so callers check the result with QVERIFY(box).
    if (!QTest::qWaitForWindowExposed(box.get()))
        return nullptr;
    return box;
}

QWidget* TestAboutBox::child(AboutBox* box, const QString& name) const
{
    // The name aboutBox stands for the box itself, so the data tables can use it as a parent,
    // focus or drag target like any child.
    return name == "aboutBox" ? box : control<QWidget>(box, name.toLatin1().constData());
}

void TestAboutBox::windowAndCaption()
{
    AboutBox box(kInfo);
    QCOMPARE(box.objectName(), "aboutBox");
    QCOMPARE(box.windowTitle(), "About Tonewright");
    QCOMPARE(box.windowType(), Qt::Tool);
    const Qt::WindowFlags flags = box.windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(box.size(), QSize(446, 374));
    // Equal minimum and maximum sizes mean the user can't resize the box.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QCOMPARE(box.font().pointSize(), 8);
    QCOMPARE(box.palette().color(QPalette::Window), QColor(Qt::black));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The box is centred on the primary screen's available area.
    QCOMPARE(box.geometry().center(), screen.center());
}

void TestAboutBox::controlPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");

    // Each geometry is relative to the named parent; the panel's 48 + 350 = 398 leaves 48 px on
    // each side of the 446 px box.
    QTest::newRow("panel") << "frontPanel"
                           << "aboutBox" << QRect(48, 42, 350, 291);
    QTest::newRow("logo") << "logoImage"
                          << "frontPanel" << QRect(3, 6, 344, 105);
    QTest::newRow("bevel") << "iconFrame"
                           << "frontPanel" << QRect(9, 122, 34, 34);
    // The 32 px icon sits one pixel inside the 34 px bevel on every side.
    QTest::newRow("icon") << "iconImage"
                          << "frontPanel" << QRect(10, 123, 32, 32);
    QTest::newRow("name and version") << "productLabel"
                                      << "frontPanel" << QRect(49, 122, 290, 40);
    QTest::newRow("OK") << "okButton"
                        << "frontPanel" << QRect(49, 226, 122, 33);
    QTest::newRow("Info") << "infoButton"
                          << "frontPanel" << QRect(177, 226, 122, 33);
    // The egg panel's x range 61..384 and y range 77..296 lie within the front panel's area,
    // 48..397 by 42..332, so the panel can cover it.
    QTest::newRow("egg panel") << "hiddenPanel"
                               << "aboutBox" << QRect(61, 77, 324, 220);
    QTest::newRow("egg") << "hiddenImage"
                         << "hiddenPanel" << QRect(2, 3, 320, 214);
}

void TestAboutBox::controlPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    AboutBox box(kInfo);
    QWidget* control = child(&box, name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), child(&box, parent));
    QCOMPARE(control->geometry(), geometry);
}

void TestAboutBox::textsAndLink()
{
    AboutBox box(kInfo);
    const auto* productLabel = control<QLabel>(&box, "productLabel");
    const auto* okButton = control<QPushButton>(&box, "okButton");
    const auto* infoButton = control<QToolButton>(&box, "infoButton");
    const auto* frontPanel = control<QFrame>(&box, "frontPanel");
    const auto* linkLabel = control<QLabel>(&box, "linkLabel");
    const auto* infoMenu = control<QMenu>(&box, "infoMenu");
    QVERIFY(productLabel && okButton && infoButton && frontPanel && linkLabel && infoMenu);
    QCOMPARE(productLabel->text(), "Tonewright 2.4.0.0");
    QVERIFY(productLabel->wordWrap());
    QCOMPARE(productLabel->font().pixelSize(), 16);
    QCOMPARE(productLabel->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(okButton->text(), "OK");
    QCOMPARE(okButton->font().pixelSize(), 16);
    QCOMPARE(infoButton->text(), "Info");
    QCOMPARE(infoButton->font().pixelSize(), 16);
    QVERIFY(frontPanel->autoFillBackground());
    QCOMPARE(frontPanel->palette().color(QPalette::Window), QColor(Qt::black));

    QCOMPARE(linkLabel->text(), "www.orvante.com");
    QCOMPARE(linkLabel->toolTip(), "www.orvante.com");
    QCOMPARE(linkLabel->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    QVERIFY(linkLabel->font().underline());
    QCOMPARE(linkLabel->cursor().shape(), Qt::PointingHandCursor);
    // Along the bottom edge, in the middle.
    const QRect link = linkLabel->geometry();
    // One pixel of slack allows for halving an odd width.
    QVERIFY(qAbs(link.center().x() - frontPanel->width() / 2) <= 1);
    QVERIFY(link.top() > okButton->geometry().bottom());
    QVERIFY(link.bottom() < frontPanel->height());
    QVERIFY(frontPanel->height() - link.bottom() < 16);

    QStringList items;
    const auto actions = infoMenu->actions();
    for (const QAction* action : actions)
        items << action->objectName() + "=" + action->text();
    // The menu holds exactly these three actions, in this order.
    QCOMPARE(items,
             QStringList({"acknowledgementsAction=Acknowledgements...",
                          "uninstallAction=How to uninstall...", "licenseAction=License..."}));
}

void TestAboutBox::pictures()
{
    auto box = showBox();
    QVERIFY(box);
    const auto* logoImage = control<QLabel>(box.get(), "logoImage");
    const auto* hiddenImage = control<QLabel>(box.get(), "hiddenImage");
    const auto* iconImage = control<QLabel>(box.get(), "iconImage");
    const auto* infoButton = control<QToolButton>(box.get(), "infoButton");
    QVERIFY(logoImage && hiddenImage && iconImage && infoButton);
    const QPixmap logo = logoImage->pixmap();
    QCOMPARE(logo.deviceIndependentSize().toSize(), QSize(344, 105));
    // The logo is drawn at the box's pixel ratio, at the label's logical size.
    QCOMPARE(logo.devicePixelRatio(), box->devicePixelRatioF());
    QVERIFY(hasInk(logo));
    const QPixmap egg = hiddenImage->pixmap();
    QCOMPARE(egg.deviceIndependentSize().toSize(), QSize(320, 214));
    QVERIFY(hasInk(egg));
    QVERIFY(hasInk(iconImage->pixmap()));
    // Drawn for the screen's pixels, not scaled up from smaller pictures.
    QCOMPARE(logo.size(), (QSizeF(344, 105) * box->devicePixelRatioF()).toSize());
    QCOMPARE(egg.size(), (QSizeF(320, 214) * box->devicePixelRatioF()).toSize());
    QVERIFY(hasInk(infoButton->icon().pixmap(16, 16)));
    QCOMPARE(infoButton->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // The arrow goes after the caption.
    QCOMPARE(infoButton->layoutDirection(), Qt::RightToLeft);
}

void TestAboutBox::picturesFollowTheScreen()
{
    // Runs only when QT_QPA_PLATFORM carries a configfile= option, which gives the two-screen
    // setup the skip message names.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").contains(QLatin1String("configfile=")))
        QSKIP("runs as test_aboutbox_screens, with two screens of different pixel ratios");
    const QList<QScreen*> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QVERIFY(screens[0]->devicePixelRatio() != screens[1]->devicePixelRatio());
    auto box = showBox();
    QVERIFY(box);
    QCOMPARE(box->screen(), screens[0]);
    const auto* logoImage = control<QLabel>(box.get(), "logoImage");
    const auto* hiddenImage = control<QLabel>(box.get(), "hiddenImage");
    QVERIFY(logoImage && hiddenImage);

    // Moved as a user drags it: over to the other screen and back, the box staying open.
    for (QScreen* screen : {screens[1], screens[0]}) {
        // Centres the box on the target screen.
        box->move(screen->geometry().center() - box->rect().center());
        // The move to the other screen reaches the box through events, so the check waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(box->screen(), screen, kWaitMs);
        const qreal ratio = screen->devicePixelRatio();
        for (const QLabel* label : {logoImage, hiddenImage}) {
            const QPixmap shown = label->pixmap();
            QCOMPARE(shown.devicePixelRatio(), ratio);
            // A 344x105 label on a screen of ratio 2 must show a 688x210 pixmap.
            QCOMPARE(shown.size(), (QSizeF(label->size()) * ratio).toSize());
            QVERIFY(hasInk(shown));
        }
    }
}

void TestAboutBox::iconIsTheApplicationsIcon_data()
{
    QTest::addColumn<bool>("applicationIcon");
    QTest::newRow("application's icon") << true;
    QTest::newRow("no icon") << false;
}

void TestAboutBox::iconIsTheApplicationsIcon()
{
    QFETCH(bool, applicationIcon);
    QPixmap red(32, 32);
    red.fill(Qt::red);
    // Set just before the box is built and cleared right after, so the comparison proves the icon
    // was taken at construction; clearing it also spares later tests.
    QApplication::setWindowIcon(applicationIcon ? QIcon(red) : QIcon());
    AboutBox box(kInfo);
    QApplication::setWindowIcon(QIcon());

    const auto* iconImage = control<QLabel>(&box, "iconImage");
    QVERIFY(iconImage);
    const QImage shown = iconImage->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // Without an application icon, the box falls back to the info sign from the resources.
    const QIcon expected =
        applicationIcon ? QIcon(red) : Pictures::iconAt(":/icons/sign-info-icon");
    // Both images are made at 32x32 logical size and the box's pixel ratio, then brought to one
    // format for the pixel compare.
    QCOMPARE(shown, expected.pixmap(QSize(32, 32), box.devicePixelRatioF())
                        .toImage()
                        .convertToFormat(QImage::Format_ARGB32));
}

void TestAboutBox::eggLiesUnderPanel()
{
    auto box = showBox();
    QVERIFY(box);
    auto* frontPanel = control<QFrame>(box.get(), "frontPanel");
    auto* hiddenPanel = control<QFrame>(box.get(), "hiddenPanel");
    auto* hiddenImage = control<QLabel>(box.get(), "hiddenImage");
    QVERIFY(frontPanel && hiddenPanel && hiddenImage);
    QVERIFY(!hiddenPanel->isVisible());
    hiddenPanel->show();
    const QPoint middle = box->rect().center();
    QVERIFY(hiddenPanel->geometry().contains(middle));
    // childAt returns the topmost widget, so hitting the front panel in the middle shows that it
    // is stacked above the egg panel.
    QVERIFY(frontPanel->isAncestorOf(box->childAt(middle)));

    // Moving the panel past the right edge uncovers the egg image at the same point.
    frontPanel->move(box->width() + 5, frontPanel->y());
    QCOMPARE(box->childAt(middle), hiddenImage);
}

void TestAboutBox::rainShowsInMargin()
{
    auto box = showBox();
    QVERIFY(box);
    auto* rainTimer = control<QTimer>(box.get(), "rainTimer");
    const auto* frontPanel = control<QFrame>(box.get(), "frontPanel");
    QVERIFY(rainTimer && frontPanel);
    QVERIFY(rainTimer->isActive());
    QCOMPARE(rainTimer->interval(), 50);
    // The timer steps the rain by itself.
    const quint32 frame = box->rain().frameCount;
    QTRY_VERIFY_WITH_TIMEOUT(box->rain().frameCount > frame, kWaitMs);

    // From here on the test steps it, with drops of its own.
    rainTimer->stop();
    // A seeded source makes the drops repeatable from here on.
    box->rain().setRandom(Rain::seededRandom(5));
    box->rain().resetDrops();
    const QRect panel = frontPanel->geometry();
    // Empty panel: right of the name, above the buttons.
    const QRect emptyPanel(panel.x() + 300, panel.y() + 165, 45, 55);
    const auto inkIn = [](const QImage& image, const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                count += isBlack(image.pixel(x, y)) ? 0 : 1;
        }
        return count;
    };
    // The rain image is drawn under the whole box, panel included; up to 500 steps are allowed for
    // a drop to reach this area.
    for (int frames = 0; frames < 500 && inkIn(box->rainImage(), emptyPanel) == 0; ++frames)
        box->stepRain();
    QVERIFY(inkIn(box->rainImage(), emptyPanel) > 0);

    const QImage shown = box->grab().toImage();
    const QImage& rain = box->rainImage();
    QCOMPARE(shown.size(), rain.size());
    int marginInk = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (panel.contains(x, y))
                continue;
            // Outside the panel the window shows the rain image pixel for pixel.
            QCOMPARE(shown.pixel(x, y), rain.pixel(x, y));
            marginInk += isBlack(shown.pixel(x, y)) ? 0 : 1;
        }
    }
    QVERIFY(marginInk > 0);
    // The panel hides the rain behind it.
    QCOMPARE(inkIn(shown, emptyPanel), 0);

    // The timer runs only while the box is shown.
    box->hide();
    QVERIFY(!rainTimer->isActive());
    box->show();
    QVERIFY(rainTimer->isActive());
}

void TestAboutBox::resizeKeepsGrid()
{
    auto box = showBox();
    QVERIFY(box);
    auto* rainTimer = control<QTimer>(box.get(), "rainTimer");
    QVERIFY(rainTimer);
    rainTimer->stop();
    for (int i = 0; i < 5; ++i)
        box->stepRain();
    const Rain& rain = box->rain();
    const int areaWidth = rain.areaWidth;
    const int areaHeight = rain.areaHeight;
    const int columns = rain.columns;
    // Columns are set at one per 8 px of the rain area, so an area 448 wide would give 56.
    QVERIFY(columns >= box->width() / 8);
    QCOMPARE(columns, areaWidth / 8);

    // After the resize the image takes the new size but the grid stays: same area, columns and 2
    // drops per column. With the timer stopped, nothing is drawn, so the image stays black.
    box->setFixedSize(500, 400);
    QTRY_COMPARE_WITH_TIMEOUT(box->rainImage().size(), QSize(500, 400), kWaitMs);

    QCOMPARE(rain.areaWidth, areaWidth);
    QCOMPARE(rain.areaHeight, areaHeight);
    QCOMPARE(rain.columns, columns);
    QCOMPARE(rain.dropCount, 2 * columns);
    const QImage& image = box->rainImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            QVERIFY(isBlack(image.pixel(x, y)));
    }
}

void TestAboutBox::eggSlidesAwayAndBack()
{
    auto box = showBox();
    QVERIFY(box);
    const auto* frontPanel = control<QFrame>(box.get(), "frontPanel");
    const auto* hiddenPanel = control<QFrame>(box.get(), "hiddenPanel");
    auto* iconImage = control<QLabel>(box.get(), "iconImage");
    auto* hiddenImage = control<QLabel>(box.get(), "hiddenImage");
    const auto* slideTimer = control<QTimer>(box.get(), "slideTimer");
    QVERIFY(frontPanel && hiddenPanel && iconImage && hiddenImage && slideTimer);
    const QPoint start = frontPanel->pos();
    QVERIFY(!slideTimer->isActive());

    // A double-click on the icon shows the egg panel and starts the slide timer.
    QTest::mouseDClick(iconImage, Qt::LeftButton);
    QVERIFY(hiddenPanel->isVisible());
    QVERIFY(slideTimer->isActive());
    QCOMPARE(slideTimer->interval(), 5);

    // The test drives the ticks; no event loop runs until the panel has gone.
    int x = start.x();
    // Each slidePanel call moves the panel 5 px right. From x 48 the first x past the 446 px width
    // is 48 + 80*5 = 448, and that is where the timer stops.
    while (slideTimer->isActive()) {
        QVERIFY(x <= box->width());
        box->slidePanel();
        x += 5;
        QCOMPARE(frontPanel->pos(), QPoint(x, start.y()));
    }
    QVERIFY(x > box->width());
    QVERIFY(x - 5 <= box->width());
    QVERIFY(hiddenPanel->isVisible());

    QTest::mouseDClick(hiddenImage, Qt::LeftButton);
    QVERIFY(!hiddenPanel->isVisible());
    // A double-click on the egg brings the panel back at once to the centre: (446 - 350) / 2 = 48.
    QCOMPARE(frontPanel->pos(), QPoint((box->width() - frontPanel->width()) / 2, start.y()));
    QCOMPARE(frontPanel->pos(), start);

    // And again.
    QTest::mouseDClick(iconImage, Qt::LeftButton);
    QVERIFY(slideTimer->isActive());
    QVERIFY(hiddenPanel->isVisible());
}

void TestAboutBox::doubleClicksWhileSlidingAreIgnored_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("icon") << "iconImage";
    QTest::newRow("egg") << "hiddenImage";
}

void TestAboutBox::doubleClicksWhileSlidingAreIgnored()
{
    QFETCH(QString, name);
    auto box = showBox();
    QVERIFY(box);
    const auto* frontPanel = control<QFrame>(box.get(), "frontPanel");
    const auto* hiddenPanel = control<QFrame>(box.get(), "hiddenPanel");
    auto* iconImage = control<QLabel>(box.get(), "iconImage");
    const auto* slideTimer = control<QTimer>(box.get(), "slideTimer");
    QVERIFY(frontPanel && hiddenPanel && iconImage && slideTimer);
    QTest::mouseDClick(iconImage, Qt::LeftButton);
    for (int tick = 0; tick < 3; ++tick)
        box->slidePanel();
    const QPoint sliding = frontPanel->pos();
    // Three ticks of 5 px take the panel from 48 to 63.
    QCOMPARE(sliding, QPoint(48 + 15, 42));

    QWidget* target = child(box.get(), name);
    QVERIFY(target);
    // A double-click on either picture during the slide must neither stop nor restart it.
    QTest::mouseDClick(target, Qt::LeftButton);

    QVERIFY(slideTimer->isActive());
    QVERIFY(hiddenPanel->isVisible());
    QCOMPARE(frontPanel->pos(), sliding);
    box->slidePanel();
    QCOMPARE(frontPanel->pos(), sliding + QPoint(5, 0));
}

void TestAboutBox::dragging_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("point"); // in that widget
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("to"); // in the box, outside the widget pressed
    QTest::addColumn<bool>("moves");

    // Moves that keep the box on the screen, which the platform would otherwise correct.
    const QPoint margin(20, 20);
    const QPoint lowMargin(20, 350);
    const QPoint onPanel(60, 300);
    const QPoint lowRightMargin(430, 360);
    // Pressing the margin at (20,360) and going to (60,300) moves the box by (40,-60).
    QTest::newRow("margin") << "aboutBox" << QPoint(20, 360) << Qt::LeftButton << onPanel << true;
    QTest::newRow("panel") << "frontPanel" << QPoint(345, 200) << Qt::LeftButton << lowRightMargin
                           << true;
    QTest::newRow("logo") << "logoImage" << QPoint(100, 50) << Qt::LeftButton << lowMargin << true;
    QTest::newRow("name") << "productLabel" << QPoint(20, 10) << Qt::LeftButton << margin << true;
    QTest::newRow("icon") << "iconImage" << QPoint(16, 16) << Qt::LeftButton << margin << true;
    QTest::newRow("bevel") << "iconFrame" << QPoint(0, 0) << Qt::LeftButton << margin << true;
    QTest::newRow("egg") << "hiddenImage" << QPoint(100, 100) << Qt::LeftButton << margin << true;
    QTest::newRow("middle button")
        << "logoImage" << QPoint(100, 50) << Qt::MiddleButton << lowMargin << true;
    // Only the left and middle buttons drag.
    QTest::newRow("right button") << "logoImage" << QPoint(100, 50) << Qt::RightButton << lowMargin
                                  << false;
    QTest::newRow("right button in the margin")
        << "aboutBox" << QPoint(20, 360) << Qt::RightButton << margin << false;
    // Buttons and the link never drag, and a release away from them is no click: no action is
    // recorded and no menu shows.
    QTest::newRow("OK") << "okButton" << QPoint(60, 16) << Qt::LeftButton << margin << false;
    QTest::newRow("OK, middle button")
        << "okButton" << QPoint(60, 16) << Qt::MiddleButton << margin << false;
    QTest::newRow("Info") << "infoButton" << QPoint(60, 16) << Qt::LeftButton << margin << false;
    QTest::newRow("Info, middle button")
        << "infoButton" << QPoint(60, 16) << Qt::MiddleButton << margin << false;
    QTest::newRow("link") << "linkLabel" << QPoint(10, 5) << Qt::LeftButton << margin << false;
    QTest::newRow("link, middle button")
        << "linkLabel" << QPoint(10, 5) << Qt::MiddleButton << margin << false;
}

void TestAboutBox::dragging()
{
    QFETCH(QString, name);
    QFETCH(QPoint, point);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, to);
    QFETCH(bool, moves);
    auto box = showBox();
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowActive(box.get()));
    auto* frontPanel = control<QFrame>(box.get(), "frontPanel");
    auto* hiddenPanel = control<QFrame>(box.get(), "hiddenPanel");
    auto* infoMenu = control<QMenu>(box.get(), "infoMenu");
    QVERIFY(frontPanel && hiddenPanel && infoMenu);
    if (name == "hiddenImage") {
        hiddenPanel->show();
        frontPanel->move(box->width() + 5, frontPanel->y());
    }
    QWidget* target = child(box.get(), name);
    QVERIFY(target);
    const QPoint start = target->mapTo(box.get(), point);
    // The press must land on the widget itself, not on one of its children.
    QCOMPARE(box->childAt(start) ? box->childAt(start) : box.get(), target);
    // The destination lies off the pressed widget, so the release can't count as a click on it.
    QVERIFY(box->childAt(to) != target);
    QSignalSpy menuShown(infoMenu, &QMenu::aboutToShow);

    const QPoint before = box->pos();
    // Kept in screen coordinates, because the box may have moved by the time of the release.
    const QPoint globalTo = box->mapToGlobal(to);
    QWindow* window = box->windowHandle();
    QTest::mousePress(window, button, {}, start);
    QTest::mouseMove(window, to);
    // Released where the mouse went, wherever the box is now.
    QTest::mouseRelease(window, button, {}, box->mapFromGlobal(globalTo));

    // A moving box has shifted by exactly the mouse travel, as in the margin row's (40,-60).
    QCOMPARE(box->pos(), moves ? before + to - start : before);
    QVERIFY(!box->isDragging());
    QVERIFY(box->isVisible());
    QVERIFY(m_actions.isEmpty());
    QCOMPARE(menuShown.count(), 0);
}

void TestAboutBox::infoMenuReopens_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<qint64>("later"); // ms after the menu closed
    QTest::addColumn<bool>("opens");

    // After the menu closes, another click on the Info button within 100 ms doesn't reopen it. A
    // click at 100 ms or later, a clock earlier than the close, or another button does.
    QTest::newRow("same button, at once") << "infoButton" << qint64(0) << false;
    QTest::newRow("same button, 99 ms later") << "infoButton" << qint64(99) << false;
    QTest::newRow("same button, 100 ms later") << "infoButton" << qint64(100) << true;
    QTest::newRow("clock went back") << "infoButton" << qint64(-1) << true;
    QTest::newRow("other button, at once") << "okButton" << qint64(0) << true;
}

void TestAboutBox::infoMenuReopens()
{
    QFETCH(QString, button);
    QFETCH(qint64, later);
    QFETCH(bool, opens);
    auto box = showBox();
    QVERIFY(box);
    auto* infoButton = control<QToolButton>(box.get(), "infoButton");
    QMenu* menu = control<QMenu>(box.get(), "infoMenu");
    QVERIFY(infoButton && menu);
    quint64 clock = 1000;
    // The clock reads the local by reference, so the test sets the time between steps.
    AboutBox::setClock([&clock] { return clock; });
    constexpr quint64 closedAt = 5000;
    QList<QPoint> shownAt;
    connect(menu, &QMenu::aboutToShow, box.get(), [&] {
        // Queued, so it runs while the menu is open. It records where the menu appeared, then
        // closes it at the known time 5000.
        QTimer::singleShot(0, menu, [&] {
            shownAt << menu->pos();
            // The menu stays open a while before it is closed.
            clock = closedAt;
            menu->close();
        });
    });

    infoButton->click();
    // The menu opens at the button's bottom-left corner.
    QCOMPARE(shownAt, {infoButton->mapToGlobal(QPoint(0, infoButton->height()))});

    // The 99 ms row, for example, clicks at 5099.
    clock = closedAt + quint64(later);
    QWidget* second = child(box.get(), button);
    QVERIFY(second);
    if (second == infoButton)
        infoButton->click();
    else
        box->showMenuBelow(second, menu);
    QCOMPARE(shownAt.size(), opens ? 2 : 1);
    if (opens)
        QCOMPARE(shownAt.last(), second->mapToGlobal(QPoint(0, second->height())));

    // The click it let pass is forgotten: the next one opens the menu.
    if (!opens) {
        infoButton->click();
        QCOMPARE(shownAt.size(), 2);
    }
}

void TestAboutBox::linksOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");

    QTest::newRow("site") << "linkLabel"
                          << "https://www.orvante.com/";
    QTest::newRow("acknowledgements")
        << "acknowledgementsAction"
        << "https://www.orvante.com/blog/credits-and-acknowledgements/";
    QTest::newRow("uninstalling")
        << "uninstallAction"
        << "https://www.orvante.com/blog/how-to-uninstall-orvante-software/";
}

void TestAboutBox::linksOpen()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    auto box = showBox();
    QVERIFY(box);

    if (name == "linkLabel") {
        const auto* linkLabel = control<QLabel>(box.get(), "linkLabel");
        QVERIFY(linkLabel);
        const QPoint onLink = linkLabel->mapTo(box.get(), linkLabel->rect().center());
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, onLink);
    } else {
        auto* action = control<QAction>(box.get(), name.toLatin1().constData());
        QVERIFY(action);
        action->trigger();
    }

    // Exactly one URL is opened, with no message box, and the box stays open.
    QCOMPARE(m_actions, (QList<ShellAction>{{ShellActions::Action::OpenUrl, address}}));
    QVERIFY(m_recorder->boxes.isEmpty());
    QVERIFY(box->isVisible());
}

void TestAboutBox::licence_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("opens");

    QTest::newRow("none") << "none" << false;
    QTest::newRow("file") << "file" << true;
    QTest::newRow("link to a file") << "link" << true;
#ifndef Q_OS_WIN // no link a test can make there points nowhere
    QTest::newRow("broken link") << "broken link" << false;
#endif
    QTest::newRow("folder of that name") << "folder" << false;
    // Installed: the program in <prefix>/bin, the licence in <prefix>/share/doc/tonewright.
    QTest::newRow("installed") << "installed" << true;
}

void TestAboutBox::licence()
{
    QFETCH(QString, setup);
    QFETCH(bool, opens);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString programFolder = folder.path();
    // By default the licence is looked for in the program folder itself.
    QString path = folder.filePath("license.txt");
    if (setup == "installed") {
        // In the installed layout the program folder is usr/bin, and the licence is in
        // usr/share/doc/tonewright.
        programFolder = folder.filePath("usr/bin");
        path = folder.filePath("usr/share/doc/tonewright/license.txt");
        QVERIFY(QDir().mkpath(programFolder) && QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(testfiles::write(path, "Use it well.\n"));
    } else if (setup == "file") {
        QVERIFY(testfiles::write(path, "Use it well.\n"));
    } else if (setup == "link") {
        QVERIFY(testfiles::write(folder.filePath("terms.txt"), "Use it well.\n"));
        QVERIFY(testfiles::secondName(folder.filePath("terms.txt"), path));
    } else if (setup == "broken link") {
        QVERIFY(QFile::link(folder.filePath("gone.txt"), path));
    } else if (setup == "folder") {
        // A folder with the licence's name is not a file, so an error box is expected.
        QVERIFY(QDir(folder.path()).mkdir("license.txt"));
    }
    auto box = showBox(programFolder);
    QVERIFY(box);

    auto* licenseAction = control<QAction>(box.get(), "licenseAction");
    QVERIFY(licenseAction);
    licenseAction->trigger();

    if (opens) {
        // The path is opened as given, so for the link row it is the link, not terms.txt.
        QCOMPARE(m_actions, (QList<ShellAction>{{ShellActions::Action::Open, path}}));
        QVERIFY(m_recorder->boxes.isEmpty());
    } else {
        QVERIFY(m_actions.isEmpty());
        // Exactly one error box, with this caption and text.
        QCOMPARE(m_recorder->boxes.size(), 1);
        QCOMPARE(m_recorder->boxes[0].icon, MessageBoxes::Icon::Error);
        QCOMPARE(m_recorder->boxes[0].caption, "License");
        QCOMPARE(m_recorder->boxes[0].text, "File not found!");
    }
}

void TestAboutBox::escapeCloses_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("window") << "aboutBox";
    QTest::newRow("OK focused") << "okButton";
    QTest::newRow("Info focused") << "infoButton";
}

void TestAboutBox::escapeCloses()
{
    QFETCH(QString, focus);
    auto box = showBox();
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowActive(box.get()));
    QWidget* target = child(box.get(), focus);
    QVERIFY(target);
    target->setFocus();
    // Focus reaches a child through events, so the check waits for it; the box itself needs no
    // wait.
    if (target != box.get())
        QTRY_VERIFY_WITH_TIMEOUT(target->hasFocus(), kWaitMs);
    QSignalSpy finished(box.get(), &QDialog::finished);

    QTest::keyClick(target, Qt::Key_Escape);

    // Escape closes the box once, whatever has focus, and opens nothing.
    QVERIFY(!box->isVisible());
    QCOMPARE(finished.count(), 1);
    QVERIFY(m_actions.isEmpty());
}

void TestAboutBox::okCloses()
{
    auto box = showBox();
    QVERIFY(box);
    auto* okButton = control<QPushButton>(box.get(), "okButton");
    QVERIFY(okButton);
    QSignalSpy finished(box.get(), &QDialog::finished);

    QTest::mouseClick(okButton, Qt::LeftButton);

    // Clicking OK hides the box and emits finished exactly once.
    QVERIFY(!box->isVisible());
    QCOMPARE(finished.count(), 1);
}

void TestAboutBox::openAboutBoxIsModal()
{
    QWidget main;
    main.setGeometry(20, 200, 400, 300);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    QPointer<AboutBox> opened;
    bool modal = false;
    bool wasVisible = false;
    bool okClicked = false;
    // Queued, so it runs inside openAboutBox's modal loop. If no OK button is found, it closes
    // whatever modal widget is active, so the test can't hang.
    QTimer::singleShot(0, &main, [&] {
        opened = main.findChild<AboutBox*>();
        modal = opened && QApplication::activeModalWidget() == opened;
        auto* okButton = opened ? control<QPushButton>(opened.data(), "okButton") : nullptr;
        if (okButton) {
            wasVisible = opened->isVisible();
            okButton->click();
            okClicked = true;
        } else if (QApplication::activeModalWidget()) {
            QApplication::activeModalWidget()->close();
        }
    });

    // okClicked is checked right after this call, which shows that the call runs an event loop
    // until the box is closed.
    openAboutBox(&main, kInfo);

    QVERIFY(okClicked);
    QVERIFY(wasVisible);
    QVERIFY(modal);
    // Gone once closed.
    QVERIFY(opened.isNull());
    // No AboutBox child is left under main after it closes.
    QVERIFY(!main.findChild<AboutBox*>());
}

QTEST_MAIN(TestAboutBox)
#include "test_aboutbox.moc"
