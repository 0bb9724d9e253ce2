/*
 * Tests UpdateNotice, a frameless, always-on-top tool window made as a child of m_main. The tests
 * cover its layout and its place near the top right of the primary screen, and how it opens after
 * a delay and gives focus back. They also check the close after a countdown, the link colour that
 * follows the cursor, and which buttons and areas drag it. The rest cover which link addresses are
 * opened and the close button. A shell recorder set once collects opened addresses instead of
 * opening them. openNotice waits for opened and stops the countdown so tests call countDown
 * themselves. Notices are not deleted directly; they go with m_main in cleanup.
 */
#include "controls.h"
#include "gui/updatenotice/updatenotice.h"
#include "widgets/shellactions.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// The download address given to most notices; the link opens it as it is.
const QString kDownload = "https://www.orvante.com/download/tonewright-2.5.0.0.tar.gz";
// The home address the link falls back to when the download address is not accepted.
const QString kHome = "https://www.orvante.com/";

// Waits for something that must come; the test fails only if it never does.
constexpr int kWaitMs = 10000;

} // namespace

class TestUpdateNotice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowAndPlace();
    void opensAndGivesFocusBack();
    void closesAfterCountdown_data();
    void closesAfterCountdown();
    void linkColourFollowsCursor_data();
    void linkColourFollowsCursor();
    void dragging_data();
    void dragging();
    void linkOpensAddress_data();
    void linkOpensAddress();
    void closeButton();

private:
    UpdateNotice* createNotice(const QString& downloadUrl = kDownload);
    UpdateNotice* openNotice(const QString& downloadUrl = kDownload);
    QWidget* child(UpdateNotice* notice, const QString& name) const;

    std::unique_ptr<QWidget> m_main;
    QStringList m_opened;
};

void TestUpdateNotice::initTestCase()
{
    // Set once for the whole run; only OpenUrl actions are kept, in the order they came.
    ShellActions::setRecorder([this](ShellActions::Action action, const QString& target) {
        if (action == ShellActions::Action::OpenUrl)
            m_opened << target;
    });
}

void TestUpdateNotice::init()
{
    m_opened.clear();
    m_main = std::make_unique<QWidget>();
    m_main->setGeometry(20, 200, 400, 300);
    m_main->show();
    // The main window must be active so opensAndGivesFocusBack can see focus return to it.
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

void TestUpdateNotice::cleanup()
{
    m_main.reset();
}

UpdateNotice* TestUpdateNotice::createNotice(const QString& downloadUrl)
{
    // Creating a notice starts its timers; it stays hidden until openTimer fires.
    return new UpdateNotice("Tonewright", "2.5.0.0", downloadUrl, kHome, m_main.get());
}

UpdateNotice* TestUpdateNotice::openNotice(const QString& downloadUrl)
{
    UpdateNotice* notice = createNotice(downloadUrl);
    QSignalSpy opened(notice, &UpdateNotice::opened);
    // Null when the notice never opens or has no countdown timer; every caller checks it with
    // QVERIFY.
    if (!opened.wait(kWaitMs))
        return nullptr;
    // The tests count the seconds themselves.
    auto* countdownTimer = control<QTimer>(notice, "countdownTimer");
    if (!countdownTimer)
        return nullptr;
    countdownTimer->stop();
    return notice;
}

QWidget* TestUpdateNotice::child(UpdateNotice* notice, const QString& name) const
{
    // "updateNotice" names the notice window itself; any other name is looked up as a child by
    // object name.
    return name == "updateNotice" ? notice : control<QWidget>(notice, name.toLatin1().constData());
}

void TestUpdateNotice::windowAndPlace()
{
    UpdateNotice* notice = createNotice();
    const auto* titleLabel = control<QLabel>(notice, "titleLabel");
    const auto* linkLabel = control<QLabel>(notice, "linkLabel");
    const auto* iconImage = control<QLabel>(notice, "iconImage");
    const auto* closeButton = control<QToolButton>(notice, "closeButton");
    QVERIFY(titleLabel && linkLabel && iconImage && closeButton);
    QCOMPARE(notice->windowType(), Qt::Tool);
    QVERIFY(notice->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(notice->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(notice->parentWidget(), m_main.get());
    QCOMPARE(titleLabel->text(), "UPDATE AVAILABLE");
    QCOMPARE(linkLabel->text(), "Click to download Tonewright 2.5.0.0");
    QVERIFY(linkLabel->font().underline());
    QVERIFY(titleLabel->font().bold());
    QVERIFY(!iconImage->pixmap().isNull());
    QVERIFY(!closeButton->icon().pixmap(16, 16).isNull());
    QCOMPARE(closeButton->text(), QString());
    QCOMPARE(iconImage->geometry(), QRect(4, 4, 60, 60));

    QSignalSpy opened(notice, &UpdateNotice::opened);
    QVERIFY(opened.wait(kWaitMs));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A 320×68 window placed 5 px from the right and top edges of the primary screen; on a
    // 1920-wide screen at 0,0 its x is 1920 − 320 − 5 = 1595.
    QCOMPARE(notice->geometry(),
             QRect(screen.x() + screen.width() - 320 - 5, screen.y() + 5, 320, 68));
}

void TestUpdateNotice::opensAndGivesFocusBack()
{
    UpdateNotice* notice = createNotice();
    const auto* openTimer = control<QTimer>(notice, "openTimer");
    const auto* countdownTimer = control<QTimer>(notice, "countdownTimer");
    const auto* hoverTimer = control<QTimer>(notice, "hoverTimer");
    QVERIFY(openTimer && countdownTimer && hoverTimer);
    QVERIFY(!notice->isVisible());
    QVERIFY(openTimer->isActive());
    QVERIFY(countdownTimer->isActive());
    QVERIFY(hoverTimer->isActive());

    QSignalSpy opened(notice, &UpdateNotice::opened);
    QVERIFY(opened.wait(kWaitMs));
    QVERIFY(notice->isVisible());
    QVERIFY(!openTimer->isActive());
    // Retried because the main window becomes active again only after the notice has shown.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), m_main.get(), kWaitMs);
}

void TestUpdateNotice::closesAfterCountdown_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("closes");
    // Ten countdown steps keep the notice open; the eleventh closes it.
    QTest::newRow("ten seconds") << 10 << false;
    QTest::newRow("eleven seconds") << 11 << true;
}

void TestUpdateNotice::closesAfterCountdown()
{
    QFETCH(int, ticks);
    QFETCH(bool, closes);
    UpdateNotice* notice = openNotice();
    QVERIFY(notice);
    auto* countdownTimer = control<QTimer>(notice, "countdownTimer");
    QVERIFY(countdownTimer);
    QSignalSpy closed(notice, &UpdateNotice::closed);

    // All steps but the last run with the timer stopped; it is restarted before the last, so
    // isActive afterwards shows whether that step stopped it.
    for (int tick = 1; tick < ticks; ++tick)
        notice->countDown();
    countdownTimer->start();
    notice->countDown();

    QCOMPARE(countdownTimer->isActive(), !closes);
    if (closes) {
        // The closed signal may come after countDown returns, so it is awaited.
        QVERIFY(closed.wait(kWaitMs));
        QVERIFY(!notice->isVisible());
    } else {
        QVERIFY(notice->isVisible());
        QCOMPARE(closed.count(), 0);
    }
}

void TestUpdateNotice::linkColourFollowsCursor_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QPoint>("point"); // in that widget
    QTest::addColumn<bool>("highlighted");

    QTest::newRow("link centre") << "linkLabel" << QPoint(112, 20) << true;
    QTest::newRow("link corner") << "linkLabel" << QPoint(0, 0) << true;
    // The row names give the intent: 41 px down lies just past the link, while its corner still
    // counts.
    QTest::newRow("just below the link") << "linkLabel" << QPoint(112, 41) << false;
    QTest::newRow("title") << "titleLabel" << QPoint(112, 8) << false;
    QTest::newRow("off the notice") << "updateNotice" << QPoint(-40, 30) << false;
}

void TestUpdateNotice::linkColourFollowsCursor()
{
    QFETCH(QString, widget);
    QFETCH(QPoint, point);
    QFETCH(bool, highlighted);
    UpdateNotice* notice = openNotice();
    QVERIFY(notice);
    const auto* linkLabel = control<QLabel>(notice, "linkLabel");
    const QWidget* target = child(notice, widget);
    QVERIFY(linkLabel && target);
    const QColor highlight = notice->palette().color(QPalette::Highlight);
    const QColor text = notice->palette().color(QPalette::WindowText);
    // The two colours must differ, or the checks below could not tell them apart.
    QVERIFY(highlight != text);
    const QPoint onLink = linkLabel->mapToGlobal(linkLabel->rect().center());
    const QPoint offLink = notice->mapToGlobal(QPoint(-40, 30));

    // Start from the other colour so that the change shows.
    QCursor::setPos(highlighted ? offLink : onLink);
    // Called directly instead of waiting for hoverTimer, so the colour is read right after the
    // cursor moves.
    notice->updateLinkColor();
    QCOMPARE(linkLabel->palette().color(QPalette::WindowText), highlighted ? text : highlight);

    QCursor::setPos(target->mapToGlobal(point));
    notice->updateLinkColor();
    QCOMPARE(linkLabel->palette().color(QPalette::WindowText), highlighted ? highlight : text);
}

void TestUpdateNotice::dragging_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QPoint>("point"); // in that widget
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("to"); // in the notice, outside the widget pressed
    QTest::addColumn<bool>("moves");

    // Targets for the move, each outside the widget pressed, so the release does not land where
    // the press began.
    const QPoint onTitle(150, 10);
    const QPoint onPicture(30, 30);
    // Left and middle buttons drag from the picture, title, right strip and edge; the right button
    // never drags. The link, the text panel and the close button never drag with any button.
    QTest::newRow("picture") << "iconImage" << QPoint(30, 30) << Qt::LeftButton << onTitle << true;
    QTest::newRow("title") << "titleLabel" << QPoint(20, 8) << Qt::LeftButton << onPicture << true;
    QTest::newRow("right strip") << "buttonPanel" << QPoint(11, 44) << Qt::LeftButton << onPicture
                                 << true;
    QTest::newRow("edge") << "outerPanel" << QPoint(65, 34) << Qt::LeftButton << onTitle << true;
    QTest::newRow("middle button")
        << "iconImage" << QPoint(30, 30) << Qt::MiddleButton << onTitle << true;
    QTest::newRow("right button") << "iconImage" << QPoint(30, 30) << Qt::RightButton << onTitle
                                  << false;
    QTest::newRow("right button on the strip")
        << "buttonPanel" << QPoint(11, 44) << Qt::RightButton << onPicture << false;
    QTest::newRow("link") << "linkLabel" << QPoint(112, 20) << Qt::LeftButton << onPicture << false;
    QTest::newRow("link, middle button")
        << "linkLabel" << QPoint(112, 20) << Qt::MiddleButton << onPicture << false;
    QTest::newRow("between title and link")
        << "textPanel" << QPoint(112, 20) << Qt::LeftButton << onPicture << false;
    QTest::newRow("close button") << "closeButton" << QPoint(11, 11) << Qt::LeftButton << onPicture
                                  << false;
    QTest::newRow("close button, middle button")
        << "closeButton" << QPoint(11, 11) << Qt::MiddleButton << onPicture << false;
}

void TestUpdateNotice::dragging()
{
    QFETCH(QString, widget);
    QFETCH(QPoint, point);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, to);
    QFETCH(bool, moves);
    UpdateNotice* notice = openNotice();
    QVERIFY(notice);
    QWidget* target = child(notice, widget);
    QVERIFY(target);
    const QPoint start = target->mapTo(notice, point);
    // The press must land on the widget itself, not on one of its children.
    QCOMPARE(notice->childAt(start), target);
    QVERIFY(notice->childAt(to) != target);

    const QPoint before = notice->pos();
    const QPoint globalTo = notice->mapToGlobal(to);
    QWindow* window = notice->windowHandle();
    // Events go to the notice's QWindow in its own coordinates.
    QTest::mousePress(window, button, {}, start);
    QTest::mouseMove(window, to);
    // Released where the mouse went, wherever the notice is now.
    QTest::mouseRelease(window, button, {}, notice->mapFromGlobal(globalTo));

    // A drag moves the notice by the mouse's offset: pressed at (30,30) on the picture and moved
    // to (150,10), it moves by (120,−20).
    QCOMPARE(notice->pos(), moves ? before + to - start : before);
    QVERIFY(!notice->isDragging());
    QVERIFY(notice->isVisible());
    // Neither a drag nor a press on the link may open an address.
    QVERIFY(m_opened.isEmpty());
}

void TestUpdateNotice::linkOpensAddress_data()
{
    QTest::addColumn<QString>("downloadUrl");
    QTest::addColumn<QString>("opened");

    // Only http and https addresses are opened, with the scheme lowercased. An empty address,
    // other schemes, an address with no host or one that does not parse all fall back to kHome.
    QTest::newRow("https") << kDownload << kDownload;
    QTest::newRow("http") << "http://www.orvante.com/dl"
                          << "http://www.orvante.com/dl";
    QTest::newRow("scheme in capitals") << "HTTPS://www.orvante.com/dl"
                                        << "https://www.orvante.com/dl";
    QTest::newRow("none") << "" << kHome;
    QTest::newRow("local file") << "file:///etc/passwd" << kHome;
    QTest::newRow("script") << "javascript:alert(1)" << kHome;
    QTest::newRow("ftp") << "ftp://www.orvante.com/dl" << kHome;
    QTest::newRow("no host") << "https://" << kHome;
    QTest::newRow("not an address") << "http://exa mple.com/" << kHome;
}

void TestUpdateNotice::linkOpensAddress()
{
    QFETCH(QString, downloadUrl);
    QFETCH(QString, opened);
    UpdateNotice* notice = openNotice(downloadUrl);
    QVERIFY(notice);
    const auto* linkLabel = control<QLabel>(notice, "linkLabel");
    QVERIFY(linkLabel);
    QSignalSpy closed(notice, &UpdateNotice::closed);

    const QPoint onLink = linkLabel->mapTo(notice, linkLabel->rect().center());
    // One click opens exactly one address and closes the notice.
    QTest::mouseClick(notice->windowHandle(), Qt::LeftButton, {}, onLink);

    QCOMPARE(m_opened, QStringList{opened});
    QCOMPARE(closed.count(), 1);
    QVERIFY(!notice->isVisible());
}

void TestUpdateNotice::closeButton()
{
    UpdateNotice* notice = openNotice();
    QVERIFY(notice);
    const auto* closeButton = control<QToolButton>(notice, "closeButton");
    QVERIFY(closeButton);
    QSignalSpy closed(notice, &UpdateNotice::closed);

    const QPoint onButton = closeButton->mapTo(notice, closeButton->rect().center());
    // The close button closes the notice and opens nothing.
    QTest::mouseClick(notice->windowHandle(), Qt::LeftButton, {}, onButton);

    QCOMPARE(closed.count(), 1);
    QVERIFY(!notice->isVisible());
    QVERIFY(m_opened.isEmpty());
}

QTEST_MAIN(TestUpdateNotice)
#include "test_updatenotice.moc"
