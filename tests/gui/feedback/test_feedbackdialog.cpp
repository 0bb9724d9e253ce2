/*
 * Drives the feedback dialog from the outside with Qt Test: each slot builds a dialog under a
 * throwaway main window, presses, types or clicks on its named children, and checks the widgets,
 * the posted form fields and the boxes and beeps that result. A local server started once in
 * initTestCase records each request and answers with whatever Reply the current test set, so tests
 * can choose success, refusal, a slow reply or a plain-HTTP-only endpoint. init swaps message
 * boxes and beeps for recorders that append to m_boxes and count m_beeps. cleanup waits until no
 * feedback is still being sent before removing them, so a late reply cannot land in the next test.
 * openDialog points the dialog at the test server and remembers it in m_current, which the box
 * recorder reads to note whether the dialog was still visible.
 */
#include "controls.h"
#include "gui/feedback/feedbackdialog.h"
#include "service/feedbacksender.h"
#include "service/serviceclient.h"
#include "testserviceserver.h"
#include "widgets/messageboxes.h"
#include "widgets/pictures.h"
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

// Path appended to the server's endpoint; tests check that each request arrived at exactly this
// path.
const QString kPath = "/php/feedback.php";

// One message box as the recorder saw it, kept in arrival order in m_boxes.
struct ShownBox
{
    MessageBoxes::Icon icon;
    QString caption;
    QString text;
    bool dialogOpen; // whether the feedback dialog was still on the screen
};

// Renders an icon at side by side pixels so two icons can be compared by their pixels.
QImage picture(const QIcon& icon, int side)
{
    return icon.pixmap(QSize(side, side)).toImage();
}

// Builds a server reply with status 200 by default, so replyWith("OK") is a plain success body;
// the other Reply members keep their default-constructed values.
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
    // Pairs come back in the order they were posted, which lets sendPostsFieldsInOrder compare
    // whole lists. There, index 3 is the feedback field after cmd, appname and version.
    const auto pairs = TestServiceServer::formFields(request.body);
    for (const auto& [name, value] : pairs)
        fields << name + '=' + value;
    return fields;
}

// "likePanel", or "right:likeImage" for another button than the left one.
void press(FeedbackDialog& dialog, const QString& what)
{
    // Splitting on ':' gives one part for a plain name, so "likePanel" is a left press.
    // "right:likeImage" gives two parts and a right press. Any other prefix, such as
    // "middle:likeImage", falls to the middle button. The widget name is always the last part.
    const QStringList parts = what.split(':');
    const Qt::MouseButton button = parts.size() == 1     ? Qt::LeftButton
                                   : parts[0] == "right" ? Qt::RightButton
                                                         : Qt::MiddleButton;
    // findChild searches the whole tree, so images and captions inside a panel are found too. A
    // missing name fails the test with the spec as its message and returns from press without
    // pressing.
    auto* target = dialog.findChild<QWidget*>(parts.last());
    QVERIFY2(target, qPrintable(what));
    // A panel is pressed on its border, where none of its parts lie.
    const QPoint at = qobject_cast<QFrame*>(target) ? QPoint(1, 1) : target->rect().center();
    QTest::mousePress(target, button, {}, at);
    QTest::mouseRelease(target, button, {}, at);
}

} // namespace

// Holds the state the slots share. The HTTPS server lives for the whole run, while the main
// window, recorded boxes, beep count and current dialog are reset in init for each test and each
// data row.
class TestFeedbackDialog : public QObject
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
    void messageKeepsAtMostTenThousandCharacters_data();
    void messageKeepsAtMostTenThousandCharacters();
    void sendPostsFieldsInOrder_data();
    void sendPostsFieldsInOrder();
    void emptyMessageBeeps_data();
    void emptyMessageBeeps();
    void invalidAddressIsRefused_data();
    void invalidAddressIsRefused();
    void replyDecides_data();
    void replyDecides();
    void sendingKeepsTheDialogAnswering_data();
    void sendingKeepsTheDialogAnswering();
    void closingWhileSendingDropsTheReply_data();
    void closingWhileSendingDropsTheReply();
    void closingWhileSendingHandsTheReplyOn_data();
    void closingWhileSendingHandsTheReplyOn();
    void openFeedbackDialogWaitsAndDeletes();

private:
    // A shown dialog posting to the given server.
    std::unique_ptr<FeedbackDialog> openDialog(const TestServiceServer& server);

    // Created once in initTestCase and kept for every test; its per-test state is its reply and
    // its request list, both reset in init.
    std::unique_ptr<TestServiceServer> m_https;
    // Parent for every dialog; reset in cleanup so nothing parented to it outlives one test row.
    std::unique_ptr<QWidget> m_mainWindow;
    QList<ShownBox> m_boxes;
    int m_beeps = 0;
    // Guarded pointer that reads as null once the dialog is deleted, so the box recorder reports
    // dialogOpen as false instead of touching a deleted dialog.
    QPointer<FeedbackDialog> m_current;
    // These strings reappear in the posted form: the first two as appname "ORVANTE - Tonewright"
    // and the last as version. The second also appears in the window title "Tonewright feedback".
    const AppInfo m_info{"ORVANTE", "Tonewright", "2.4.0.0"};
};

void TestFeedbackDialog::initTestCase()
{
    m_https = std::make_unique<TestServiceServer>(TestServiceServer::Mode::Https);
    // Every later test depends on this server, so a server that is not listening stops the run
    // here with its error string.
    QVERIFY2(m_https->isListening(), qPrintable(m_https->errorString()));
    // The certificate is registered before any dialog exists, so it is in place for every HTTPS
    // post in the run.
    setExtraTrustedCertificates(m_https->certificateFile());
}

void TestFeedbackDialog::init()
{
    // A fresh parent per row, so child dialogs and late-reply senders from earlier rows are gone.
    m_mainWindow = std::make_unique<QWidget>();
    m_boxes.clear();
    m_beeps = 0;
    // The default answer is status 200 with body "OK", which replyDecides treats as success; tests
    // that need another answer override it after init.
    m_https->setReply(replyWith("OK"));
    m_https->clearRequests();
    // Each box is recorded with whether the dialog was visible at that instant. m_current is null
    // if no dialog came from openDialog or if that dialog is already deleted.
    MessageBoxes::setRecorder(
        [this](MessageBoxes::Icon icon, const QString& caption, const QString& text) {
            m_boxes.append({icon, caption, text, m_current && m_current->isVisible()});
        });
    UserDialogs::setBeepRecorder([this] { ++m_beeps; });
}

void TestFeedbackDialog::cleanup()
{
    // No request of one test may answer into the next.
    QTRY_VERIFY_WITH_TIMEOUT(!feedbackStillSending(), 30000);
    // Delivers events posted by the finished request while the recorders are still installed, so
    // their effects are counted against this test rather than the next.
    QCoreApplication::sendPostedEvents();
    // The recorders capture this object; clearing them keeps any later box or beep from writing
    // into the test after its row ends.
    MessageBoxes::setRecorder(nullptr);
    UserDialogs::setBeepRecorder(nullptr);
    // Deleting the main window also deletes whatever is still parented to it.
    m_mainWindow.reset();
}

std::unique_ptr<FeedbackDialog> TestFeedbackDialog::openDialog(const TestServiceServer& server)
{
    // The dialog is parented to the main window and also owned by the unique_ptr; destroying the
    // pointer first removes the dialog from its parent, so it is deleted once. Callers that hand
    // ownership to WA_DeleteOnClose must release the pointer.
    auto dialog = std::make_unique<FeedbackDialog>(m_info, m_mainWindow.get());
    // Without this call the dialog keeps its default endpoint, Service::kFeedbackEndpoint, as
    // windowLayout checks.
    dialog->setEndpoint(server.endpoint(kPath));
    dialog->show();
    dialog->activateWindow();
    m_current = dialog.get();
    return dialog;
}

void TestFeedbackDialog::windowLayout()
{
    // No server is set, because only the look and the default state are checked and nothing is
    // sent.
    FeedbackDialog dialog(m_info, m_mainWindow.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.objectName(), QStringLiteral("feedbackDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Tonewright feedback"));
    QCOMPARE(dialog.endpoint(), Service::kFeedbackEndpoint);
    QCOMPARE(dialog.font().pointSize(), 8);

    // Modal, with only a close box.
    QVERIFY(dialog.isModal());
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));

    // Fixed size, in the middle of the screen.
    QCOMPARE(dialog.size(), QSize(525, 326));
    // Minimum and maximum equal to the size pin the dialog at 525 by 326.
    QCOMPARE(dialog.minimumSize(), QSize(525, 326));
    QCOMPARE(dialog.maximumSize(), QSize(525, 326));
    // The centre is compared against the primary screen's available area. A Manhattan distance of
    // up to 4 pixels allows small rounding, so an offset of (2, -2) still passes.
    const QPoint offCentre =
        dialog.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 4,
             qPrintable(QString("%1,%2").arg(offCentre.x()).arg(offCentre.y())));

    auto* likePanel = control<QFrame>(&dialog, "likePanel");
    auto* dislikePanel = control<QFrame>(&dialog, "dislikePanel");
    auto* appreciationLabel = control<QLabel>(&dialog, "appreciationLabel");
    auto* questionLabel = control<QLabel>(&dialog, "questionLabel");
    auto* messageEdit = control<QPlainTextEdit>(&dialog, "messageEdit");
    auto* emailLabel = control<QLabel>(&dialog, "emailLabel");
    auto* emailEdit = control<QLineEdit>(&dialog, "emailEdit");
    auto* sendButton = control<QPushButton>(&dialog, "sendButton");
    // Each lookup may return null. All eight are checked before any is used, so a renamed child
    // fails here rather than crashing below.
    for (const QWidget* found : std::initializer_list<const QWidget*>{
             likePanel, dislikePanel, appreciationLabel, questionLabel, messageEdit, emailLabel,
             emailEdit, sendButton})
        QVERIFY(found);

    // The two panels share the top row, one half each, pictures at their left.
    const int half = dialog.width() / 2;
    QCOMPARE(likePanel->y(), dislikePanel->y());
    QVERIFY(likePanel->geometry().right() < half);
    QVERIFY(dislikePanel->x() > half);
    // With the width fixed at 525, half is 262, so the like panel must end left of x 262 and be
    // wider than 232 pixels. The two panels may differ by one pixel.
    QVERIFY(likePanel->width() > half - 30);
    QVERIFY(qAbs(likePanel->width() - dislikePanel->width()) <= 1);
    const QList<std::tuple<QFrame*, QLabel*, QLabel*, QString, QString>> panels{
        {likePanel, control<QLabel>(&dialog, "likeImage"), control<QLabel>(&dialog, "likeCaption"),
         "I like it!", ":/icons/like"},
        {dislikePanel, control<QLabel>(&dialog, "dislikeImage"),
         control<QLabel>(&dialog, "dislikeCaption"), "I dislike it!", ":/icons/dislike"}};
    for (const auto& [panel, image, caption, text, icon] : panels) {
        QVERIFY(image);
        QVERIFY(caption);
        QCOMPARE(image->parentWidget(), panel);
        QCOMPARE(caption->parentWidget(), panel);
        QCOMPARE(caption->text(), text);
        QCOMPARE(image->size(), QSize(32, 32));
        QVERIFY(image->geometry().right() < caption->x());
        QVERIFY(image->x() < panel->width() / 4);
        QCOMPARE(image->pixmap().toImage(), picture(Pictures::iconAt(icon), 32));
        // Comparing against the rendered resource icon alone would pass if both were empty, so the
        // pixmap is also checked to be non-null.
        QVERIFY(!image->pixmap().toImage().isNull());
        QCOMPARE(panel->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(image->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(caption->cursor().shape(), Qt::PointingHandCursor);
    }
    // Catches both panels showing the same picture, which the per-panel comparison cannot see.
    QVERIFY(picture(Pictures::iconAt(":/icons/like"), 32) !=
            picture(Pictures::iconAt(":/icons/dislike"), 32));

    QCOMPARE(appreciationLabel->text(),
             QStringLiteral("We would really appreciate your feedback."));
    QCOMPARE(questionLabel->text(), QStringLiteral("What did you like or dislike?"));
    QVERIFY(questionLabel->font().bold());
    QVERIFY(!appreciationLabel->font().bold());
    QCOMPARE(emailLabel->text(), QStringLiteral("Include my e-mail:"));
    QCOMPARE(emailEdit->maxLength(), 100);
    QCOMPARE(messageEdit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(sendButton->text(), QStringLiteral("Send"));
    QCOMPARE(picture(sendButton->icon(), 16), picture(Pictures::iconAt(":/icons/feedback"), 16));
    // Send is neither default nor auto-default, so Return in a line edit does not press it;
    // returnSendsNothing relies on this.
    QVERIFY(!sendButton->autoDefault());
    QVERIFY(!sendButton->isDefault());

    // Top to bottom; the address beside its label and Send in the bottom right corner.
    const QList<QWidget*> topToBottom{likePanel, appreciationLabel, questionLabel, messageEdit,
                                      emailEdit};
    // Each widget's bottom must lie above the next one's top, so the listed order is also the
    // vertical order with no overlap. The name of the widget that breaks this is reported.
    for (qsizetype i = 1; i < topToBottom.size(); ++i)
        QVERIFY2(topToBottom[i - 1]->geometry().bottom() < topToBottom[i]->geometry().top(),
                 qPrintable(topToBottom[i]->objectName()));
    // With the fixed size, this means more than 108 pixels high and more than 472 wide, after
    // integer division.
    QVERIFY(messageEdit->height() > dialog.height() / 3);
    QVERIFY(messageEdit->width() > dialog.width() * 9 / 10);
    QVERIFY(emailLabel->geometry().right() < emailEdit->x());
    // The label counts as beside the address if it overlaps the full-width band at the address's
    // height.
    QVERIFY(emailLabel->geometry().intersects(
        QRect(0, emailEdit->y(), dialog.width(), emailEdit->height())));
    QVERIFY(emailEdit->geometry().right() < sendButton->x());
    QVERIFY(sendButton->y() > messageEdit->geometry().bottom());
    // For the fixed size, Send's right edge must pass 505 and its bottom must pass 306.
    QVERIFY(sendButton->geometry().right() > dialog.width() - 20);
    QVERIFY(sendButton->geometry().bottom() > dialog.height() - 20);

    // Neither panel starts chosen; both look like buttons.
    QVERIFY(!dialog.isLiked());
    QVERIFY(!dialog.isDisliked());
    // An unchosen panel fills its background with the dialog's Button colour and stands Raised;
    // panelsToggle checks the chosen look.
    for (const QFrame* panel : {likePanel, dislikePanel}) {
        QVERIFY(panel->autoFillBackground());
        QCOMPARE(panel->frameShadow(), QFrame::Raised);
        QCOMPARE(panel->palette().color(QPalette::Window),
                 dialog.palette().color(QPalette::Button));
    }
}

void TestFeedbackDialog::panelsToggle_data()
{
    // Each row lists presses in order, in press()'s "button:name" form, and the liked and disliked
    // states expected after the last one.
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<bool>("liked");
    QTest::addColumn<bool>("disliked");

    QTest::newRow("nothing") << QStringList{} << false << false;
    QTest::newRow("like panel") << QStringList{"likePanel"} << true << false;
    QTest::newRow("like picture") << QStringList{"likeImage"} << true << false;
    QTest::newRow("like caption") << QStringList{"likeCaption"} << true << false;
    QTest::newRow("dislike panel") << QStringList{"dislikePanel"} << false << true;
    QTest::newRow("dislike picture") << QStringList{"dislikeImage"} << false << true;
    // A second left press on any part of the same panel unchooses it, and three presses leave it
    // chosen.
    QTest::newRow("like again unchooses")
        << QStringList{"likePanel", "likeImage"} << false << false;
    QTest::newRow("dislike again unchooses")
        << QStringList{"dislikeImage", "dislikePanel"} << false << false;
    QTest::newRow("like three times")
        << QStringList{"likeImage", "likePanel", "likeImage"} << true << false;
    // Choosing one panel clears the other, so the two are never both chosen in these rows.
    QTest::newRow("dislike after like")
        << QStringList{"likePanel", "dislikePanel"} << false << true;
    QTest::newRow("like after dislike")
        << QStringList{"dislikeImage", "likeImage"} << true << false;
    QTest::newRow("back and forth")
        << QStringList{"likePanel", "dislikeImage", "likePanel", "dislikeImage"} << false << true;
    // Only the left button toggles. Right and middle presses neither choose nor clear, as the last
    // row shows by keeping dislike.
    QTest::newRow("right button") << QStringList{"right:likePanel"} << false << false;
    QTest::newRow("right button on a picture")
        << QStringList{"right:dislikeImage"} << false << false;
    QTest::newRow("other buttons keep the choice")
        << QStringList{"dislikePanel", "right:dislikePanel", "middle:likeImage", "right:likeImage"}
        << false << true;
}

void TestFeedbackDialog::panelsToggle()
{
    QFETCH(QStringList, presses);
    QFETCH(bool, liked);
    QFETCH(bool, disliked);

    FeedbackDialog dialog(m_info, m_mainWindow.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPalette colours = dialog.palette();
    // The chosen look is told apart only by palette roles. The checks below mean something only if
    // Highlight differs from Button and HighlightedText from WindowText in this style.
    QVERIFY(colours.color(QPalette::Highlight) != colours.color(QPalette::Button));
    QVERIFY(colours.color(QPalette::HighlightedText) != colours.color(QPalette::WindowText));

    for (const QString& what : presses)
        press(dialog, what);
    QCOMPARE(dialog.isLiked(), liked);
    QCOMPARE(dialog.isDisliked(), disliked);

    const QList<std::tuple<QFrame*, QLabel*, bool>> panels{
        {control<QFrame>(&dialog, "likePanel"), control<QLabel>(&dialog, "likeCaption"), liked},
        {control<QFrame>(&dialog, "dislikePanel"), control<QLabel>(&dialog, "dislikeCaption"),
         disliked}};
    for (const auto& [panel, caption, chosen] : panels) {
        QVERIFY(panel);
        QVERIFY(caption);
        // A chosen panel swaps to Highlight, its caption to HighlightedText and its frame to
        // Sunken. Unchosen panels keep the look windowLayout checks.
        QCOMPARE(panel->palette().color(QPalette::Window),
                 colours.color(chosen ? QPalette::Highlight : QPalette::Button));
        QCOMPARE(caption->palette().color(QPalette::WindowText),
                 colours.color(chosen ? QPalette::HighlightedText : QPalette::WindowText));
        QCOMPARE(panel->frameShadow(), chosen ? QFrame::Sunken : QFrame::Raised);
    }
}

void TestFeedbackDialog::eachPressOfADoubleClickCounts()
{
    FeedbackDialog dialog(m_info, m_mainWindow.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Through the window, as the system delivers it: the second press arrives as a double
    // click, and both presses toggle.
    auto* likeImage = control<QLabel>(&dialog, "likeImage");
    QVERIFY(likeImage);
    // Window coordinates are needed because the events go to the window handle, which passes them
    // to the label under the point.
    const QPoint onImage = likeImage->mapTo(&dialog, likeImage->rect().center());
    // The two presses of the double click toggle liked on and then off again, so both states end
    // false.
    QTest::mouseDClick(dialog.windowHandle(), Qt::LeftButton, {}, onImage);
    QVERIFY(!dialog.isLiked());
    QVERIFY(!dialog.isDisliked());
    // A further single press turns liked on, showing the dialog still answers after a double
    // click.
    QTest::mousePress(dialog.windowHandle(), Qt::LeftButton, {}, onImage);
    QVERIFY(dialog.isLiked());
}

void TestFeedbackDialog::escapeCloses_data()
{
    // Escape is tried from each focusable control, the Send button included.
    QTest::addColumn<QString>("controlName");
    QTest::newRow("memo") << "messageEdit";
    QTest::newRow("address") << "emailEdit";
    QTest::newRow("send button") << "sendButton";
}

void TestFeedbackDialog::escapeCloses()
{
    QFETCH(QString, controlName);
    const auto dialog = openDialog(*m_https);
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Unsent text in the memo shows that Escape closes without sending even when there is
    // something to send.
    QTest::keyClicks(control<QPlainTextEdit>(dialog, "messageEdit"), "unsent words");
    auto* target = dialog->findChild<QWidget*>(controlName);
    QVERIFY(target);
    target->setFocus();

    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    // The result is Rejected, with no request reaching the server and no box recorded.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(m_https->requests().isEmpty());
    QVERIFY(m_boxes.isEmpty());
}

void TestFeedbackDialog::returnSendsNothing()
{
    const auto dialog = openDialog(*m_https);
    auto* messageEdit = control<QPlainTextEdit>(dialog, "messageEdit");
    auto* emailEdit = control<QLineEdit>(dialog, "emailEdit");
    QVERIFY(messageEdit);
    QVERIFY(emailEdit);
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QTest::keyClicks(messageEdit, "first");
    // Return inside the memo inserts a line break instead of closing or sending.
    QTest::keyClick(messageEdit, Qt::Key_Return);
    QTest::keyClicks(messageEdit, "second");
    QCOMPARE(messageEdit->toPlainText(), QStringLiteral("first\nsecond"));

    QTest::keyClicks(emailEdit, "me@example.com");
    // Return in the address line neither sends nor closes, because Send is not a default button.
    QTest::keyClick(emailEdit, Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    QVERIFY(m_https->requests().isEmpty());
    QVERIFY(m_boxes.isEmpty());
}

void TestFeedbackDialog::messageKeepsAtMostTenThousandCharacters_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("kept");

    // Worked cases: 9998 plus "yz" is exactly 10000 and is kept whole. 9998 plus "yz!" is 10001,
    // so only "!" is dropped. A 12000-character paste is cut to its first 10000. 9997 plus three
    // line breaks fills the limit, so each break counts as one character and "z" is dropped.
    const QString full(10000, 'x');
    QTest::newRow("up to the limit") << QString(9998, 'x') << "yz" << QString(9998, 'x') + "yz";
    QTest::newRow("one over") << QString(9998, 'x') << "yz!" << QString(9998, 'x') + "yz";
    QTest::newRow("full memo") << full << "more" << full;
    QTest::newRow("long paste") << "" << QString(12000, 'p') << QString(10000, 'p');
    QTest::newRow("line breaks count")
        << QString(9997, 'x') << "\n\n\nz" << QString(9997, 'x') + "\n\n\n";
}

void TestFeedbackDialog::messageKeepsAtMostTenThousandCharacters()
{
    QFETCH(QString, before);
    QFETCH(QString, added);
    QFETCH(QString, kept);

    // The dialog is never shown, because the limit is checked on text inserted through the
    // editor's API with no key events.
    FeedbackDialog dialog(m_info, m_mainWindow.get());
    auto* messageEdit = control<QPlainTextEdit>(&dialog, "messageEdit");
    QVERIFY(messageEdit);
    messageEdit->setPlainText(before);
    // Inserting at the end is what makes the kept text a prefix of before plus added.
    messageEdit->moveCursor(QTextCursor::End);
    messageEdit->insertPlainText(added);
    QCOMPARE(messageEdit->toPlainText(), kept);
}

void TestFeedbackDialog::sendPostsFieldsInOrder_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("fields");

    // Every post starts with these three fields; appname joins the first two AppInfo strings with
    // " - ".
    const QStringList head{"cmd=feedback", "appname=ORVANTE - Tonewright", "version=2.4.0.0"};
    QTest::newRow("dislike") << "dislikePanel"
                             << "  slow start\n"
                             << "" << head + QStringList{"feedback=I dislike it!\rslow start"};
    QTest::newRow("like") << "likeImage"
                          << "great"
                          << "" << head + QStringList{"feedback=I like it!\rgreat"};
    // With no panel the feedback is the trimmed memo alone. An address made only of blanks sends
    // no email field at all.
    QTest::newRow("no panel") << ""
                              << "\tjust words "
                              << "" << head + QStringList{"feedback=just words"};
    QTest::newRow("address of blanks") << ""
                                       << "words"
                                       << "   " << head + QStringList{"feedback=words"};
    // Inner line breaks go out as \r\n, while trailing ones are trimmed away. The email field,
    // also trimmed, comes after feedback.
    QTest::newRow("address last") << "likePanel"
                                  << "two\nlines\n\n"
                                  << " me@example.com "
                                  << head + QStringList{"feedback=I like it!\rtwo\r\nlines",
                                                        "email=me@example.com"};
    // Non-ASCII letters and the characters &, % and = must survive the round trip through the form
    // body and formFields unchanged.
    QTest::newRow("letters beyond ASCII")
        << ""
        << "çok güzel & 100% = good"
        << "a.b+c@d-e.fg"
        << head + QStringList{"feedback=çok güzel & 100% = good", "email=a.b+c@d-e.fg"};
}

void TestFeedbackDialog::sendPostsFieldsInOrder()
{
    QFETCH(QString, panel);
    QFETCH(QString, memo);
    QFETCH(QString, address);
    QFETCH(QStringList, fields);

    const auto dialog = openDialog(*m_https);
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // An empty panel name means no panel is pressed.
    if (!panel.isEmpty())
        press(*dialog, panel);
    control<QPlainTextEdit>(dialog, "messageEdit")->setPlainText(memo);
    QTest::keyClicks(control<QLineEdit>(dialog, "emailEdit"), address);

    QTest::mouseClick(control<QPushButton>(dialog, "sendButton"), Qt::LeftButton);
    // Sending does not block, so the test waits up to 30 s for the result box, which marks the end
    // of the request.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 30000);
    const QList<TestServiceServer::Request> requests = m_https->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("POST"));
    QCOMPARE(requests[0].path, kPath.toUtf8());
    QCOMPARE(sentFields(requests[0]), fields);
    // The busy cursor must be gone once the box appears, and a valid send never beeps.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(m_beeps, 0);
}

void TestFeedbackDialog::emptyMessageBeeps_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("address");
    // Every memo here is empty or only whitespace once trimmed.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks and line breaks") << " \n\t\n  "
                                            << "me@example.com";
    // The memo is looked at first.
    QTest::newRow("invalid address too") << "\n"
                                         << "not an address";
}

void TestFeedbackDialog::emptyMessageBeeps()
{
    QFETCH(QString, memo);
    QFETCH(QString, address);

    const auto dialog = openDialog(*m_https);
    auto* messageEdit = control<QPlainTextEdit>(dialog, "messageEdit");
    auto* emailEdit = control<QLineEdit>(dialog, "emailEdit");
    QVERIFY(messageEdit);
    QVERIFY(emailEdit);
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // A panel is chosen so the test can show that the choice survives the refused send.
    press(*dialog, "likePanel");
    messageEdit->setPlainText(memo);
    emailEdit->setText(address);
    // Focus starts in the address so that the move back to the memo can be observed.
    emailEdit->setFocus();

    QTest::mouseClick(control<QPushButton>(dialog, "sendButton"), Qt::LeftButton);
    // The refusal is immediate: one beep, no box, nothing posted, and the dialog stays open. In
    // the third row the invalid address is never looked at.
    QCOMPARE(m_beeps, 1);
    QCOMPARE(dialog->focusWidget(), messageEdit);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_https->requests().isEmpty());
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isLiked());
}

void TestFeedbackDialog::invalidAddressIsRefused_data()
{
    QTest::addColumn<QString>("address");
    // Each address fails after the memo check passes: no dot after the @, a blank inside once the
    // ends are trimmed, and a trailing dot.
    QTest::newRow("no dot after @") << "me@example";
    QTest::newRow("blank inside") << " me @example.com ";
    QTest::newRow("ends with a dot") << "me@example.com.";
}

void TestFeedbackDialog::invalidAddressIsRefused()
{
    QFETCH(QString, address);

    const auto dialog = openDialog(*m_https);
    auto* messageEdit = control<QPlainTextEdit>(dialog, "messageEdit");
    auto* emailEdit = control<QLineEdit>(dialog, "emailEdit");
    QVERIFY(messageEdit);
    QVERIFY(emailEdit);
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    messageEdit->setPlainText("words");
    emailEdit->setText(address);
    // Focus is placed in the memo so the move to the address field shows the dialog pointing at
    // the bad input.
    messageEdit->setFocus();

    QTest::mouseClick(control<QPushButton>(dialog, "sendButton"), Qt::LeftButton);
    // This is checked at once, without QTRY, because the error box comes before any request.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].icon, MessageBoxes::Icon::Error);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Failure"));
    QCOMPARE(m_boxes[0].text, QStringLiteral("Invalid e-mail address!"));
    QCOMPARE(dialog->focusWidget(), emailEdit);
    QCOMPARE(m_beeps, 0);
    QVERIFY(m_https->requests().isEmpty());
    QVERIFY(dialog->isVisible());
    // The address is left exactly as typed, blanks included.
    QCOMPARE(emailEdit->text(), address);
}

void TestFeedbackDialog::replyDecides_data()
{
    QTest::addColumn<bool>("plainServer"); // the endpoint answers plain HTTP only
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("success");

    // Success needs status 200 and a body that is exactly "OK" once surrounding whitespace is
    // trimmed. "OK\n" and "\r\n OK\t\r\n" pass, while "ok", "OK.", "OK\nmore" and an empty body
    // fail.
    QTest::newRow("OK") << false << 200 << QByteArray("OK") << true;
    QTest::newRow("OK and a line break") << false << 200 << QByteArray("OK\n") << true;
    QTest::newRow("OK between blanks") << false << 200 << QByteArray("\r\n OK\t\r\n") << true;
    QTest::newRow("lower case") << false << 200 << QByteArray("ok") << false;
    QTest::newRow("OK with a full stop") << false << 200 << QByteArray("OK.") << false;
    QTest::newRow("a second line") << false << 200 << QByteArray("OK\nmore") << false;
    QTest::newRow("empty") << false << 200 << QByteArray() << false;
    // HTTPS fails there, and the feedback is not sent in plain text instead.
    QTest::newRow("plain HTTP only") << true << 200 << QByteArray("OK") << false;
}

void TestFeedbackDialog::replyDecides()
{
    QFETCH(bool, plainServer);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, success);

    std::unique_ptr<TestServiceServer> plain;
    // A plain-HTTP server is made only for that row and is destroyed with the test; the HTTPS
    // server serves the other rows.
    TestServiceServer* server = m_https.get();
    if (plainServer) {
        plain = std::make_unique<TestServiceServer>(TestServiceServer::Mode::Http);
        QVERIFY2(plain->isListening(), qPrintable(plain->errorString()));
        server = plain.get();
    }
    server->setReply(replyWith(reply, status));

    const auto dialog = openDialog(*server);
    auto* messageEdit = control<QPlainTextEdit>(dialog, "messageEdit");
    auto* emailEdit = control<QLineEdit>(dialog, "emailEdit");
    auto* sendButton = control<QPushButton>(dialog, "sendButton");
    QVERIFY(messageEdit);
    QVERIFY(emailEdit);
    QVERIFY(sendButton);
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Dislike is chosen so a failed send can be shown to keep it.
    press(*dialog, "dislikeImage");
    messageEdit->setPlainText("the words\nas typed ");
    emailEdit->setText(" me@example.com");

    QTest::mouseClick(sendButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 30000);
    if (plainServer) {
        // The plain server records nothing, so the feedback never reached it.
        QCOMPARE(server->requests().size(), 0);
    } else {
        QCOMPARE(server->requests().size(), 1);
        // value(3) returns an empty string if fewer fields came, which fails the compare instead
        // of indexing out of range. Index 3 is feedback, after cmd, appname and version.
        QCOMPARE(sentFields(server->requests()[0]).value(3),
                 QStringLiteral("feedback=I dislike it!\rthe words\r\nas typed"));
    }
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // Send is enabled again in both outcomes, so the user can try once more after a failure.
    QVERIFY(sendButton->isEnabled());
    // The box shows over the dialog.
    QVERIFY(m_boxes[0].dialogOpen);
    // Success closes the dialog as Accepted after the box. Failure keeps it open with result 0,
    // and every input, the panel choice included, stays untouched.
    if (success) {
        QCOMPARE(m_boxes[0].icon, MessageBoxes::Icon::Information);
        QCOMPARE(m_boxes[0].caption, QStringLiteral("Success"));
        QCOMPARE(m_boxes[0].text, QStringLiteral("Your feedback is received.\r\rThank you!"));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(m_boxes[0].icon, MessageBoxes::Icon::Error);
        QCOMPARE(m_boxes[0].caption, QStringLiteral("Failure"));
        QCOMPARE(m_boxes[0].text, QStringLiteral("Something went wrong. Your feedback could not "
                                                 "be delivered.\r\rPlease try again later."));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->result(), 0);
        QCOMPARE(messageEdit->toPlainText(), QStringLiteral("the words\nas typed "));
        QCOMPARE(emailEdit->text(), QStringLiteral(" me@example.com"));
        QVERIFY(dialog->isDisliked());
        QVERIFY(!dialog->isLiked());
    }
    QCOMPARE(m_beeps, 0);
}

void TestFeedbackDialog::sendingKeepsTheDialogAnswering_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("success");
    QTest::newRow("received") << QByteArray("OK") << true;
    QTest::newRow("refused") << QByteArray("ERROR") << false;
}

void TestFeedbackDialog::sendingKeepsTheDialogAnswering()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, success);

    // Well within the 3000 ms the request may take.
    TestServiceServer::Reply slow = replyWith(reply);
    // A 1500 ms delay keeps the request out long enough for many ticks of the timer below.
    slow.delayMs = 1500;
    m_https->setReply(slow);

    const auto dialog = openDialog(*m_https);
    auto* messageEdit = control<QPlainTextEdit>(dialog, "messageEdit");
    auto* sendButton = control<QPushButton>(dialog, "sendButton");
    QVERIFY(messageEdit);
    QVERIFY(sendButton);
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    messageEdit->setPlainText("words");

    // What the dialog looked like at each tick of the event loop while the request was out.
    int ticks = 0;
    int ticksSendEnabled = 0;
    int ticksWithoutBusyCursor = 0;
    QTimer ticker;
    // Ticks are counted only while isSending is true, so ticks before the click and after the
    // reply are ignored. A tick counts as bad if Send is enabled or if the override cursor is
    // missing or is not BusyCursor.
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (!dialog->isSending())
            return;
        ++ticks;
        ticksSendEnabled += sendButton->isEnabled() ? 1 : 0;
        const QCursor* cursor = QApplication::overrideCursor();
        ticksWithoutBusyCursor += cursor && cursor->shape() == Qt::BusyCursor ? 0 : 1;
    });
    // At 20 ms, a 1500 ms reply allows about 75 ticks. Requiring at least 5 shows the event loop
    // kept turning during the send.
    ticker.start(20);

    QTest::mouseClick(sendButton, Qt::LeftButton);
    // Right after the click the dialog is already sending, Send is disabled and no box is up, so
    // the click handler does not wait for the reply.
    QVERIFY(dialog->isSending());
    QVERIFY(!sendButton->isEnabled());
    QVERIFY(m_boxes.isEmpty());
    // Typing still reaches the memo.
    messageEdit->moveCursor(QTextCursor::End);
    QTest::keyClicks(messageEdit, " more");
    QCOMPARE(messageEdit->toPlainText(), QStringLiteral("words more"));

    // The box marks the end of the request, so every tick has already been counted when it
    // appears.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 30000);
    QVERIFY2(ticks >= 5, qPrintable(QString("%1 ticks while sending").arg(ticks)));
    QCOMPARE(ticksSendEnabled, 0);
    QCOMPARE(ticksWithoutBusyCursor, 0);
    QCOMPARE(m_https->requests().size(), 1);
    // The sent memo is "words": the text was taken when Send was pressed, before " more" was
    // typed.
    QCOMPARE(sentFields(m_https->requests()[0]).value(3), QStringLiteral("feedback=words"));
    QVERIFY(!dialog->isSending());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(m_boxes[0].dialogOpen);
    QCOMPARE(m_boxes[0].caption, success ? QStringLiteral("Success") : QStringLiteral("Failure"));
    // Only a received reply closes the dialog. A refusal leaves it open, and in both cases the box
    // appears while the dialog is still visible.
    QCOMPARE(dialog->isVisible(), !success);
    QVERIFY(sendButton->isEnabled());
}

void TestFeedbackDialog::closingWhileSendingDropsTheReply_data()
{
    QTest::addColumn<bool>("deleteOnClose");
    QTest::newRow("closed") << false;
    QTest::newRow("closed and deleted") << true;
}

void TestFeedbackDialog::closingWhileSendingDropsTheReply()
{
    QFETCH(bool, deleteOnClose);

    // The 1 s delay leaves time to close the dialog while the request is out.
    TestServiceServer::Reply slow = replyWith("OK");
    slow.delayMs = 1000;
    m_https->setReply(slow);

    std::unique_ptr<FeedbackDialog> owned = openDialog(*m_https);
    // QPointer follows the dialog through its own deletion in the deleteOnClose row.
    QPointer<FeedbackDialog> dialog = owned.get();
    auto* messageEdit = control<QPlainTextEdit>(dialog, "messageEdit");
    auto* sendButton = control<QPushButton>(dialog, "sendButton");
    QVERIFY(messageEdit);
    QVERIFY(sendButton);
    if (deleteOnClose) {
        // Ownership passes to WA_DeleteOnClose, and releasing the unique_ptr keeps it from
        // deleting the dialog a second time.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        (void)owned.release();
    }
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    messageEdit->setPlainText("words");

    QTest::mouseClick(sendButton, Qt::LeftButton);
    QVERIFY(dialog->isSending());
    // Escape while sending closes the dialog at once, and the busy cursor goes with it.
    QTest::keyClick(messageEdit, Qt::Key_Escape);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // A dialog deleted on close goes through a deferred delete, so the pointer is polled until it
    // reads null.
    if (deleteOnClose)
        QTRY_VERIFY(dialog.isNull());
    else
        QVERIFY(!dialog->isVisible());

    // The request goes out all the same; its reply reaches no dialog and shows no box.
    QTRY_VERIFY_WITH_TIMEOUT(!feedbackStillSending(), 30000);
    // Events posted by the reply are delivered before the box list is checked, so a late box would
    // show up here.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_https->requests().size(), 1);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // A dialog that was only hidden is reset: not sending, Send enabled again and result Rejected.
    if (!deleteOnClose) {
        QVERIFY(!dialog->isSending());
        QVERIFY(sendButton->isEnabled());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }
}

void TestFeedbackDialog::closingWhileSendingHandsTheReplyOn_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("received");
    QTest::newRow("taken") << QByteArray("OK") << true;
    QTest::newRow("refused") << QByteArray("ERROR") << false;
}

void TestFeedbackDialog::closingWhileSendingHandsTheReplyOn()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, received);
    TestServiceServer::Reply slow = replyWith(reply);
    slow.delayMs = 1000;
    m_https->setReply(slow);

    // As the main window opens it: deleted once closed, with somewhere for a late reply to go.
    QList<bool> outcomes;
    // The unique_ptr is released at once, so the dialog is owned only by WA_DeleteOnClose and its
    // parent.
    QPointer<FeedbackDialog> dialog = openDialog(*m_https).release();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The handler is tied to the main window and receives true for an "OK" reply and false
    // otherwise, as the two rows show. outcomes is a local list captured by reference, and the
    // test waits for its entry before returning.
    dialog->setLateReplyHandler(m_mainWindow.get(), [&outcomes](bool taken) { outcomes << taken; });
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    control<QPlainTextEdit>(dialog, "messageEdit")->setPlainText("words");
    QTest::mouseClick(control<QPushButton>(dialog, "sendButton"), Qt::LeftButton);
    QVERIFY(dialog->isSending());
    QTest::keyClick(control<QPlainTextEdit>(dialog, "messageEdit"), Qt::Key_Escape);
    // The dialog is gone before the reply arrives, so the reply can reach only the late-reply
    // handler.
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 1, 30000);
    QCOMPARE(outcomes[0], received);
    // A late reply produces no box; its outcome goes only to the handler.
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(m_https->requests().size(), 1);
    // The sender went with its reply.
    QTRY_VERIFY(m_mainWindow->findChildren<FeedbackSender*>().isEmpty());
}

void TestFeedbackDialog::openFeedbackDialogWaitsAndDeletes()
{
    // Filled in by the zero-delay timer, which the test expects to fire inside the event loop
    // openFeedbackDialog runs while its dialog is up.
    QPointer<FeedbackDialog> seen;
    bool modal = false;
    QWidget* parent = nullptr;
    QTimer::singleShot(0, this, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        seen = qobject_cast<FeedbackDialog*>(shown);
        // Any other modal widget is closed so the call cannot hang. seen stays null and the checks
        // below fail.
        if (!seen) {
            if (shown)
                shown->close();
            return;
        }
        modal = seen->isModal() && seen->isVisible();
        parent = seen->parentWidget();
        // Escape from the memo closes the dialog, which lets openFeedbackDialog return.
        QTest::keyClick(control<QPlainTextEdit>(seen, "messageEdit"), Qt::Key_Escape);
    });
    openFeedbackDialog(m_mainWindow.get(), m_info);

    // modal is true only if the timer saw the dialog modal and visible, which shows
    // openFeedbackDialog had not yet returned.
    QVERIFY(modal);
    QCOMPARE(parent, m_mainWindow.get());
    // Gone once closed.
    QVERIFY(seen.isNull());
    // findChildren covers any FeedbackDialog left under the main window, not only the one seen.
    QVERIFY(m_mainWindow->findChildren<FeedbackDialog*>().isEmpty());
}

// QTEST_MAIN builds a QApplication, which these widget tests need.
QTEST_MAIN(TestFeedbackDialog)
#include "test_feedbackdialog.moc"
