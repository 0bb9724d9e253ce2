#include "core/appstate.h"
#include "gui/feedback/feedbackdialog.h"
#include "service/serviceclient.h"
#include "testserviceserver.h"
#include "widgets/messageboxes.h"
#include "widgets/userdialogs.h"

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QString kPath = "/php/feedback.php";

struct ShownBox
{
    MessageBoxes::Icon icon;
    QString caption;
    QString text;
    bool dialogOpen; // whether the feedback dialog was still on the screen
};

QImage picture(const QIcon& icon, int side)
{
    return icon.pixmap(QSize(side, side)).toImage();
}

TestServiceServer::Reply replyWith(const QByteArray& body, int status = 200)
{
    TestServiceServer::Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// The fields of a request as the "name=value" lines they were sent from.
QStringList sentFields(const TestServiceServer::Request& request)
{
    QStringList fields;
    const auto pairs = TestServiceServer::formFields(request.body);
    for (const auto& [name, value] : pairs)
        fields << name + '=' + value;
    return fields;
}

// "Panel4", or "right:Image1" for another button than the left one.
void press(TFeedbackForm& form, const QString& what)
{
    const QStringList parts = what.split(':');
    const Qt::MouseButton button = parts.size() == 1     ? Qt::LeftButton
                                   : parts[0] == "right" ? Qt::RightButton
                                                         : Qt::MiddleButton;
    auto* target = form.findChild<QWidget*>(parts.last());
    QVERIFY2(target, qPrintable(what));
    // A panel is pressed on its border, where none of its parts lie.
    const QPoint at = qobject_cast<QFrame*>(target) ? QPoint(1, 1) : target->rect().center();
    QTest::mousePress(target, button, {}, at);
    QTest::mouseRelease(target, button, {}, at);
}

} // namespace

class TestFeedbackForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowLayout();
    void panelsToggle_data();
    void panelsToggle();
    void eachPressOfADoubleClickCounts();
    void escapeCloses_data();
    void escapeCloses();
    void returnSendsNothing();
    void memoKeepsAtMostTenThousandCharacters_data();
    void memoKeepsAtMostTenThousandCharacters();
    void sendPostsFieldsInOrder_data();
    void sendPostsFieldsInOrder();
    void emptyMemoBeeps_data();
    void emptyMemoBeeps();
    void invalidAddressIsRefused_data();
    void invalidAddressIsRefused();
    void replyDecides_data();
    void replyDecides();
    void sendingKeepsTheDialogAnswering_data();
    void sendingKeepsTheDialogAnswering();
    void closingWhileSendingDropsTheReply_data();
    void closingWhileSendingDropsTheReply();
    void openFeedbackWaitsAndDeletes();

private:
    // A shown dialog posting to the given server.
    std::unique_ptr<TFeedbackForm> openForm(const TestServiceServer& server);

    std::unique_ptr<TestServiceServer> m_https;
    std::unique_ptr<QWidget> m_mainWindow;
    QList<ShownBox> m_boxes;
    int m_beeps = 0;
    QPointer<TFeedbackForm> m_current;
};

void TestFeedbackForm::initTestCase()
{
    AppState::AppProductName = "Tonewright";
    AppState::AppTitle = "ORVANTE - Tonewright";
    AppState::AppVersion = "2.4.0.0";
    m_https = std::make_unique<TestServiceServer>(TestServiceServer::Mode::Https);
    QVERIFY2(m_https->isListening(), qPrintable(m_https->errorString()));
    SetExtraTrustedCertificates(m_https->certificateFile());
}

void TestFeedbackForm::init()
{
    m_mainWindow = std::make_unique<QWidget>();
    m_boxes.clear();
    m_beeps = 0;
    m_https->setReply(replyWith("OK"));
    m_https->clearRequests();
    MessageBoxes::setRecorder(
        [this](MessageBoxes::Icon icon, const QString& caption, const QString& text) {
            m_boxes.append({icon, caption, text, m_current && m_current->isVisible()});
        });
    UserDialogs::setBeepRecorder([this] { ++m_beeps; });
}

void TestFeedbackForm::cleanup()
{
    // No request of one test may answer into the next.
    QTRY_VERIFY_WITH_TIMEOUT(!FeedbackStillSending(), 30000);
    QCoreApplication::sendPostedEvents();
    MessageBoxes::setRecorder(nullptr);
    UserDialogs::setBeepRecorder(nullptr);
    m_mainWindow.reset();
}

std::unique_ptr<TFeedbackForm> TestFeedbackForm::openForm(const TestServiceServer& server)
{
    auto form = std::make_unique<TFeedbackForm>(m_mainWindow.get());
    form->setEndpoint(server.endpoint(kPath));
    form->show();
    form->activateWindow();
    m_current = form.get();
    return form;
}

void TestFeedbackForm::windowLayout()
{
    TFeedbackForm form(m_mainWindow.get());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.objectName(), QStringLiteral("FeedbackForm"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Tonewright feedback"));
    QCOMPARE(form.endpoint(), Service::FeedbackEndpoint);
    QCOMPARE(form.font().pointSize(), 8);

    // Modal, with only a close box.
    QVERIFY(form.isModal());
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));

    // Fixed size, in the middle of the screen.
    QCOMPARE(form.size(), QSize(525, 326));
    QCOMPARE(form.minimumSize(), QSize(525, 326));
    QCOMPARE(form.maximumSize(), QSize(525, 326));
    const QPoint offCentre =
        form.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 4,
             qPrintable(QString("%1,%2").arg(offCentre.x()).arg(offCentre.y())));

    // The two panels share the top row, one half each, pictures at their left.
    const int half = form.width() / 2;
    QCOMPARE(form.Panel4->y(), form.Panel5->y());
    QVERIFY(form.Panel4->geometry().right() < half);
    QVERIFY(form.Panel5->x() > half);
    QVERIFY(form.Panel4->width() > half - 30);
    QVERIFY(qAbs(form.Panel4->width() - form.Panel5->width()) <= 1);
    const QList<std::tuple<QFrame*, QLabel*, QLabel*, QString, QString>> panels{
        {form.Panel4, form.Image1, form.Panel4Caption, "I like it!", ":/icons/like.svg"},
        {form.Panel5, form.Image2, form.Panel5Caption, "I dislike it!", ":/icons/dislike.svg"}};
    for (const auto& [panel, image, caption, text, icon] : panels) {
        QCOMPARE(image->parentWidget(), panel);
        QCOMPARE(caption->parentWidget(), panel);
        QCOMPARE(caption->text(), text);
        QCOMPARE(image->size(), QSize(32, 32));
        QVERIFY(image->geometry().right() < caption->x());
        QVERIFY(image->x() < panel->width() / 4);
        QCOMPARE(image->pixmap().toImage(), picture(QIcon(icon), 32));
        QVERIFY(!image->pixmap().toImage().isNull());
        QCOMPARE(panel->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(image->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(caption->cursor().shape(), Qt::PointingHandCursor);
    }
    QVERIFY(picture(QIcon(":/icons/like.svg"), 32) != picture(QIcon(":/icons/dislike.svg"), 32));

    QCOMPARE(form.Label1->text(), QStringLiteral("We would really appreciate your feedback."));
    QCOMPARE(form.Label2->text(), QStringLiteral("What did you like or dislike?"));
    QVERIFY(form.Label2->font().bold());
    QVERIFY(!form.Label1->font().bold());
    QCOMPARE(form.Label3->text(), QStringLiteral("Include my e-mail:"));
    QCOMPARE(form.Edit1->maxLength(), 100);
    QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form.BitBtn1->text(), QStringLiteral("Send"));
    QCOMPARE(picture(form.BitBtn1->icon(), 16), picture(QIcon(":/icons/feedback.svg"), 16));
    QVERIFY(!form.BitBtn1->autoDefault());
    QVERIFY(!form.BitBtn1->isDefault());

    // Top to bottom; the address beside its label and Send in the bottom right corner.
    const QList<QWidget*> topToBottom{form.Panel4, form.Label1, form.Label2, form.Memo1,
                                      form.Edit1};
    for (qsizetype i = 1; i < topToBottom.size(); ++i)
        QVERIFY2(topToBottom[i - 1]->geometry().bottom() < topToBottom[i]->geometry().top(),
                 qPrintable(topToBottom[i]->objectName()));
    QVERIFY(form.Memo1->height() > form.height() / 3);
    QVERIFY(form.Memo1->width() > form.width() * 9 / 10);
    QVERIFY(form.Label3->geometry().right() < form.Edit1->x());
    QVERIFY(form.Label3->geometry().intersects(
        QRect(0, form.Edit1->y(), form.width(), form.Edit1->height())));
    QVERIFY(form.Edit1->geometry().right() < form.BitBtn1->x());
    QVERIFY(form.BitBtn1->y() > form.Memo1->geometry().bottom());
    QVERIFY(form.BitBtn1->geometry().right() > form.width() - 20);
    QVERIFY(form.BitBtn1->geometry().bottom() > form.height() - 20);

    // Neither panel starts chosen; both look like buttons.
    QVERIFY(!form.isLiked());
    QVERIFY(!form.isDisliked());
    for (const QFrame* panel : {form.Panel4, form.Panel5}) {
        QVERIFY(panel->autoFillBackground());
        QCOMPARE(panel->frameShadow(), QFrame::Raised);
        QCOMPARE(panel->palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    }
}

void TestFeedbackForm::panelsToggle_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<bool>("liked");
    QTest::addColumn<bool>("disliked");

    QTest::newRow("nothing") << QStringList{} << false << false;
    QTest::newRow("like panel") << QStringList{"Panel4"} << true << false;
    QTest::newRow("like picture") << QStringList{"Image1"} << true << false;
    QTest::newRow("like caption") << QStringList{"Panel4Caption"} << true << false;
    QTest::newRow("dislike panel") << QStringList{"Panel5"} << false << true;
    QTest::newRow("dislike picture") << QStringList{"Image2"} << false << true;
    QTest::newRow("like again unchooses") << QStringList{"Panel4", "Image1"} << false << false;
    QTest::newRow("dislike again unchooses") << QStringList{"Image2", "Panel5"} << false << false;
    QTest::newRow("like three times") << QStringList{"Image1", "Panel4", "Image1"} << true << false;
    QTest::newRow("dislike after like") << QStringList{"Panel4", "Panel5"} << false << true;
    QTest::newRow("like after dislike") << QStringList{"Image2", "Image1"} << true << false;
    QTest::newRow("back and forth")
        << QStringList{"Panel4", "Image2", "Panel4", "Image2"} << false << true;
    QTest::newRow("right button") << QStringList{"right:Panel4"} << false << false;
    QTest::newRow("right button on a picture") << QStringList{"right:Image2"} << false << false;
    QTest::newRow("other buttons keep the choice")
        << QStringList{"Panel5", "right:Panel5", "middle:Image1", "right:Image1"} << false << true;
}

void TestFeedbackForm::panelsToggle()
{
    QFETCH(QStringList, presses);
    QFETCH(bool, liked);
    QFETCH(bool, disliked);

    TFeedbackForm form(m_mainWindow.get());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPalette colours = form.palette();
    QVERIFY(colours.color(QPalette::Highlight) != colours.color(QPalette::Button));
    QVERIFY(colours.color(QPalette::HighlightedText) != colours.color(QPalette::WindowText));

    for (const QString& what : presses)
        press(form, what);
    QCOMPARE(form.isLiked(), liked);
    QCOMPARE(form.isDisliked(), disliked);

    const QList<std::tuple<QFrame*, QLabel*, bool>> panels{
        {form.Panel4, form.Panel4Caption, liked}, {form.Panel5, form.Panel5Caption, disliked}};
    for (const auto& [panel, caption, chosen] : panels) {
        QCOMPARE(panel->palette().color(QPalette::Window),
                 colours.color(chosen ? QPalette::Highlight : QPalette::Button));
        QCOMPARE(caption->palette().color(QPalette::WindowText),
                 colours.color(chosen ? QPalette::HighlightedText : QPalette::WindowText));
        QCOMPARE(panel->frameShadow(), chosen ? QFrame::Sunken : QFrame::Raised);
    }
}

void TestFeedbackForm::eachPressOfADoubleClickCounts()
{
    TFeedbackForm form(m_mainWindow.get());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Through the window, as the system delivers it: the second press arrives as a double
    // click, and both presses toggle.
    const QPoint onImage = form.Image1->mapTo(&form, form.Image1->rect().center());
    QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {}, onImage);
    QVERIFY(!form.isLiked());
    QVERIFY(!form.isDisliked());
    QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, onImage);
    QVERIFY(form.isLiked());
}

void TestFeedbackForm::escapeCloses_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("memo") << "Memo1";
    QTest::newRow("address") << "Edit1";
    QTest::newRow("send button") << "BitBtn1";
}

void TestFeedbackForm::escapeCloses()
{
    QFETCH(QString, control);
    const auto form = openForm(*m_https);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTest::keyClicks(form->Memo1, "unsent words");
    auto* target = form->findChild<QWidget*>(control);
    QVERIFY(target);
    target->setFocus();

    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Rejected));
    QVERIFY(m_https->requests().isEmpty());
    QVERIFY(m_boxes.isEmpty());
}

void TestFeedbackForm::returnSendsNothing()
{
    const auto form = openForm(*m_https);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTest::keyClicks(form->Memo1, "first");
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    QTest::keyClicks(form->Memo1, "second");
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("first\nsecond"));

    QTest::keyClicks(form->Edit1, "me@example.com");
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QVERIFY(form->isVisible());
    QVERIFY(m_https->requests().isEmpty());
    QVERIFY(m_boxes.isEmpty());
}

void TestFeedbackForm::memoKeepsAtMostTenThousandCharacters_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("kept");

    const QString full(10000, 'x');
    QTest::newRow("up to the limit") << QString(9998, 'x') << "yz" << QString(9998, 'x') + "yz";
    QTest::newRow("one over") << QString(9998, 'x') << "yz!" << QString(9998, 'x') + "yz";
    QTest::newRow("full memo") << full << "more" << full;
    QTest::newRow("long paste") << "" << QString(12000, 'p') << QString(10000, 'p');
    QTest::newRow("line breaks count")
        << QString(9997, 'x') << "\n\n\nz" << QString(9997, 'x') + "\n\n\n";
}

void TestFeedbackForm::memoKeepsAtMostTenThousandCharacters()
{
    QFETCH(QString, before);
    QFETCH(QString, added);
    QFETCH(QString, kept);

    TFeedbackForm form(m_mainWindow.get());
    form.Memo1->setPlainText(before);
    form.Memo1->moveCursor(QTextCursor::End);
    form.Memo1->insertPlainText(added);
    QCOMPARE(form.Memo1->toPlainText(), kept);
}

void TestFeedbackForm::sendPostsFieldsInOrder_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("fields");

    const QStringList head{"cmd=feedback", "appname=ORVANTE - Tonewright", "version=2.4.0.0"};
    QTest::newRow("dislike") << "Panel5"
                             << "  slow start\n"
                             << "" << head + QStringList{"feedback=I dislike it!\rslow start"};
    QTest::newRow("like") << "Image1"
                          << "great"
                          << "" << head + QStringList{"feedback=I like it!\rgreat"};
    QTest::newRow("no panel") << ""
                              << "\tjust words "
                              << "" << head + QStringList{"feedback=just words"};
    QTest::newRow("address of blanks") << ""
                                       << "words"
                                       << "   " << head + QStringList{"feedback=words"};
    QTest::newRow("address last") << "Panel4"
                                  << "two\nlines\n\n"
                                  << " me@example.com "
                                  << head + QStringList{"feedback=I like it!\rtwo\r\nlines",
                                                        "email=me@example.com"};
    QTest::newRow("letters beyond ASCII")
        << ""
        << "çok güzel & 100% = good"
        << "a.b+c@d-e.fg"
        << head + QStringList{"feedback=çok güzel & 100% = good", "email=a.b+c@d-e.fg"};
}

void TestFeedbackForm::sendPostsFieldsInOrder()
{
    QFETCH(QString, panel);
    QFETCH(QString, memo);
    QFETCH(QString, address);
    QFETCH(QStringList, fields);

    const auto form = openForm(*m_https);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    if (!panel.isEmpty())
        press(*form, panel);
    form->Memo1->setPlainText(memo);
    QTest::keyClicks(form->Edit1, address);

    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 30000);
    const QList<TestServiceServer::Request> requests = m_https->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("POST"));
    QCOMPARE(requests[0].path, kPath.toUtf8());
    QCOMPARE(sentFields(requests[0]), fields);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(m_beeps, 0);
}

void TestFeedbackForm::emptyMemoBeeps_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks and line breaks") << " \n\t\n  "
                                            << "me@example.com";
    // The memo is looked at first.
    QTest::newRow("invalid address too") << "\n"
                                         << "not an address";
}

void TestFeedbackForm::emptyMemoBeeps()
{
    QFETCH(QString, memo);
    QFETCH(QString, address);

    const auto form = openForm(*m_https);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    press(*form, "Panel4");
    form->Memo1->setPlainText(memo);
    form->Edit1->setText(address);
    form->Edit1->setFocus();

    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_beeps, 1);
    QCOMPARE(form->focusWidget(), form->Memo1);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_https->requests().isEmpty());
    QVERIFY(form->isVisible());
    QVERIFY(form->isLiked());
}

void TestFeedbackForm::invalidAddressIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("no dot after @") << "me@example";
    QTest::newRow("blank inside") << " me @example.com ";
    QTest::newRow("ends with a dot") << "me@example.com.";
}

void TestFeedbackForm::invalidAddressIsRefused()
{
    QFETCH(QString, address);

    const auto form = openForm(*m_https);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->Memo1->setPlainText("words");
    form->Edit1->setText(address);
    form->Memo1->setFocus();

    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].icon, MessageBoxes::Icon::Error);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Failure"));
    QCOMPARE(m_boxes[0].text, QStringLiteral("Invalid e-mail address!"));
    QCOMPARE(form->focusWidget(), form->Edit1);
    QCOMPARE(m_beeps, 0);
    QVERIFY(m_https->requests().isEmpty());
    QVERIFY(form->isVisible());
    QCOMPARE(form->Edit1->text(), address);
}

void TestFeedbackForm::replyDecides_data()
{
    QTest::addColumn<bool>("plainServer"); // the endpoint answers plain HTTP only
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("success");

    QTest::newRow("OK") << false << 200 << QByteArray("OK") << true;
    QTest::newRow("OK and a line break") << false << 200 << QByteArray("OK\n") << true;
    QTest::newRow("OK between blanks") << false << 200 << QByteArray("\r\n OK\t\r\n") << true;
    QTest::newRow("lower case") << false << 200 << QByteArray("ok") << false;
    QTest::newRow("OK with a full stop") << false << 200 << QByteArray("OK.") << false;
    QTest::newRow("a second line") << false << 200 << QByteArray("OK\nmore") << false;
    QTest::newRow("empty") << false << 200 << QByteArray() << false;
    QTest::newRow("plain HTTP after HTTPS failed") << true << 200 << QByteArray("OK") << true;
    QTest::newRow("plain HTTP refuses") << true << 500 << QByteArray("OK") << false;
}

void TestFeedbackForm::replyDecides()
{
    QFETCH(bool, plainServer);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, success);

    std::unique_ptr<TestServiceServer> plain;
    TestServiceServer* server = m_https.get();
    if (plainServer) {
        plain = std::make_unique<TestServiceServer>(TestServiceServer::Mode::Http);
        QVERIFY2(plain->isListening(), qPrintable(plain->errorString()));
        server = plain.get();
    }
    server->setReply(replyWith(reply, status));

    const auto form = openForm(*server);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    press(*form, "Image2");
    form->Memo1->setPlainText("the words\nas typed ");
    form->Edit1->setText(" me@example.com");

    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 30000);
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(sentFields(server->requests()[0]).value(3),
             QStringLiteral("feedback=I dislike it!\rthe words\r\nas typed"));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(form->BitBtn1->isEnabled());
    // The box shows over the dialog.
    QVERIFY(m_boxes[0].dialogOpen);
    if (success) {
        QCOMPARE(m_boxes[0].icon, MessageBoxes::Icon::Information);
        QCOMPARE(m_boxes[0].caption, QStringLiteral("Success"));
        QCOMPARE(m_boxes[0].text, QStringLiteral("Your feedback is received.\r\rThank you!"));
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(m_boxes[0].icon, MessageBoxes::Icon::Error);
        QCOMPARE(m_boxes[0].caption, QStringLiteral("Failure"));
        QCOMPARE(m_boxes[0].text, QStringLiteral("Something went wrong. Your feedback could not "
                                                 "be delivered.\r\rPlease try again later."));
        QVERIFY(form->isVisible());
        QCOMPARE(form->result(), 0);
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("the words\nas typed "));
        QCOMPARE(form->Edit1->text(), QStringLiteral(" me@example.com"));
        QVERIFY(form->isDisliked());
        QVERIFY(!form->isLiked());
    }
    QCOMPARE(m_beeps, 0);
}

void TestFeedbackForm::sendingKeepsTheDialogAnswering_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("success");
    QTest::newRow("received") << QByteArray("OK") << true;
    QTest::newRow("refused") << QByteArray("ERROR") << false;
}

void TestFeedbackForm::sendingKeepsTheDialogAnswering()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, success);

    // Well within the 3000 ms the request may take.
    TestServiceServer::Reply slow = replyWith(reply);
    slow.delayMs = 1500;
    m_https->setReply(slow);

    const auto form = openForm(*m_https);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->Memo1->setPlainText("words");

    // What the dialog looked like at each tick of the event loop while the request was out.
    int ticks = 0;
    int ticksSendEnabled = 0;
    int ticksWithoutBusyCursor = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (!form->isSending())
            return;
        ++ticks;
        ticksSendEnabled += form->BitBtn1->isEnabled() ? 1 : 0;
        const QCursor* cursor = QApplication::overrideCursor();
        ticksWithoutBusyCursor += cursor && cursor->shape() == Qt::BusyCursor ? 0 : 1;
    });
    ticker.start(20);

    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QVERIFY(form->isSending());
    QVERIFY(!form->BitBtn1->isEnabled());
    QVERIFY(m_boxes.isEmpty());
    // Typing still reaches the memo.
    form->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(form->Memo1, " more");
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("words more"));

    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 30000);
    QVERIFY2(ticks >= 5, qPrintable(QString("%1 ticks while sending").arg(ticks)));
    QCOMPARE(ticksSendEnabled, 0);
    QCOMPARE(ticksWithoutBusyCursor, 0);
    QCOMPARE(m_https->requests().size(), 1);
    QCOMPARE(sentFields(m_https->requests()[0]).value(3), QStringLiteral("feedback=words"));
    QVERIFY(!form->isSending());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(m_boxes[0].dialogOpen);
    QCOMPARE(m_boxes[0].caption, success ? QStringLiteral("Success") : QStringLiteral("Failure"));
    QCOMPARE(form->isVisible(), !success);
    QVERIFY(form->BitBtn1->isEnabled());
}

void TestFeedbackForm::closingWhileSendingDropsTheReply_data()
{
    QTest::addColumn<bool>("deleteOnClose");
    QTest::newRow("closed") << false;
    QTest::newRow("closed and deleted") << true;
}

void TestFeedbackForm::closingWhileSendingDropsTheReply()
{
    QFETCH(bool, deleteOnClose);

    TestServiceServer::Reply slow = replyWith("OK");
    slow.delayMs = 1000;
    m_https->setReply(slow);

    std::unique_ptr<TFeedbackForm> owned = openForm(*m_https);
    QPointer<TFeedbackForm> form = owned.get();
    if (deleteOnClose) {
        form->setAttribute(Qt::WA_DeleteOnClose);
        (void)owned.release();
    }
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->Memo1->setPlainText("words");

    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QVERIFY(form->isSending());
    QTest::keyClick(form->Memo1, Qt::Key_Escape);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    if (deleteOnClose)
        QTRY_VERIFY(form.isNull());
    else
        QVERIFY(!form->isVisible());

    // The request goes out all the same; its reply reaches no dialog and shows no box.
    QTRY_VERIFY_WITH_TIMEOUT(!FeedbackStillSending(), 30000);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_https->requests().size(), 1);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    if (!deleteOnClose) {
        QVERIFY(!form->isSending());
        QVERIFY(form->BitBtn1->isEnabled());
        QCOMPARE(form->result(), int(QDialog::Rejected));
    }
}

void TestFeedbackForm::openFeedbackWaitsAndDeletes()
{
    QPointer<TFeedbackForm> seen;
    bool modal = false;
    QWidget* parent = nullptr;
    QTimer::singleShot(0, this, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        seen = qobject_cast<TFeedbackForm*>(shown);
        if (!seen) {
            if (shown)
                shown->close();
            return;
        }
        modal = seen->isModal() && seen->isVisible();
        parent = seen->parentWidget();
        QTest::keyClick(seen->Memo1, Qt::Key_Escape);
    });
    OpenFeedback(m_mainWindow.get());

    QVERIFY(modal);
    QCOMPARE(parent, m_mainWindow.get());
    // Gone once closed.
    QVERIFY(seen.isNull());
    QVERIFY(m_mainWindow->findChildren<TFeedbackForm*>().isEmpty());
}

QTEST_MAIN(TestFeedbackForm)
#include "test_feedbackdialog.moc"
