#include "boxrecorder.h"
#include "core/appstate.h"
#include "gui/about/aboutbox.h"
#include "testfiles.h"
#include "widgets/messageboxes.h"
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
    std::unique_ptr<TAboutBox> showBox(const QString& programFolder = QString());
    QWidget* child(TAboutBox* box, const QString& name) const;

    std::optional<BoxRecorder> m_recorder;
    QList<ShellAction> m_actions;
};

void TestAboutBox::initTestCase()
{
    AppState::AppProductName = "Tonewright";
    AppState::AppVersion = "2.4.0.0";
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
    TAboutBox::setClock({});
}

std::unique_ptr<TAboutBox> TestAboutBox::showBox(const QString& programFolder)
{
    auto box = std::make_unique<TAboutBox>(nullptr, programFolder);
    box->show();
    if (!QTest::qWaitForWindowExposed(box.get()))
        return nullptr;
    return box;
}

QWidget* TestAboutBox::child(TAboutBox* box, const QString& name) const
{
    return name == "AboutBox" ? box : box->findChild<QWidget*>(name);
}

void TestAboutBox::windowAndCaption()
{
    TAboutBox box;
    QCOMPARE(box.objectName(), "AboutBox");
    QCOMPARE(box.windowTitle(), "About Tonewright");
    QCOMPARE(box.windowType(), Qt::Tool);
    const Qt::WindowFlags flags = box.windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(box.size(), QSize(446, 374));
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QCOMPARE(box.font().pointSize(), 8);
    QCOMPARE(box.palette().color(QPalette::Window), QColor(Qt::black));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(box.geometry().center(), screen.center());
}

void TestAboutBox::controlPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("panel") << "Panel1"
                           << "AboutBox" << QRect(48, 42, 350, 291);
    QTest::newRow("logo") << "Image2"
                          << "Panel1" << QRect(3, 6, 344, 105);
    QTest::newRow("bevel") << "Bevel1"
                           << "Panel1" << QRect(9, 122, 34, 34);
    QTest::newRow("icon") << "Image1"
                          << "Panel1" << QRect(10, 123, 32, 32);
    QTest::newRow("name and version") << "Label2"
                                      << "Panel1" << QRect(49, 122, 290, 40);
    QTest::newRow("OK") << "BitBtn1"
                        << "Panel1" << QRect(49, 226, 122, 33);
    QTest::newRow("Info") << "BitBtn2"
                          << "Panel1" << QRect(177, 226, 122, 33);
    QTest::newRow("egg panel") << "PanelEgg"
                               << "AboutBox" << QRect(61, 77, 324, 220);
    QTest::newRow("egg") << "ImageEgg"
                         << "PanelEgg" << QRect(2, 3, 320, 214);
}

void TestAboutBox::controlPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    TAboutBox box;
    QWidget* control = child(&box, name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), child(&box, parent));
    QCOMPARE(control->geometry(), geometry);
}

void TestAboutBox::textsAndLink()
{
    TAboutBox box;
    QCOMPARE(box.Label2->text(), "Tonewright 2.4.0.0");
    QVERIFY(box.Label2->wordWrap());
    QCOMPARE(box.Label2->font().pixelSize(), 16);
    QCOMPARE(box.Label2->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(box.BitBtn1->text(), "OK");
    QCOMPARE(box.BitBtn1->font().pixelSize(), 16);
    QCOMPARE(box.BitBtn2->text(), "Info");
    QCOMPARE(box.BitBtn2->font().pixelSize(), 16);
    QVERIFY(box.Panel1->autoFillBackground());
    QCOMPARE(box.Panel1->palette().color(QPalette::Window), QColor(Qt::black));

    QCOMPARE(box.Label5->text(), "www.orvante.com");
    QCOMPARE(box.Label5->toolTip(), "www.orvante.com");
    QCOMPARE(box.Label5->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    QVERIFY(box.Label5->font().underline());
    QCOMPARE(box.Label5->cursor().shape(), Qt::PointingHandCursor);
    // Along the bottom edge, in the middle.
    const QRect link = box.Label5->geometry();
    QVERIFY(qAbs(link.center().x() - box.Panel1->width() / 2) <= 1);
    QVERIFY(link.top() > box.BitBtn1->geometry().bottom());
    QVERIFY(link.bottom() < box.Panel1->height());
    QVERIFY(box.Panel1->height() - link.bottom() < 16);

    QStringList items;
    const auto actions = box.PopupMenu1->actions();
    for (const QAction* action : actions)
        items << action->objectName() + "=" + action->text();
    QCOMPARE(items,
             QStringList({"Credits1=Acknowledgements...", "Howtouninstall1=How to uninstall...",
                          "LicensePrivacyPolicy1=License..."}));
}

void TestAboutBox::pictures()
{
    auto box = showBox();
    QVERIFY(box);
    const QPixmap logo = box->Image2->pixmap();
    QCOMPARE(logo.deviceIndependentSize().toSize(), QSize(344, 105));
    QCOMPARE(logo.devicePixelRatio(), box->devicePixelRatioF());
    QVERIFY(hasInk(logo));
    const QPixmap egg = box->ImageEgg->pixmap();
    QCOMPARE(egg.deviceIndependentSize().toSize(), QSize(320, 214));
    QVERIFY(hasInk(egg));
    QVERIFY(hasInk(box->Image1->pixmap()));
    // Drawn for the screen's pixels, not scaled up from smaller pictures.
    QCOMPARE(logo.size(), (QSizeF(344, 105) * box->devicePixelRatioF()).toSize());
    QCOMPARE(egg.size(), (QSizeF(320, 214) * box->devicePixelRatioF()).toSize());
    QVERIFY(hasInk(box->BitBtn2->icon().pixmap(16, 16)));
    QCOMPARE(box->BitBtn2->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // The arrow goes after the caption.
    QCOMPARE(box->BitBtn2->layoutDirection(), Qt::RightToLeft);
}

void TestAboutBox::picturesFollowTheScreen()
{
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").contains(QLatin1String("configfile=")))
        QSKIP("runs as test_aboutbox_screens, with two screens of different pixel ratios");
    const QList<QScreen*> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QVERIFY(screens[0]->devicePixelRatio() != screens[1]->devicePixelRatio());
    auto box = showBox();
    QVERIFY(box);
    QCOMPARE(box->screen(), screens[0]);

    // Moved as a user drags it: over to the other screen and back, the box staying open.
    for (QScreen* screen : {screens[1], screens[0]}) {
        box->move(screen->geometry().center() - box->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(box->screen(), screen, kWaitMs);
        const qreal ratio = screen->devicePixelRatio();
        for (const QLabel* label : {box->Image2, box->ImageEgg}) {
            const QPixmap shown = label->pixmap();
            QCOMPARE(shown.devicePixelRatio(), ratio);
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
    QApplication::setWindowIcon(applicationIcon ? QIcon(red) : QIcon());
    TAboutBox box;
    QApplication::setWindowIcon(QIcon());

    const QImage shown = box.Image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    const QIcon expected = applicationIcon ? QIcon(red) : QIcon(":/icons/sign-info-icon.svg");
    QCOMPARE(shown, expected.pixmap(QSize(32, 32), box.devicePixelRatioF())
                        .toImage()
                        .convertToFormat(QImage::Format_ARGB32));
}

void TestAboutBox::eggLiesUnderPanel()
{
    auto box = showBox();
    QVERIFY(box);
    QVERIFY(!box->PanelEgg->isVisible());
    box->PanelEgg->show();
    const QPoint middle = box->rect().center();
    QVERIFY(box->PanelEgg->geometry().contains(middle));
    QVERIFY(box->Panel1->isAncestorOf(box->childAt(middle)));

    box->Panel1->move(box->width() + 5, box->Panel1->y());
    QCOMPARE(box->childAt(middle), box->ImageEgg);
}

void TestAboutBox::rainShowsInMargin()
{
    auto box = showBox();
    QVERIFY(box);
    QVERIFY(box->tmTimer->isActive());
    QCOMPARE(box->tmTimer->interval(), 50);
    // The timer steps the rain by itself.
    const quint32 frame = box->rain().FrameCount;
    QTRY_VERIFY_WITH_TIMEOUT(box->rain().FrameCount > frame, kWaitMs);

    // From here on the test steps it, with drops of its own.
    box->tmTimer->stop();
    box->rain().setRandom(Rain::seededRandom(5));
    box->rain().ResetDrops();
    const QRect panel = box->Panel1->geometry();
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
    for (int frames = 0; frames < 500 && inkIn(box->rainImage(), emptyPanel) == 0; ++frames)
        box->tmTimerTimer();
    QVERIFY(inkIn(box->rainImage(), emptyPanel) > 0);

    const QImage shown = box->grab().toImage();
    const QImage& rain = box->rainImage();
    QCOMPARE(shown.size(), rain.size());
    int marginInk = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (panel.contains(x, y))
                continue;
            QCOMPARE(shown.pixel(x, y), rain.pixel(x, y));
            marginInk += isBlack(shown.pixel(x, y)) ? 0 : 1;
        }
    }
    QVERIFY(marginInk > 0);
    // The panel hides the rain behind it.
    QCOMPARE(inkIn(shown, emptyPanel), 0);

    box->hide();
    QVERIFY(!box->tmTimer->isActive());
    box->show();
    QVERIFY(box->tmTimer->isActive());
}

void TestAboutBox::resizeKeepsGrid()
{
    auto box = showBox();
    QVERIFY(box);
    box->tmTimer->stop();
    for (int i = 0; i < 5; ++i)
        box->tmTimerTimer();
    const Rain& rain = box->rain();
    const int bitmapWidth = rain.bitmapWidth;
    const int bitmapHeight = rain.bitmapHeight;
    const int matrixWidth = rain.matrixWidth;
    QVERIFY(matrixWidth >= box->width() / 8);
    QCOMPARE(matrixWidth, bitmapWidth / 8);

    box->setFixedSize(500, 400);
    QTRY_COMPARE_WITH_TIMEOUT(box->rainImage().size(), QSize(500, 400), kWaitMs);

    QCOMPARE(rain.bitmapWidth, bitmapWidth);
    QCOMPARE(rain.bitmapHeight, bitmapHeight);
    QCOMPARE(rain.matrixWidth, matrixWidth);
    QCOMPARE(rain.DropCount, 2 * matrixWidth);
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
    const QPoint start = box->Panel1->pos();
    QVERIFY(!box->TimerEgg->isActive());

    QTest::mouseDClick(box->Image1, Qt::LeftButton);
    QVERIFY(box->PanelEgg->isVisible());
    QVERIFY(box->TimerEgg->isActive());
    QCOMPARE(box->TimerEgg->interval(), 5);

    // The test drives the ticks; no event loop runs until the panel has gone.
    int x = start.x();
    while (box->TimerEgg->isActive()) {
        QVERIFY(x <= box->width());
        box->TimerEggTimer();
        x += 5;
        QCOMPARE(box->Panel1->pos(), QPoint(x, start.y()));
    }
    QVERIFY(x > box->width());
    QVERIFY(x - 5 <= box->width());
    QVERIFY(box->PanelEgg->isVisible());

    QTest::mouseDClick(box->ImageEgg, Qt::LeftButton);
    QVERIFY(!box->PanelEgg->isVisible());
    QCOMPARE(box->Panel1->pos(), QPoint((box->width() - box->Panel1->width()) / 2, start.y()));
    QCOMPARE(box->Panel1->pos(), start);

    // And again.
    QTest::mouseDClick(box->Image1, Qt::LeftButton);
    QVERIFY(box->TimerEgg->isActive());
    QVERIFY(box->PanelEgg->isVisible());
}

void TestAboutBox::doubleClicksWhileSlidingAreIgnored_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("icon") << "Image1";
    QTest::newRow("egg") << "ImageEgg";
}

void TestAboutBox::doubleClicksWhileSlidingAreIgnored()
{
    QFETCH(QString, name);
    auto box = showBox();
    QVERIFY(box);
    QTest::mouseDClick(box->Image1, Qt::LeftButton);
    for (int tick = 0; tick < 3; ++tick)
        box->TimerEggTimer();
    const QPoint sliding = box->Panel1->pos();
    QCOMPARE(sliding, QPoint(48 + 15, 42));

    QTest::mouseDClick(child(box.get(), name), Qt::LeftButton);

    QVERIFY(box->TimerEgg->isActive());
    QVERIFY(box->PanelEgg->isVisible());
    QCOMPARE(box->Panel1->pos(), sliding);
    box->TimerEggTimer();
    QCOMPARE(box->Panel1->pos(), sliding + QPoint(5, 0));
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
    QTest::newRow("margin") << "AboutBox" << QPoint(20, 360) << Qt::LeftButton << onPanel << true;
    QTest::newRow("panel") << "Panel1" << QPoint(345, 200) << Qt::LeftButton << lowRightMargin
                           << true;
    QTest::newRow("logo") << "Image2" << QPoint(100, 50) << Qt::LeftButton << lowMargin << true;
    QTest::newRow("name") << "Label2" << QPoint(20, 10) << Qt::LeftButton << margin << true;
    QTest::newRow("icon") << "Image1" << QPoint(16, 16) << Qt::LeftButton << margin << true;
    QTest::newRow("bevel") << "Bevel1" << QPoint(0, 0) << Qt::LeftButton << margin << true;
    QTest::newRow("egg") << "ImageEgg" << QPoint(100, 100) << Qt::LeftButton << margin << true;
    QTest::newRow("middle button")
        << "Image2" << QPoint(100, 50) << Qt::MiddleButton << lowMargin << true;
    QTest::newRow("right button") << "Image2" << QPoint(100, 50) << Qt::RightButton << lowMargin
                                  << false;
    QTest::newRow("right button in the margin")
        << "AboutBox" << QPoint(20, 360) << Qt::RightButton << margin << false;
    QTest::newRow("OK") << "BitBtn1" << QPoint(60, 16) << Qt::LeftButton << margin << false;
    QTest::newRow("OK, middle button")
        << "BitBtn1" << QPoint(60, 16) << Qt::MiddleButton << margin << false;
    QTest::newRow("Info") << "BitBtn2" << QPoint(60, 16) << Qt::LeftButton << margin << false;
    QTest::newRow("Info, middle button")
        << "BitBtn2" << QPoint(60, 16) << Qt::MiddleButton << margin << false;
    QTest::newRow("link") << "Label5" << QPoint(10, 5) << Qt::LeftButton << margin << false;
    QTest::newRow("link, middle button")
        << "Label5" << QPoint(10, 5) << Qt::MiddleButton << margin << false;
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
    if (name == "ImageEgg") {
        box->PanelEgg->show();
        box->Panel1->move(box->width() + 5, box->Panel1->y());
    }
    QWidget* target = child(box.get(), name);
    QVERIFY(target);
    const QPoint start = target->mapTo(box.get(), point);
    // The press must land on the widget itself, not on one of its children.
    QCOMPARE(box->childAt(start) ? box->childAt(start) : box.get(), target);
    QVERIFY(box->childAt(to) != target);
    QSignalSpy menuShown(box->PopupMenu1, &QMenu::aboutToShow);

    const QPoint before = box->pos();
    const QPoint globalTo = box->mapToGlobal(to);
    QWindow* window = box->windowHandle();
    QTest::mousePress(window, button, {}, start);
    QTest::mouseMove(window, to);
    // Released where the mouse went, wherever the box is now.
    QTest::mouseRelease(window, button, {}, box->mapFromGlobal(globalTo));

    QCOMPARE(box->pos(), moves ? before + to - start : before);
    QVERIFY(!box->dragging);
    QVERIFY(box->isVisible());
    QVERIFY(m_actions.isEmpty());
    QCOMPARE(menuShown.count(), 0);
}

void TestAboutBox::infoMenuReopens_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<qint64>("later"); // ms after the menu closed
    QTest::addColumn<bool>("opens");

    QTest::newRow("same button, at once") << "BitBtn2" << qint64(0) << false;
    QTest::newRow("same button, 99 ms later") << "BitBtn2" << qint64(99) << false;
    QTest::newRow("same button, 100 ms later") << "BitBtn2" << qint64(100) << true;
    QTest::newRow("clock went back") << "BitBtn2" << qint64(-1) << true;
    QTest::newRow("other button, at once") << "BitBtn1" << qint64(0) << true;
}

void TestAboutBox::infoMenuReopens()
{
    QFETCH(QString, button);
    QFETCH(qint64, later);
    QFETCH(bool, opens);
    auto box = showBox();
    QVERIFY(box);
    quint64 clock = 1000;
    TAboutBox::setClock([&clock] { return clock; });
    constexpr quint64 closedAt = 5000;
    QList<QPoint> shownAt;
    QMenu* menu = box->PopupMenu1;
    connect(menu, &QMenu::aboutToShow, box.get(), [&] {
        QTimer::singleShot(0, menu, [&] {
            shownAt << menu->pos();
            // The menu stays open a while before it is closed.
            clock = closedAt;
            menu->close();
        });
    });

    box->BitBtn2->click();
    QCOMPARE(shownAt, {box->BitBtn2->mapToGlobal(QPoint(0, box->BitBtn2->height()))});

    clock = closedAt + quint64(later);
    QWidget* second = child(box.get(), button);
    if (second == box->BitBtn2)
        box->BitBtn2->click();
    else
        box->PopupBelowButton(second, menu);
    QCOMPARE(shownAt.size(), opens ? 2 : 1);
    if (opens)
        QCOMPARE(shownAt.last(), second->mapToGlobal(QPoint(0, second->height())));

    // The click it let pass is forgotten: the next one opens the menu.
    if (!opens) {
        box->BitBtn2->click();
        QCOMPARE(shownAt.size(), 2);
    }
}

void TestAboutBox::linksOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");

    QTest::newRow("site") << "Label5"
                          << "http://www.orvante.com/";
    QTest::newRow("acknowledgements")
        << "Credits1"
        << "https://www.orvante.com/blog/credits-and-acknowledgements/";
    QTest::newRow("uninstalling")
        << "Howtouninstall1"
        << "http://www.orvante.com/blog/how-to-uninstall-orvante-software/";
}

void TestAboutBox::linksOpen()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    auto box = showBox();
    QVERIFY(box);

    if (name == "Label5") {
        const QPoint onLink = box->Label5->mapTo(box.get(), box->Label5->rect().center());
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, onLink);
    } else {
        QAction* action = box->findChild<QAction*>(name);
        QVERIFY(action);
        action->trigger();
    }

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
    QTest::newRow("broken link") << "broken link" << false;
    QTest::newRow("folder of that name") << "folder" << false;
}

void TestAboutBox::licence()
{
    QFETCH(QString, setup);
    QFETCH(bool, opens);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("license.txt");
    if (setup == "file") {
        QVERIFY(testfiles::write(path, "Use it well.\n"));
    } else if (setup == "link") {
        QVERIFY(testfiles::write(folder.filePath("terms.txt"), "Use it well.\n"));
        QVERIFY(QFile::link(folder.filePath("terms.txt"), path));
    } else if (setup == "broken link") {
        QVERIFY(QFile::link(folder.filePath("gone.txt"), path));
    } else if (setup == "folder") {
        QVERIFY(QDir(folder.path()).mkdir("license.txt"));
    }
    auto box = showBox(folder.path());
    QVERIFY(box);

    box->LicensePrivacyPolicy1->trigger();

    if (opens) {
        QCOMPARE(m_actions, (QList<ShellAction>{{ShellActions::Action::Open, path}}));
        QVERIFY(m_recorder->boxes.isEmpty());
    } else {
        QVERIFY(m_actions.isEmpty());
        QCOMPARE(m_recorder->boxes.size(), 1);
        QCOMPARE(m_recorder->boxes[0].icon, MessageBoxes::Icon::Error);
        QCOMPARE(m_recorder->boxes[0].caption, "License");
        QCOMPARE(m_recorder->boxes[0].text, "File not found!");
    }
}

void TestAboutBox::escapeCloses_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("window") << "AboutBox";
    QTest::newRow("OK focused") << "BitBtn1";
    QTest::newRow("Info focused") << "BitBtn2";
}

void TestAboutBox::escapeCloses()
{
    QFETCH(QString, focus);
    auto box = showBox();
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowActive(box.get()));
    QWidget* target = child(box.get(), focus);
    target->setFocus();
    if (target != box.get())
        QTRY_VERIFY_WITH_TIMEOUT(target->hasFocus(), kWaitMs);
    QSignalSpy finished(box.get(), &QDialog::finished);

    QTest::keyClick(target, Qt::Key_Escape);

    QVERIFY(!box->isVisible());
    QCOMPARE(finished.count(), 1);
    QVERIFY(m_actions.isEmpty());
}

void TestAboutBox::okCloses()
{
    auto box = showBox();
    QVERIFY(box);
    QSignalSpy finished(box.get(), &QDialog::finished);

    QTest::mouseClick(box->BitBtn1, Qt::LeftButton);

    QVERIFY(!box->isVisible());
    QCOMPARE(finished.count(), 1);
}

void TestAboutBox::openAboutBoxIsModal()
{
    QWidget main;
    main.setGeometry(20, 200, 400, 300);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    QPointer<TAboutBox> opened;
    bool modal = false;
    bool wasVisible = false;
    QTimer::singleShot(0, &main, [&] {
        opened = main.findChild<TAboutBox*>();
        modal = opened && QApplication::activeModalWidget() == opened;
        if (opened) {
            wasVisible = opened->isVisible();
            opened->BitBtn1->click();
        } else if (QApplication::activeModalWidget()) {
            QApplication::activeModalWidget()->close();
        }
    });

    OpenAboutBox(&main);

    QVERIFY(wasVisible);
    QVERIFY(modal);
    // Gone once closed.
    QVERIFY(opened.isNull());
    QVERIFY(!main.findChild<TAboutBox*>());
}

QTEST_MAIN(TestAboutBox)
#include "test_aboutbox.moc"
