/*
 * Tests FeedbackSender against two local test servers, one speaking HTTPS and one plain HTTP, both
 * built once for the whole test object. Data tables check the pure helpers: how typed text becomes
 * the message body, how an opinion prefixes the message, and which form fields a request carries.
 * The sending tests point a sender at a server, send, and wait for the finished signal, whose bool
 * says whether the server accepted the feedback. Before each test, init resets both replies to
 * "OK" and clears the request logs. After each test, cleanup waits until no feedback is still in
 * flight.
 */
#include "service/feedbacksender.h"
#include "service/serviceclient.h"
#include "testserviceserver.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString kPath = "/php/feedback.php";
// Upper bound for every wait on a network result; the QTRY macros return as soon as the condition
// holds, so the full wait happens only on failure.
constexpr int kWaitMs = 30000;

TestServiceServer::Reply replyWith(const QByteArray& body)
{
    TestServiceServer::Reply reply;
    reply.body = body;
    return reply;
}

// Turns a recorded request body back into "name=value" strings in sent order, so a whole request
// can be compared with one QStringList.
QStringList sentFields(const TestServiceServer::Request& request)
{
    QStringList fields;
    const auto pairs = TestServiceServer::formFields(request.body);
    for (const auto& [name, value] : pairs)
        fields << name + '=' + value;
    return fields;
}

} // namespace

class TestFeedbackSender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void messageBody_data();
    void messageBody();
    void message_data();
    void message();
    void requestFields();
    void replyDecides_data();
    void replyDecides();
    void abandonedReplyIsDropped();

private:
    std::unique_ptr<FeedbackSender> makeSender(const TestServiceServer& server) const;

    // requestFields joins the first two strings with " - " into the appname field and sends the
    // third as version.
    const AppInfo m_info{"ORVANTE", "Tonewright", "2.4.0.0"};
    TestServiceServer m_https{TestServiceServer::Mode::Https};
    TestServiceServer m_http{TestServiceServer::Mode::Http};
};

void TestFeedbackSender::initTestCase()
{
    QVERIFY2(m_https.isListening(), qPrintable(m_https.errorString()));
    QVERIFY2(m_http.isListening(), qPrintable(m_http.errorString()));
    // Makes the HTTPS server's own certificate trusted for the process; without it, HTTPS sends
    // would fail before reaching the server.
    setExtraTrustedCertificates(m_https.certificateFile());
}

void TestFeedbackSender::init()
{
    for (TestServiceServer* server : {&m_https, &m_http}) {
        server->setReply(replyWith("OK"));
        server->clearRequests();
    }
}

void TestFeedbackSender::cleanup()
{
    // No request of one test may answer into the next.
    QTRY_VERIFY_WITH_TIMEOUT(!feedbackStillSending(), kWaitMs);
    // Delivers events still queued from the finished request, so none of them reaches the next
    // test.
    QCoreApplication::sendPostedEvents();
}

std::unique_ptr<FeedbackSender>
TestFeedbackSender::makeSender(const TestServiceServer& server) const
{
    auto sender = std::make_unique<FeedbackSender>(m_info);
    sender->setEndpoint(server.endpoint(kPath));
    return sender;
}

void TestFeedbackSender::messageBody_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("body");

    QTest::newRow("as typed") << "great"
                              << "great";
    QTest::newRow("blanks around") << "  slow start\n"
                                   << "slow start";
    // Trailing breaks are dropped and each inner LF becomes CR LF: "two\nlines\n\n" gives
    // "two\r\nlines".
    QTest::newRow("Windows line breaks") << "two\nlines\n\n"
                                         << "two\r\nlines";
    QTest::newRow("inner blanks kept") << "\ta  b "
                                       << "a  b";
    QTest::newRow("blanks only") << " \n\t\n  "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFeedbackSender::messageBody()
{
    QFETCH(QString, typed);
    QFETCH(QString, body);
    QCOMPARE(FeedbackSender::messageBody(typed), body);
}

void TestFeedbackSender::message_data()
{
    QTest::addColumn<int>("opinion");
    QTest::addColumn<QString>("message");

    QTest::newRow("none") << int(FeedbackSender::Opinion::None) << "words";
    // Like and Dislike put a fixed sentence and a lone CR before the typed words; None leaves the
    // words untouched.
    QTest::newRow("like") << int(FeedbackSender::Opinion::Like) << "I like it!\rwords";
    QTest::newRow("dislike") << int(FeedbackSender::Opinion::Dislike) << "I dislike it!\rwords";
}

void TestFeedbackSender::message()
{
    QFETCH(int, opinion);
    QFETCH(QString, message);
    QCOMPARE(FeedbackSender::message(FeedbackSender::Opinion(opinion), "words"), message);
}

void TestFeedbackSender::requestFields()
{
    const FeedbackSender sender(m_info);
    const QStringList head{"cmd=feedback", "appname=ORVANTE - Tonewright", "version=2.4.0.0"};
    // The email field is appended only when an address is given; an empty QString leaves it out.
    QCOMPARE(sender.requestFields("hello", QString()), head + QStringList{"feedback=hello"});
    QCOMPARE(sender.requestFields("hello", "me@example.com"),
             (head + QStringList{"feedback=hello", "email=me@example.com"}));
    // Without setEndpoint, the sender posts to the service's default feedback endpoint.
    QCOMPARE(sender.endpoint(), Service::kFeedbackEndpoint);
}

void TestFeedbackSender::replyDecides_data()
{
    QTest::addColumn<bool>("plainServer");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("received");

    QTest::newRow("OK") << false << QByteArray("OK") << true;
    // Blanks around the reply are trimmed before the comparison, but the comparison is
    // case-sensitive, so "ok" counts as refused.
    QTest::newRow("OK between blanks") << false << QByteArray("\r\n OK\t\r\n") << true;
    QTest::newRow("lower case") << false << QByteArray("ok") << false;
    QTest::newRow("error") << false << QByteArray("ERROR") << false;
    QTest::newRow("empty") << false << QByteArray() << false;
    // HTTPS fails against a plain server, and nothing is sent in plain text instead.
    QTest::newRow("plain server only") << true << QByteArray("OK") << false;
}

void TestFeedbackSender::replyDecides()
{
    QFETCH(bool, plainServer);
    QFETCH(QByteArray, reply);
    QFETCH(bool, received);

    TestServiceServer& server = plainServer ? m_http : m_https;
    server.setReply(replyWith(reply));
    const auto sender = makeSender(server);
    QSignalSpy finished(sender.get(), &FeedbackSender::finished);

    QVERIFY(!sender->isSending());
    sender->send("I like it!\rwords", "me@example.com");
    // The sending state turns true as soon as send is called, before any reply arrives; the free
    // function feedbackStillSending, which cleanup waits on, must agree.
    QVERIFY(sender->isSending());
    QVERIFY(feedbackStillSending());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    // The single finished signal carries the verdict in its bool argument, matching the reply
    // table.
    QCOMPARE(finished[0][0].toBool(), received);
    QVERIFY(!sender->isSending());

    const QList<TestServiceServer::Request> requests = server.requests();
    if (plainServer) {
        QVERIFY(requests.isEmpty());
        return;
    }
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].path, kPath.toUtf8());
    QCOMPARE(sentFields(requests[0]),
             (QStringList{"cmd=feedback", "appname=ORVANTE - Tonewright", "version=2.4.0.0",
                          "feedback=I like it!\rwords", "email=me@example.com"}));
}

void TestFeedbackSender::abandonedReplyIsDropped()
{
    TestServiceServer::Reply slow = replyWith("OK");
    // The 500 ms delay keeps the reply from arriving before abandon runs, so the request is still
    // open when it is abandoned.
    slow.delayMs = 500;
    m_https.setReply(slow);
    const auto sender = makeSender(m_https);
    QSignalSpy finished(sender.get(), &FeedbackSender::finished);

    sender->send("words", QString());
    sender->abandon();
    QVERIFY(!sender->isSending());

    // The request goes out all the same; its reply is not reported.
    QTRY_VERIFY_WITH_TIMEOUT(!feedbackStillSending(), kWaitMs);
    QCoreApplication::sendPostedEvents();
    // Exactly one request reached the server, so abandoning neither cancelled nor repeated it.
    QCOMPARE(m_https.requests().size(), 1);
    QCOMPARE(finished.size(), 0);

    // The next request counts again.
    sender->send("more words", QString());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QVERIFY(finished[0][0].toBool());
}

QTEST_GUILESS_MAIN(TestFeedbackSender)
#include "test_feedbacksender.moc"
