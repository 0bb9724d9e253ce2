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

const QString kDownload = "https://www.orvante.com/download/tonewright-2.5.0.0.tar.gz";
const QString kHome = "https://www.orvante.com/";

// Waits for something that must come; the test fails only if it never does.
constexpr int kWaitMs = 10000;

} // namespace

class TestNewVersionNotice : public QObject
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
    TNewVer* createNotice(const QString& downloadUrl = kDownload);
    TNewVer* openNotice(const QString& downloadUrl = kDownload);
    QWidget* child(TNewVer* notice, const QString& name) const;

    std::unique_ptr<QWidget> m_main;
    QStringList m_opened;
};

void TestNewVersionNotice::initTestCase()
{
    ShellActions::setRecorder([this](ShellActions::Action action, const QString& target) {
        if (action == ShellActions::Action::OpenUrl)
            m_opened << target;
    });
}

void TestNewVersionNotice::init()
{
    m_opened.clear();
    m_main = std::make_unique<QWidget>();
    m_main->setGeometry(20, 200, 400, 300);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

void TestNewVersionNotice::cleanup()
{
    m_main.reset();
}

TNewVer* TestNewVersionNotice::createNotice(const QString& downloadUrl)
{
    return new TNewVer("Tonewright", "2.5.0.0", downloadUrl, kHome, m_main.get());
}

TNewVer* TestNewVersionNotice::openNotice(const QString& downloadUrl)
{
    TNewVer* notice = createNotice(downloadUrl);
    QSignalSpy opened(notice, &TNewVer::opened);
    if (!opened.wait(kWaitMs))
        return nullptr;
    // The tests count the seconds themselves.
    notice->TimerClose->stop();
    return notice;
}

QWidget* TestNewVersionNotice::child(TNewVer* notice, const QString& name) const
{
    return name == "TNewVer" ? notice : notice->findChild<QWidget*>(name);
}

void TestNewVersionNotice::windowAndPlace()
{
    TNewVer* notice = createNotice();
    QCOMPARE(notice->windowType(), Qt::Tool);
    QVERIFY(notice->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(notice->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(notice->parentWidget(), m_main.get());
    QCOMPARE(notice->Label1->text(), "UPDATE AVAILABLE");
    QCOMPARE(notice->Label2->text(), "Click to download Tonewright 2.5.0.0");
    QVERIFY(notice->Label2->font().underline());
    QVERIFY(notice->Label1->font().bold());
    QVERIFY(!notice->Image1->pixmap().isNull());
    QVERIFY(!notice->Button1->icon().pixmap(16, 16).isNull());
    QCOMPARE(notice->Button1->text(), QString());
    QCOMPARE(notice->Image1->geometry(), QRect(4, 4, 60, 60));

    QSignalSpy opened(notice, &TNewVer::opened);
    QVERIFY(opened.wait(kWaitMs));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(notice->geometry(),
             QRect(screen.x() + screen.width() - 320 - 5, screen.y() + 5, 320, 68));
}

void TestNewVersionNotice::opensAndGivesFocusBack()
{
    TNewVer* notice = createNotice();
    QVERIFY(!notice->isVisible());
    QVERIFY(notice->TimerStart->isActive());
    QVERIFY(notice->TimerClose->isActive());
    QVERIFY(notice->TimerLink->isActive());

    QSignalSpy opened(notice, &TNewVer::opened);
    QVERIFY(opened.wait(kWaitMs));
    QVERIFY(notice->isVisible());
    QVERIFY(!notice->TimerStart->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), m_main.get(), kWaitMs);
}

void TestNewVersionNotice::closesAfterCountdown_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("closes");
    QTest::newRow("ten seconds") << 10 << false;
    QTest::newRow("eleven seconds") << 11 << true;
}

void TestNewVersionNotice::closesAfterCountdown()
{
    QFETCH(int, ticks);
    QFETCH(bool, closes);
    TNewVer* notice = openNotice();
    QVERIFY(notice);
    QSignalSpy closed(notice, &TNewVer::closed);

    for (int tick = 1; tick < ticks; ++tick)
        notice->TimerCloseTimer();
    notice->TimerClose->start();
    notice->TimerCloseTimer();

    QCOMPARE(notice->TimerClose->isActive(), !closes);
    if (closes) {
        QVERIFY(closed.wait(kWaitMs));
        QVERIFY(!notice->isVisible());
    } else {
        QVERIFY(notice->isVisible());
        QCOMPARE(closed.count(), 0);
    }
}

void TestNewVersionNotice::linkColourFollowsCursor_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QPoint>("point"); // in that widget
    QTest::addColumn<bool>("highlighted");

    QTest::newRow("link centre") << "Label2" << QPoint(112, 20) << true;
    QTest::newRow("link corner") << "Label2" << QPoint(0, 0) << true;
    QTest::newRow("just below the link") << "Label2" << QPoint(112, 41) << false;
    QTest::newRow("title") << "Label1" << QPoint(112, 8) << false;
    QTest::newRow("off the notice") << "TNewVer" << QPoint(-40, 30) << false;
}

void TestNewVersionNotice::linkColourFollowsCursor()
{
    QFETCH(QString, widget);
    QFETCH(QPoint, point);
    QFETCH(bool, highlighted);
    TNewVer* notice = openNotice();
    QVERIFY(notice);
    const QColor highlight = notice->palette().color(QPalette::Highlight);
    const QColor text = notice->palette().color(QPalette::WindowText);
    QVERIFY(highlight != text);
    const QPoint onLink = notice->Label2->mapToGlobal(notice->Label2->rect().center());
    const QPoint offLink = notice->mapToGlobal(QPoint(-40, 30));

    // Start from the other colour so that the change shows.
    QCursor::setPos(highlighted ? offLink : onLink);
    notice->TimerLinkTimer();
    QCOMPARE(notice->Label2->palette().color(QPalette::WindowText), highlighted ? text : highlight);

    QCursor::setPos(child(notice, widget)->mapToGlobal(point));
    notice->TimerLinkTimer();
    QCOMPARE(notice->Label2->palette().color(QPalette::WindowText), highlighted ? highlight : text);
}

void TestNewVersionNotice::dragging_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QPoint>("point"); // in that widget
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("to"); // in the notice, outside the widget pressed
    QTest::addColumn<bool>("moves");

    const QPoint onTitle(150, 10);
    const QPoint onPicture(30, 30);
    QTest::newRow("picture") << "Image1" << QPoint(30, 30) << Qt::LeftButton << onTitle << true;
    QTest::newRow("title") << "Label1" << QPoint(20, 8) << Qt::LeftButton << onPicture << true;
    QTest::newRow("right strip") << "Panel3" << QPoint(11, 44) << Qt::LeftButton << onPicture
                                 << true;
    QTest::newRow("edge") << "Panel1" << QPoint(65, 34) << Qt::LeftButton << onTitle << true;
    QTest::newRow("middle button")
        << "Image1" << QPoint(30, 30) << Qt::MiddleButton << onTitle << true;
    QTest::newRow("right button") << "Image1" << QPoint(30, 30) << Qt::RightButton << onTitle
                                  << false;
    QTest::newRow("right button on the strip")
        << "Panel3" << QPoint(11, 44) << Qt::RightButton << onPicture << false;
    QTest::newRow("link") << "Label2" << QPoint(112, 20) << Qt::LeftButton << onPicture << false;
    QTest::newRow("link, middle button")
        << "Label2" << QPoint(112, 20) << Qt::MiddleButton << onPicture << false;
    QTest::newRow("between title and link")
        << "Panel2" << QPoint(112, 20) << Qt::LeftButton << onPicture << false;
    QTest::newRow("close button") << "Button1" << QPoint(11, 11) << Qt::LeftButton << onPicture
                                  << false;
    QTest::newRow("close button, middle button")
        << "Button1" << QPoint(11, 11) << Qt::MiddleButton << onPicture << false;
}

void TestNewVersionNotice::dragging()
{
    QFETCH(QString, widget);
    QFETCH(QPoint, point);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, to);
    QFETCH(bool, moves);
    TNewVer* notice = openNotice();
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
    QTest::mousePress(window, button, {}, start);
    QTest::mouseMove(window, to);
    // Released where the mouse went, wherever the notice is now.
    QTest::mouseRelease(window, button, {}, notice->mapFromGlobal(globalTo));

    QCOMPARE(notice->pos(), moves ? before + to - start : before);
    QVERIFY(!notice->dragging);
    QVERIFY(notice->isVisible());
    QVERIFY(m_opened.isEmpty());
}

void TestNewVersionNotice::linkOpensAddress_data()
{
    QTest::addColumn<QString>("downloadUrl");
    QTest::addColumn<QString>("opened");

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

void TestNewVersionNotice::linkOpensAddress()
{
    QFETCH(QString, downloadUrl);
    QFETCH(QString, opened);
    TNewVer* notice = openNotice(downloadUrl);
    QVERIFY(notice);
    QSignalSpy closed(notice, &TNewVer::closed);

    const QPoint onLink = notice->Label2->mapTo(notice, notice->Label2->rect().center());
    QTest::mouseClick(notice->windowHandle(), Qt::LeftButton, {}, onLink);

    QCOMPARE(m_opened, QStringList{opened});
    QCOMPARE(closed.count(), 1);
    QVERIFY(!notice->isVisible());
}

void TestNewVersionNotice::closeButton()
{
    TNewVer* notice = openNotice();
    QVERIFY(notice);
    QSignalSpy closed(notice, &TNewVer::closed);

    const QPoint onButton = notice->Button1->mapTo(notice, notice->Button1->rect().center());
    QTest::mouseClick(notice->windowHandle(), Qt::LeftButton, {}, onButton);

    QCOMPARE(closed.count(), 1);
    QVERIFY(!notice->isVisible());
    QVERIFY(m_opened.isEmpty());
}

QTEST_MAIN(TestNewVersionNotice)
#include "test_updatenotice.moc"
