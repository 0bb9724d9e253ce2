/*
 * Exercises postServiceRequest and sendServiceRequest against local HTTP and HTTPS test servers
 * and against bare TCP listeners. The post helper wraps the throwing call in an Outcome, so tests
 * can compare the text, the error message and the error kind. sendServiceRequest instead returns a
 * ServiceReply with answered, text and httpsError. The rows pin down form encoding, headers by
 * scheme, status handling that differs between HTTPS and HTTP, charset decoding, a one-mebibyte
 * reply cap, time-outs, certificate trust, and that a failed HTTPS attempt never falls back to
 * plain HTTP. Before each test, init restores the process-wide trust setting and a 200 "ok" reply.
 */
#include "service/serviceclient.h"
#include "testserviceserver.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

#include <memory>

using Server = TestServiceServer;
using FormFields = QList<QPair<QString, QString>>;

namespace {

constexpr int kTimeoutMs = 10000;
// Used where a quick failure is expected, which keeps the handshake and closed-port tests short.
constexpr int kShortTimeoutMs = 1000;
// The time-out passed in the silent-server case; the 2500 to 5000 ms window in
// silentServerTimesOut is built around it.
constexpr int kFeedbackTimeoutMs = 3000;

struct Outcome
{
    QString text;
    QString error; // the ServiceError's message; empty when the call answered
    // Stays at Failed when nothing is thrown, so kind means something only when failed is true.
    ServiceError::Kind kind = ServiceError::Kind::Failed;
    bool failed = false;
};

// Catches only ServiceError, so any other exception escapes and aborts the test. On success, text
// holds the decoded reply and failed stays false.
Outcome post(const QString& url, const QStringList& fields = {}, int timeoutMs = kTimeoutMs)
{
    Outcome outcome;
    try {
        outcome.text = postServiceRequest(url, fields, timeoutMs);
    } catch (const ServiceError& error) {
        outcome.failed = true;
        outcome.error = error.message();
        outcome.kind = error.kind();
    }
    return outcome;
}

Server::Reply reply(int status, const QByteArray& body)
{
    Server::Reply r;
    r.status = status;
    r.body = body;
    return r;
}

// A port on which nothing listens: one the system just handed out and took back.
quint16 closedPort()
{
    QTcpServer probe;
    // Returns 0 when no port could be obtained; nothingListeningFails checks for that value.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    // Closing frees the port again, so a later connection to it is refused unless another process
    // takes it in between.
    probe.close();
    return port;
}

} // namespace

class TestServiceClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sendsFieldsAsForm_data();
    void sendsFieldsAsForm();
    void headersFollowScheme_data();
    void headersFollowScheme();
    void errorStatus_data();
    void errorStatus();
    void redirectionIsNotFollowed_data();
    void redirectionIsNotFollowed();
    void decodesDeclaredCharset_data();
    void decodesDeclaredCharset();
    void replySizeLimit_data();
    void replySizeLimit();
    void silentServerTimesOut_data();
    void silentServerTimesOut();
    void silentHandshakeTimesOut();
    void untrustedCertificateFails();
    void tlsFailureIsNotRetriedInPlainHttp();
    void httpsReplyIsNotRetried_data();
    void httpsReplyIsNotRetried();
    void nothingListeningFails();

private:
    Server& server(bool https) { return https ? *m_https : *m_http; }

    // Held by pointer so the servers are built only in initTestCase, after the proxy variables
    // have been cleared.
    std::unique_ptr<Server> m_http;
    std::unique_ptr<Server> m_https;
};

void TestServiceClient::initTestCase()
{
    // libcurl honours these; the requests here must go straight to 127.0.0.1.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    m_http = std::make_unique<Server>(Server::Mode::Http);
    m_https = std::make_unique<Server>(Server::Mode::Https);
    QVERIFY2(m_http->isListening(), qPrintable(m_http->errorString()));
    QVERIFY2(m_https->isListening(), qPrintable(m_https->errorString()));
}

void TestServiceClient::init()
{
    // The trust setting is process-wide; a test that changes it must not leak into the next.
    setExtraTrustedCertificates(m_https->certificateFile());
    for (Server* s : {m_http.get(), m_https.get()}) {
        s->setReply(reply(200, "ok"));
        s->clearRequests();
    }
}

void TestServiceClient::sendsFieldsAsForm_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<FormFields>("decoded");

    // Each row gives the fields as passed, the exact body expected on the wire, and what the
    // server decodes from that body.
    QTest::newRow("plain") << QStringList{"a=1", "b=two"} << QByteArray("a=1&b=two")
                           << FormFields{{"a", "1"}, {"b", "two"}};
    // Reserved characters are percent-encoded and a space becomes %20 rather than +, so a literal
    // plus must travel as %2B.
    QTest::newRow("space, ampersand and equals sign")
        << QStringList{"name=John Doe", "q=a&b=c"} << QByteArray("name=John%20Doe&q=a%26b%3Dc")
        << FormFields{{"name", "John Doe"}, {"q", "a&b=c"}};
    QTest::newRow("line breaks") << QStringList{"text=one\r\ntwo\nthree\rfour"}
                                 << QByteArray("text=one%0D%0Atwo%0Athree%0Dfour")
                                 << FormFields{{"text", "one\r\ntwo\nthree\rfour"}};
    QTest::newRow("non-ascii as utf-8")
        << QStringList{QString::fromUtf8("city=München"), QString::fromUtf8("word=日本")}
        << QByteArray("city=M%C3%BCnchen&word=%E6%97%A5%E6%9C%AC")
        << FormFields{{"city", QString::fromUtf8("München")}, {"word", QString::fromUtf8("日本")}};
    // A field without an equals sign is sent with an empty value; otherwise the text before the
    // first equals sign is the name, encoded the same way as the value.
    QTest::newRow("order kept; empty value; no equals sign; name encoded")
        << QStringList{"z=last?", "a=", "flag", "my name=x+y"}
        << QByteArray("z=last%3F&a=&flag=&my%20name=x%2By")
        << FormFields{{"z", "last?"}, {"a", ""}, {"flag", ""}, {"my name", "x+y"}};
    // No fields give an empty body, yet the call still goes out as a POST, as the method check
    // below requires.
    QTest::newRow("no fields") << QStringList{} << QByteArray() << FormFields{};
}

void TestServiceClient::sendsFieldsAsForm()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, body);
    QFETCH(FormFields, decoded);

    const Outcome outcome = post(m_https->url("/php/form.php"), fields);
    QVERIFY2(!outcome.failed, qPrintable(outcome.error));
    QCOMPARE(outcome.text, QString("ok"));
    const QList<Server::Request> requests = m_https->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("POST"));
    QCOMPARE(requests[0].path, QByteArray("/php/form.php"));
    QCOMPARE(requests[0].body, body);
    // Decoding the body back shows the encoding can be reversed, beyond matching a fixed byte
    // string.
    QCOMPARE(Server::formFields(requests[0].body), decoded);
}

void TestServiceClient::headersFollowScheme_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("capitalScheme");
    QTest::addColumn<QByteArray>("contentType");
    // Plain HTTP leaves the connection header to the HTTP library: none, or "Keep-Alive".
    QTest::addColumn<bool>("closes");

    const QByteArray form = "application/x-www-form-urlencoded";
    // Over HTTPS the content type carries an explicit charset and the connection header asks to
    // close; the scheme is recognised regardless of letter case.
    QTest::newRow("https") << true << false << form + "; charset=UTF-8" << true;
    QTest::newRow("HTTPS in capitals") << true << true << form + "; charset=UTF-8" << true;
    QTest::newRow("http") << false << false << form << false;
    QTest::newRow("HTTP in capitals") << false << true << form << false;
}

void TestServiceClient::headersFollowScheme()
{
    QFETCH(bool, https);
    QFETCH(bool, capitalScheme);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, closes);

    QString url = server(https).url("/h");
    if (capitalScheme) {
        const qsizetype schemeEnd = url.indexOf("://");
        // Only the scheme is upper-cased, so "http" becomes "HTTP" while host and path keep their
        // case.
        url = url.left(schemeEnd).toUpper() + url.mid(schemeEnd);
    }
    const Outcome outcome = post(url, {"a=b"});
    QVERIFY2(!outcome.failed, qPrintable(outcome.error));
    const QList<Server::Request> requests = server(https).requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].headers.value("content-type"), contentType);
    const QByteArray connection = requests[0].headers.value("connection");
    if (closes)
        QCOMPARE(connection, QByteArray("close"));
    else
        QVERIFY2(!connection.toLower().contains("close"), connection.constData());
    // The body "a=b" is three bytes long, hence a content length of 3.
    QCOMPARE(requests[0].headers.value("content-length"), QByteArray("3"));
}

void TestServiceClient::errorStatus_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("fails");

    // Over HTTPS any of these statuses still yields the body as text; over plain HTTP, statuses
    // 400, 404 and 500 throw ErrorStatus with the code in the message.
    QTest::newRow("https 500 gives the body") << true << 500 << false;
    QTest::newRow("https 404 gives the body") << true << 404 << false;
    QTest::newRow("http 500 fails") << false << 500 << true;
    QTest::newRow("http 404 fails") << false << 404 << true;
    QTest::newRow("http 400 fails") << false << 400 << true;
    QTest::newRow("http 200 gives the body") << false << 200 << false;
}

void TestServiceClient::errorStatus()
{
    QFETCH(bool, https);
    QFETCH(int, status);
    QFETCH(bool, fails);

    server(https).setReply(reply(status, "<version>9.9</version>"));
    const Outcome outcome = post(server(https).url("/s"));
    QCOMPARE(outcome.failed, fails);
    if (fails) {
        QVERIFY2(outcome.error.contains(QString::number(status)), qPrintable(outcome.error));
        QCOMPARE(outcome.kind, ServiceError::Kind::ErrorStatus);
        QVERIFY(outcome.text.isEmpty());
    } else {
        QCOMPARE(outcome.text, QString("<version>9.9</version>"));
    }
}

void TestServiceClient::redirectionIsNotFollowed_data()
{
    QTest::addColumn<bool>("https");
    QTest::newRow("https") << true;
    QTest::newRow("http") << false;
}

void TestServiceClient::redirectionIsNotFollowed()
{
    QFETCH(bool, https);

    Server::Reply moved = reply(302, "moved");
    // The Location header points at the same server, so a followed redirect would show up as a
    // second logged request.
    moved.headers = {{"Location", server(https).url("/elsewhere").toUtf8()}};
    server(https).setReply(moved);
    const Outcome outcome = post(server(https).url("/first"));
    QVERIFY2(!outcome.failed, qPrintable(outcome.error));
    QCOMPARE(outcome.text, QString("moved"));
    const QList<Server::Request> requests = server(https).requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].path, QByteArray("/first"));
}

void TestServiceClient::decodesDeclaredCharset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    const QString cafe = QString::fromUtf8("café");
    // Latin-1 bytes are decoded by the declared charset; quoting and letter case of the parameter
    // do not matter.
    QTest::newRow("latin-1") << QByteArray("text/html; charset=ISO-8859-1") << QByteArray("caf\xE9")
                             << cafe;
    QTest::newRow("latin-1 quoted, lower case")
        << QByteArray("text/plain;charset=\"iso-8859-1\"") << QByteArray("\xE9t\xE9")
        << QString::fromUtf8("été");
    QTest::newRow("utf-8") << QByteArray("text/plain; charset=UTF-8") << QByteArray("caf\xC3\xA9")
                           << cafe;
    QTest::newRow("no charset: utf-8")
        << QByteArray("text/plain") << QByteArray("caf\xC3\xA9") << cafe;
    // A missing or unrecognised charset falls back to UTF-8 instead of failing.
    QTest::newRow("unknown charset: utf-8")
        << QByteArray("text/plain; charset=x-no-such-charset") << QByteArray("caf\xC3\xA9") << cafe;
    QTest::newRow("no content type: utf-8") << QByteArray() << QByteArray("caf\xC3\xA9") << cafe;
}

void TestServiceClient::decodesDeclaredCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);

    Server::Reply r = reply(200, body);
    r.contentType = contentType;
    m_https->setReply(r);
    const Outcome outcome = post(m_https->url("/c"));
    QVERIFY2(!outcome.failed, qPrintable(outcome.error));
    QCOMPARE(outcome.text, text);
}

void TestServiceClient::replySizeLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("declareLength");
    QTest::addColumn<bool>("fails");

    // The limit sits exactly at 1 MiB: 1,048,576 bytes pass and one more byte fails with TooLarge,
    // whether or not the server declares the length.
    const int mebibyte = 1024 * 1024;
    QTest::newRow("1 MiB, length declared") << mebibyte << true << false;
    QTest::newRow("1 MiB, length not declared") << mebibyte << false << false;
    QTest::newRow("a byte more, length declared") << mebibyte + 1 << true << true;
    QTest::newRow("a byte more, length not declared") << mebibyte + 1 << false << true;
}

void TestServiceClient::replySizeLimit()
{
    QFETCH(int, size);
    QFETCH(bool, declareLength);
    QFETCH(bool, fails);

    Server::Reply r = reply(200, QByteArray(size, 'a'));
    r.declareLength = declareLength;
    m_http->setReply(r);
    const Outcome outcome = post(m_http->url("/big"));
    QCOMPARE(outcome.failed, fails);
    // When the reply fits, text.size() counts UTF-16 units, which equals the byte count because
    // every byte is the ASCII letter 'a'.
    if (fails)
        QCOMPARE(outcome.kind, ServiceError::Kind::TooLarge);
    else
        QCOMPARE(outcome.text.size(), size);
}

void TestServiceClient::silentServerTimesOut_data()
{
    QTest::addColumn<bool>("https");
    QTest::newRow("http") << false;
    QTest::newRow("https") << true;
}

void TestServiceClient::silentServerTimesOut()
{
    QFETCH(bool, https);
    Server::Reply silent;
    // With hang set, the server reads the request but never sends anything back.
    silent.hang = true;
    server(https).setReply(silent);

    QElapsedTimer clock;
    clock.start();
    // Passes the short 3000 ms time-out so the test ends within seconds; the clock covers only
    // this call.
    const Outcome outcome = post(server(https).url("/silent"), {"a=b"}, kFeedbackTimeoutMs);
    const qint64 elapsed = clock.elapsed();

    QVERIFY(outcome.failed);
    QVERIFY2(outcome.error.contains("timed out", Qt::CaseInsensitive), qPrintable(outcome.error));
    QCOMPARE(outcome.kind, ServiceError::Kind::TimedOut);
    QCOMPARE(server(https).requests().size(), 1); // it was the reply that never came
    // The response time-out counts from the connection, which stands at once here: about one
    // time-out of 3000 ms, never the 6000 ms of the two added up.
    QVERIFY2(elapsed >= 2500 && elapsed < 5000,
             qPrintable(QString("failed after %1 ms").arg(elapsed)));
}

void TestServiceClient::silentHandshakeTimesOut()
{
    // The system takes the connection, and nothing ever answers the TLS greeting.
    QTcpServer mute;
    // Port 0 lets the system choose a free port.
    QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
    const Outcome outcome =
        post(QString("https://127.0.0.1:%1/h").arg(mute.serverPort()), {"a=b"}, kShortTimeoutMs);
    QVERIFY(outcome.failed);
    // A stalled handshake must count as a time-out, not as a general failure or a trust problem.
    QVERIFY2(outcome.kind == ServiceError::Kind::TimedOut, qPrintable(outcome.error));
}

void TestServiceClient::untrustedCertificateFails()
{
    // An empty file name drops the extra trust, so the test server's certificate is rejected; init
    // restores the trust for the next test.
    setExtraTrustedCertificates(QString());
    const Outcome outcome = post(m_https->url("/t"));
    QVERIFY(outcome.failed);
    QVERIFY2(outcome.kind == ServiceError::Kind::Untrusted, qPrintable(outcome.error));
    // No request is logged, so the rejection happens before any request data is sent.
    QVERIFY(m_https->requests().isEmpty());
}

void TestServiceClient::tlsFailureIsNotRetriedInPlainHttp()
{
    m_http->setReply(reply(200, "<version>2.5</version>"));
    // The plain server answers the TLS greeting with "400 Bad Request", so HTTPS fails at once;
    // the request must not then go out in plain text.
    const ServiceReply result = sendServiceRequest(m_http->endpoint("/php/check2.php"),
                                                   {"email=me@example.com"}, kTimeoutMs);
    // sendServiceRequest reports through a ServiceReply instead of throwing; httpsError holds the
    // message from the failed HTTPS attempt.
    QVERIFY(!result.answered);
    QVERIFY(result.text.isEmpty());
    QVERIFY(!result.httpsError.isEmpty());
    QVERIFY(m_http->requests().isEmpty());
}

void TestServiceClient::httpsReplyIsNotRetried_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("error status") << 500 << QByteArray("busy");
    QTest::newRow("empty reply") << 200 << QByteArray();
}

void TestServiceClient::httpsReplyIsNotRetried()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    m_https->setReply(reply(status, body));
    // A reply over HTTPS counts as answered and is passed through once, never sent a second time,
    // even for an error status or an empty body.
    const ServiceReply result = sendServiceRequest(m_https->endpoint("/r"), {}, kTimeoutMs);
    QVERIFY(result.answered);
    QCOMPARE(result.text, QString::fromUtf8(body));
    QVERIFY2(result.httpsError.isEmpty(), qPrintable(result.httpsError));
    QCOMPARE(m_https->requests().size(), 1);
}

void TestServiceClient::nothingListeningFails()
{
    const quint16 port = closedPort();
    QVERIFY(port != 0);
    // The address has no scheme; the HTTPS attempt is refused on the closed port, so the result is
    // not answered, carries an HTTPS error and has no text.
    const ServiceReply result =
        sendServiceRequest(QString("127.0.0.1:%1/x").arg(port), {"a=b"}, kShortTimeoutMs);
    QVERIFY(!result.answered);
    QVERIFY(result.text.isEmpty());
    QVERIFY(!result.httpsError.isEmpty());
}

QTEST_GUILESS_MAIN(TestServiceClient)
#include "test_serviceclient.moc"
