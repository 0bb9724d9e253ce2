/*
 * Tests the update check on two levels. The pure rules in UpdateRules decide whether to contact
 * the server, count the day's contacts, judge the reply, compare versions and decide on a notice,
 * and UpdateCheckResult collects errors. The whole UpdateChecker is then run against local HTTPS
 * and plain-HTTP test servers, with an INI store in a temporary folder. init() resets the store,
 * the fixed "today" and the canned reply before every case. context() builds an UpdateCheckContext
 * whose date and store opener are captured from the fixture, check() runs it on the calling
 * thread, and stored() reads back the store's "Settings" group. The default locale is pinned to US
 * English because stored dates are compared as short-format text.
 */
#include "filepermissions.h"
#include "service/scrambler.h"
#include "service/systeminfo.h"
#include "service/updatechecker.h"
#include "service/updaterules.h"
#include "service/updatestore.h"
#include "testfiles.h"
#include "testserviceserver.h"

#include <QLocale>
#include <QPointer>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Stored = QMap<QString, QString>;
using Fields = QList<QPair<QString, QString>>;

// kAppTitle is the appname field the request is expected to carry: the two AppInfo names from
// context(), joined by a spaced hyphen.
const QString kPath = "/php/check2.php";
const QString kAppTitle = "ORVANTE - Tonewright";
const QString kAppVersion = "2.4.0.0";
// Newer than kAppVersion, so the default reply announces an update.
const QString kNewer = "2.5.0.0";
const QString kDownload = "https://www.orvante.com/download/tonewright-2.5.0.0.tar.gz";

// Builds a reply of four CRLF-ended lines: version, url, a date, then result. The result line must
// be the fourth for the reply to count as valid.
QByteArray replyBody(const QString& version, const QString& url, const QString& result)
{
    return QString("<version>" + version + "</version>\r\n<url>" + url +
                   "</url>\r\n<date>2024-03-01</date>\r\n<result>" + result + "</result>\r\n")
        .toUtf8();
}

// Renders a date the way the stored LastUpdateCheck value is compared, in the default locale's
// short format, which initTestCase fixes to US English.
QString dateText(const QDate& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mayContact_data();
    void mayContact();
    void dayCount_data();
    void dayCount();
    void replyValidity_data();
    void replyValidity();
    void newerVersion_data();
    void newerVersion();
    void showsNotice_data();
    void showsNotice();
    void recordError_data();
    void recordError();
    void clearErrors();

    void serverReply_data();
    void serverReply();
    void requestFields();
    void dailyPattern();
    void storedState_data();
    void storedState();
    void tlsFailureIsNotRetriedInPlainHttp();
    void unwritableStoreKeepscheckFailed();
    void readOnlyStoreIsRead_data();
    void readOnlyStoreIsRead();
    void nothingListening();
    void threadDeletesItself();

private:
    UpdateCheckContext context(const QString& endpoint) const;
    // Without an endpoint, the check goes to the HTTPS server at kPath.
    UpdateCheckContext context() const { return context(m_https.endpoint(kPath)); }
    // Runs the checker synchronously on this thread, so the shared result is complete when this
    // returns.
    std::shared_ptr<UpdateCheckResult> check(const UpdateCheckContext& ctx) const;
    std::shared_ptr<UpdateCheckResult> check() const { return check(context()); }
    void seed(const Stored& values) const;
    Stored stored() const;
    Stored dateAndCount(int count) const;
    void setReply(const QByteArray& body);

    // Both servers get the same reply from setReply, so a case that reaches the plain server would
    // see a valid answer there.
    TestServiceServer m_https{TestServiceServer::Mode::Https};
    TestServiceServer m_http{TestServiceServer::Mode::Http};
    QTemporaryDir m_dir;
    QString m_storePath;
    // The "today" a context reports. It is copied into the context when context() is built, so a
    // change takes effect only for contexts built afterwards.
    QDate m_date;
};

void TestUpdateCheck::initTestCase()
{
    QVERIFY2(m_https.isListening(), qPrintable(m_https.errorString()));
    QVERIFY2(m_http.isListening(), qPrintable(m_http.errorString()));
    QVERIFY(m_dir.isValid());
    // Trusts the test server's certificate before any check, so the HTTPS handshake can succeed.
    setExtraTrustedCertificates(m_https.certificateFile());
    // The rows write short dates in US month/day/year form, and the checker's stored date must
    // render the same way.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestUpdateCheck::init()
{
    m_storePath = m_dir.filePath("store.ini");
    // A case may leave the store read-only, and Windows removes no read-only file.
    QFile::setPermissions(m_storePath, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(m_storePath);
    m_date = QDate(2024, 3, 14);
    // Every case starts with a valid reply that announces kNewer.
    setReply(replyBody(kNewer, kDownload, "1"));
    m_https.clearRequests();
    m_http.clearRequests();
}

void TestUpdateCheck::cleanup()
{
    // Restores the default locale in case a case changed it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

UpdateCheckContext TestUpdateCheck::context(const QString& endpoint) const
{
    UpdateCheckContext ctx;
    ctx.endpoint = endpoint;
    ctx.appInfo = AppInfo{"ORVANTE", "Tonewright", kAppVersion};
    // Captures the date by value, not the fixture, so the check keeps the date that was current
    // when the context was made.
    ctx.today = [date = m_date] {
        return date;
    };
    // Each call opens a new QSettings on the path captured now, so a case must change m_storePath
    // before it calls check().
    ctx.openStore = [path = m_storePath] {
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    };
    return ctx;
}

std::shared_ptr<UpdateCheckResult> TestUpdateCheck::check(const UpdateCheckContext& ctx) const
{
    auto result = std::make_shared<UpdateCheckResult>();
    UpdateChecker checker(ctx, result);
    checker.check();
    return result;
}

// Writes under the "Settings" group that stored() reads, and syncs so the checker's own QSettings
// sees the values.
void TestUpdateCheck::seed(const Stored& values) const
{
    QSettings settings(m_storePath, QSettings::IniFormat);
    settings.beginGroup("Settings");
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();
}

Stored TestUpdateCheck::stored() const
{
    QSettings settings(m_storePath, QSettings::IniFormat);
    settings.beginGroup("Settings");
    Stored values;
    for (const QString& key : settings.allKeys()) {
        // Every value is kept as text; anything else shows up in the comparisons.
        const QVariant value = settings.value(key);
        // A value not stored as text shows up as its type name in angle brackets, for example
        // "<int>", so it fails any comparison with a text value.
        values[key] = value.typeId() == QMetaType::QString ? value.toString()
                                                           : QString("<%1>").arg(value.typeName());
    }
    return values;
}

Stored TestUpdateCheck::dateAndCount(int count) const
{
    return {{"LastUpdateCheck", dateText(m_date)},
            {"LastUpdateCheckCount", QString::number(count)}};
}

void TestUpdateCheck::setReply(const QByteArray& body)
{
    TestServiceServer::Reply reply;
    reply.body = body;
    m_https.setReply(reply);
    m_http.setReply(reply);
}

// showUpdate 0 blocks any contact, and any other value allows it. At most five contacts happen per
// day: with four done on the same day, a fifth is allowed; with five done, it is not. The count
// from another day does not matter.
void TestUpdateCheck::mayContact_data()
{
    QTest::addColumn<int>("showUpdate");
    QTest::addColumn<QString>("lastCheck");
    QTest::addColumn<int>("lastCount");
    QTest::addColumn<bool>("expected");

    QTest::newRow("never checked") << 1 << "" << 0 << true;
    QTest::newRow("fourth of the day done") << 1 << "3/14/24" << 4 << true;
    QTest::newRow("fifth of the day done") << 1 << "3/14/24" << 5 << false;
    QTest::newRow("many done on another day") << 1 << "3/13/24" << 9 << true;
    QTest::newRow("notices off") << 0 << "3/13/24" << 0 << false;
    QTest::newRow("unknown choice still asks") << 2 << "" << 0 << true;
}

void TestUpdateCheck::mayContact()
{
    QFETCH(int, showUpdate);
    QFETCH(QString, lastCheck);
    QFETCH(int, lastCount);
    QFETCH(bool, expected);
    QCOMPARE(UpdateRules::mayContact(showUpdate, lastCheck, lastCount, "3/14/24"), expected);
}

// On the same day the count goes up by one (2 becomes 3); on another day, or when never checked,
// it restarts at 1.
void TestUpdateCheck::dayCount_data()
{
    QTest::addColumn<QString>("lastCheck");
    QTest::addColumn<int>("lastCount");
    QTest::addColumn<int>("expected");

    QTest::newRow("same day") << "3/14/24" << 2 << 3;
    QTest::newRow("other day") << "3/13/24" << 4 << 1;
    QTest::newRow("never") << "" << 0 << 1;
}

void TestUpdateCheck::dayCount()
{
    QFETCH(QString, lastCheck);
    QFETCH(int, lastCount);
    QFETCH(int, expected);
    QCOMPARE(UpdateRules::dayCount(lastCheck, lastCount, "3/14/24"), expected);
}

// A reply reports an error only when its first line starts with upper-case "ERROR". It is valid
// only when the fourth line is exactly <result>0</result> or <result>1</result>. The two tests are
// independent: an ERROR reply with a valid fourth line passes both.
void TestUpdateCheck::replyValidity_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("reportsError");
    QTest::addColumn<bool>("resultValid");

    const QStringList head{"<version>2.5</version>", "<url>https://x/</url>", ""};
    QTest::newRow("result 1") << head + QStringList{"<result>1</result>"} << false << true;
    QTest::newRow("result 0") << head + QStringList{"<result>0</result>"} << false << true;
    QTest::newRow("result 2") << head + QStringList{"<result>2</result>"} << false << false;
    QTest::newRow("result blank") << head + QStringList{"<result> 1</result>"} << false << false;
    QTest::newRow("three lines") << head << false << false;
    QTest::newRow("result on line five")
        << head + QStringList{"", "<result>1</result>"} << false << false;
    QTest::newRow("error first") << QStringList{"ERROR unknown application"} << true << false;
    QTest::newRow("error with valid lines")
        << QStringList{"ERROR", "", "", "<result>1</result>"} << true << true;
    QTest::newRow("lower-case error") << QStringList{"error"} << false << false;
    QTest::newRow("nothing") << QStringList() << false << false;
}

void TestUpdateCheck::replyValidity()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, reportsError);
    QFETCH(bool, resultValid);
    QCOMPARE(UpdateRules::replyReportsError(lines), reportsError);
    QCOMPARE(UpdateRules::replyResultValid(lines), resultValid);
}

// Versions are compared number by number, with missing parts read as 0 and leading zeros ignored,
// so "2.04" equals "2.4" and "2.10" beats "2.9", even for numbers wider than 64 bits. An announced
// version over 32 characters is rejected: "2." plus 30 nines is 32 characters and counts, while 31
// nines does not. Any sign, letter, blank, non-ASCII digit or empty part also makes it not newer.
void TestUpdateCheck::newerVersion_data()
{
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("newer");

    QTest::newRow("same, written longer") << "2.4.0.0"
                                          << "2.4" << false;
    QTest::newRow("same, written shorter") << "2.4"
                                           << "2.4.0.0" << false;
    QTest::newRow("same, leading zeros") << "2.04"
                                         << "2.4" << false;
    QTest::newRow("older") << "2.3.9.9"
                           << "2.4" << false;
    QTest::newRow("older minor, newer build") << "2.3.10"
                                              << "2.4" << false;
    QTest::newRow("newer minor") << "2.5"
                                 << "2.4" << true;
    QTest::newRow("newer by the fourth number") << "2.4.0.1"
                                                << "2.4" << true;
    QTest::newRow("ten after nine") << "2.10"
                                    << "2.9" << true;
    QTest::newRow("nine before ten") << "2.9"
                                     << "2.10" << false;
    QTest::newRow("number beyond 64 bits") << "2.99999999999999999999999"
                                           << "2.4" << true;
    QTest::newRow("32 characters") << "2." + QString(30, '9') << "2.4" << true;
    QTest::newRow("33 characters") << "2." + QString(31, '9') << "2.4" << false;
    QTest::newRow("letter") << "2.5b"
                            << "2.4" << false;
    QTest::newRow("sign") << "+3"
                          << "2.4" << false;
    QTest::newRow("blank") << "3 .0"
                           << "2.4" << false;
    QTest::newRow("other digits") << QString::fromUtf8("\u0663") << "2.4" << false;
    QTest::newRow("empty number") << "3..0"
                                  << "2.4" << false;
    QTest::newRow("trailing dot") << "3."
                                  << "2.4" << false;
    QTest::newRow("empty") << ""
                           << "2.4" << false;
    // An empty running version makes any well-formed announced version newer.
    QTest::newRow("running unreadable") << "0.1"
                                        << "" << true;
}

void TestUpdateCheck::newerVersion()
{
    QFETCH(QString, announced);
    QFETCH(QString, running);
    QFETCH(bool, newer);
    QCOMPARE(UpdateRules::isNewerVersion(announced, running), newer);
}

// A notice needs a newer version and showUpdate exactly 1; unlike mayContact, 2 shows nothing. It
// also needs a same-day count of at most three: the third contact of the day shows it and the
// fourth does not, while the first contact on a new day shows it again.
void TestUpdateCheck::showsNotice_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<int>("showUpdate");
    QTest::addColumn<QString>("lastCheck");
    QTest::addColumn<int>("dayCount");
    QTest::addColumn<bool>("expected");

    QTest::newRow("newer") << kNewer << 1 << "" << 1 << true;
    QTest::newRow("older") << "2.3.0.0" << 1 << "" << 1 << false;
    QTest::newRow("same") << kAppVersion << 1 << "" << 1 << false;
    QTest::newRow("same but written shorter") << "2.4" << 1 << "" << 1 << false;
    QTest::newRow("letter in it") << "2.5b" << 1 << "" << 1 << false;
    QTest::newRow("none") << "" << 1 << "" << 1 << false;
    QTest::newRow("older, many numbers") << "2.1.4.7.4.8.3.6.4.8" << 1 << "" << 1 << false;
    QTest::newRow("newer, many numbers") << "2.4.0.0.0.0.0.0.0.1" << 1 << "" << 1 << true;
    QTest::newRow("notices off") << kNewer << 0 << "" << 1 << false;
    QTest::newRow("unknown choice") << kNewer << 2 << "" << 1 << false;
    QTest::newRow("third today") << kNewer << 1 << "3/14/24" << 3 << true;
    QTest::newRow("fourth today") << kNewer << 1 << "3/14/24" << 4 << false;
    QTest::newRow("first after another day") << kNewer << 1 << "3/13/24" << 4 << true;
}

void TestUpdateCheck::showsNotice()
{
    QFETCH(QString, latest);
    QFETCH(int, showUpdate);
    QFETCH(QString, lastCheck);
    QFETCH(int, dayCount);
    QFETCH(bool, expected);
    QCOMPARE(
        UpdateRules::showsNotice(latest, kAppVersion, showUpdate, lastCheck, "3/14/24", dayCount),
        expected);
}

// Each recorded text is joined to the previous one with "\r\r" and kept verbatim. Text that is
// only whitespace is ignored and does not mark the check as failed.
void TestUpdateCheck::recordError_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("failed");

    QTest::newRow("one") << QStringList{"first"} << "first" << true;
    QTest::newRow("two") << QStringList{"first", "second"} << "first\r\rsecond" << true;
    QTest::newRow("blank ignored") << QStringList{" \r\n\t", ""} << "" << false;
    QTest::newRow("blank between") << QStringList{"first", "\r\n", "HTTP Response:\rrefused"}
                                   << "first\r\rHTTP Response:\rrefused" << true;
    QTest::newRow("kept as given") << QStringList{"  padded "} << "  padded " << true;
}

void TestUpdateCheck::recordError()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, expected);
    QFETCH(bool, failed);
    UpdateCheckResult result;
    for (const QString& text : texts)
        result.recordError(text);
    QCOMPARE(result.checkErrors, expected);
    QCOMPARE(result.checkFailed, failed);
}

// clearErrors resets both the text and the flag, and the next error starts without a leading
// separator.
void TestUpdateCheck::clearErrors()
{
    UpdateCheckResult result;
    result.recordError("first");
    result.recordError("second");
    result.clearErrors();
    QCOMPARE(result.checkErrors, QString());
    QVERIFY(!result.checkFailed);
    result.recordError("third");
    QCOMPARE(result.checkErrors, "third");
}

// A valid reply stores its version and URL; an invalid one leaves latest and url empty. A reply
// with no url line is still valid and yields an empty URL. Bare line feeds are accepted in place
// of CRLF, and result 0 still reports an available update.
void TestUpdateCheck::serverReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("available");

    QTest::newRow("newer version")
        << replyBody(kNewer, kDownload, "1") << true << kNewer << kDownload << true;
    QTest::newRow("result 0") << replyBody(kNewer, kDownload, "0") << true << kNewer << kDownload
                              << true;
    QTest::newRow("line feeds only") << replyBody(kNewer, kDownload, "1").replace("\r\n", "\n")
                                     << true << kNewer << kDownload << true;
    QTest::newRow("same version") << replyBody(kAppVersion, kDownload, "1") << true << kAppVersion
                                  << kDownload << false;
    QTest::newRow("older version")
        << replyBody("2.3.0.0", kDownload, "1") << true << "2.3.0.0" << kDownload << false;
    QTest::newRow("installed version written shorter")
        << replyBody("2.4", kDownload, "1") << true << "2.4" << kDownload << false;
    QTest::newRow("version with a letter")
        << replyBody("2.5b", kDownload, "1") << true << "2.5b" << kDownload << false;
    QTest::newRow("no url line")
        << QByteArray("<version>2.5.0.0</version>\r\n<link>https://x/</link>\r\n\r\n"
                      "<result>1</result>\r\n")
        << true << kNewer << "" << true;
    QTest::newRow("error first") << QByteArray("ERROR: unknown application\r\n") << false << ""
                                 << "" << false;
    QTest::newRow("error before valid lines")
        << "ERROR\r\n" + replyBody(kNewer, kDownload, "1") << false << ""
        << "" << false;
    QTest::newRow("three lines")
        << QByteArray("<version>2.5.0.0</version>\r\n<url>https://x/</url>\r\n\r\n") << false << ""
        << "" << false;
    QTest::newRow("result 2") << replyBody(kNewer, kDownload, "2") << false << ""
                              << "" << false;
    QTest::newRow("empty") << QByteArray() << false << ""
                           << "" << false;
}

void TestUpdateCheck::serverReply()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);
    QFETCH(QString, latest);
    QFETCH(QString, url);
    QFETCH(bool, available);

    setReply(body);
    const auto result = check();

    QVERIFY(result->checkDone.load());
    QCOMPARE(m_https.requests().size(), 1);
    QCOMPARE(result->checkFailed, !valid);
    // Every kind of invalid reply is reported with the same single error token.
    QCOMPARE(result->checkErrors, valid ? QString() : QString("INVALIDSERVERRESPONSE"));
    QCOMPARE(result->latestVersion, latest);
    QCOMPARE(result->downloadUrl, url);
    QCOMPARE(result->updateAvailable, available);

    // The date and count of 1 are written even after an invalid reply, because the contact itself
    // is counted.
    Stored expected = dateAndCount(1);
    if (valid) {
        expected["CurrentVersion"] = latest;
        // The URL is stored scrambled; the next check confirms that unscramble restores it.
        expected["CurrentURL"] = scramble(url);
    }
    QCOMPARE(stored(), expected);
    if (valid)
        QCOMPARE(unscramble(stored().value("CurrentURL")), url);
}

void TestUpdateCheck::requestFields()
{
    QString guid;
    // If machineId() throws, the guid field is expected to be empty instead of the check failing.
    try {
        guid = machineId();
    } catch (const AppError&) {
        // The check then sends an empty id, as below.
    }

    const auto result = check();
    QVERIFY(result->checkDone.load());

    const QList<TestServiceServer::Request> requests = m_https.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("POST"));
    QCOMPARE(requests[0].path, kPath.toUtf8());
    const Fields expected{{"cmd", "check"},        {"appname", kAppTitle}, {"version", kAppVersion},
                          {"os", osDescription()}, {"local", localeTag()}, {"guid", guid}};
    // Fields are compared as an ordered list of pairs, so their order in the form body matters as
    // well as their values.
    QCOMPARE(TestServiceServer::formFields(requests[0].body), expected);
}

// Six checks on one day: requests stop after the fifth, notices appear only on the first three
// runs, and the stored count stays at 5. On the next day, one more request goes out, the count
// restarts at 1 and the notice returns.
void TestUpdateCheck::dailyPattern()
{
    for (int run = 1; run <= 6; ++run) {
        const auto result = check();
        // Run 6 is refused, so the server still holds 5 requests and the count stays 5.
        const int contacts = qMin(run, 5);
        QCOMPARE(m_https.requests().size(), contacts);
        QVERIFY(!result->checkFailed);
        QCOMPARE(result->updateAvailable, run <= 3);
        QCOMPARE(stored().value("LastUpdateCheckCount"), QString::number(contacts));
        QCOMPARE(stored().value("LastUpdateCheck"), dateText(m_date));
    }

    // A new context picks up the changed date, because check() builds one on each call.
    m_date = m_date.addDays(1);
    const auto nextDay = check();
    QCOMPARE(m_https.requests().size(), 6);
    QVERIFY(nextDay->updateAvailable);
    QCOMPARE(stored().value("LastUpdateCheckCount"), "1");
    QCOMPARE(stored().value("LastUpdateCheck"), dateText(m_date));
}

void TestUpdateCheck::storedState_data()
{
    QTest::addColumn<Stored>("seeded");
    QTest::addColumn<bool>("contacted");
    // The data rows run before init() sets m_date, so the stored date is named by this word and
    // resolved in the test.
    QTest::addColumn<QString>("storedDate"); // "today" stands for the check's date
    QTest::addColumn<QString>("storedCount");
    QTest::addColumn<int>("showUpdate");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("url");

    const QString today = "today";
    const QString todayText = dateText(QDate(2024, 3, 14));
    const QString german = QLocale(QLocale::German, QLocale::Germany)
                               .toString(QDate(2024, 3, 14), QLocale::ShortFormat);
    const QString stored = "https://www.orvante.com/stored";

    QTest::newRow("nothing stored") << Stored() << true << today << "1" << 1 << true << kDownload;
    // With notices off, nothing is sent, the store keeps its date and count, and the URL is the
    // unscrambled stored one.
    QTest::newRow("notices off") << Stored{{"ShowUpdate", "0"},
                                           {"LastUpdateCheck", "3/1/24"},
                                           {"LastUpdateCheckCount", "2"},
                                           {"CurrentURL", scramble(stored)}}
                                 << false << "3/1/24"
                                 << "2" << 0 << false << stored;
    QTest::newRow("notices on") << Stored{{"ShowUpdate", "1"}} << true << today << "1" << 1 << true
                                << kDownload;
    QTest::newRow("unknown choice")
        << Stored{{"ShowUpdate", "2"}} << true << today << "1" << 2 << false << kDownload;
    // A ShowUpdate that is not a number is read as 1.
    QTest::newRow("choice not a number")
        << Stored{{"ShowUpdate", "yes"}} << true << today << "1" << 1 << true << kDownload;
    QTest::newRow("third today") << Stored{{"LastUpdateCheck", todayText},
                                           {"LastUpdateCheckCount", "2"}}
                                 << true << today << "3" << 1 << true << kDownload;
    QTest::newRow("fifth today") << Stored{{"LastUpdateCheck", todayText},
                                           {"LastUpdateCheckCount", "4"}}
                                 << true << today << "5" << 1 << false << kDownload;
    // The sixth check of a day sends nothing, and the stored URL is returned unchanged.
    QTest::newRow("sixth today") << Stored{{"LastUpdateCheck", todayText},
                                           {"LastUpdateCheckCount", "5"},
                                           {"CurrentURL", scramble(stored)}}
                                 << false << today << "5" << 1 << false << stored;
    // A count that is not a number is read as 0, so this contact is counted as 1.
    QTest::newRow("count not a number")
        << Stored{{"LastUpdateCheck", todayText}, {"LastUpdateCheckCount", "many"}} << true << today
        << "1" << 1 << true << kDownload;
    // A date in another locale's format does not equal today's text, so it counts as another day
    // and the count restarts at 1 despite the stored 5.
    QTest::newRow("date written in another format")
        << Stored{{"LastUpdateCheck", german}, {"LastUpdateCheckCount", "5"}} << true << today
        << "1" << 1 << true << kDownload;
}

void TestUpdateCheck::storedState()
{
    QFETCH(Stored, seeded);
    QFETCH(bool, contacted);
    QFETCH(QString, storedDate);
    QFETCH(QString, storedCount);
    QFETCH(int, showUpdate);
    QFETCH(bool, available);
    QFETCH(QString, url);

    seed(seeded);
    const auto result = check();

    QVERIFY(result->checkDone.load());
    QVERIFY(!result->checkFailed);
    QCOMPARE(m_https.requests().size(), contacted ? 1 : 0);
    QCOMPARE(result->showUpdateSetting, showUpdate);
    QCOMPARE(result->updateAvailable, available);
    QCOMPARE(result->downloadUrl, url);
    const Stored after = stored();
    QCOMPARE(after.value("LastUpdateCheck"), storedDate == "today" ? dateText(m_date) : storedDate);
    QCOMPARE(after.value("LastUpdateCheckCount"), storedCount);
    // CurrentVersion is written only when the server was contacted.
    QCOMPARE(after.contains("CurrentVersion"), contacted);
}

void TestUpdateCheck::tlsFailureIsNotRetriedInPlainHttp()
{
    // The plain server cannot speak TLS, so the HTTPS attempt fails; the check fails with it
    // and believes no plain answer.
    const auto result = check(context(m_http.endpoint(kPath)));

    QVERIFY(result->checkDone.load());
    QVERIFY(result->checkFailed);
    // "HTTPS Response:\r" heads the HTTPS attempt's error entry.
    QVERIFY2(result->checkErrors.startsWith("HTTPS Response:\r"), qPrintable(result->checkErrors));
    QVERIFY(!result->checkErrors.contains("HTTP Response:"));
    QCOMPARE(result->latestVersion, QString());
    QVERIFY(!result->updateAvailable);
    QVERIFY(m_http.requests().isEmpty());
    QVERIFY(!stored().contains("CurrentVersion"));
}

void TestUpdateCheck::unwritableStoreKeepscheckFailed()
{
    // The store's folder cannot be written, so the store can be neither opened for writing nor
    // created.
    m_storePath = testfiles::unwritableFolder(m_dir.filePath("locked")) + "/store.ini";

    const auto result = check();

    // The request still goes out, so the failure comes from the store, not the network.
    QCOMPARE(m_https.requests().size(), 1);
    QVERIFY(result->checkFailed);
    QCOMPARE(result->checkErrors, "Error: Registry open problem!");
    QVERIFY(!result->updateAvailable);
    QCOMPARE(result->latestVersion, QString());
    // With the store unusable, the setting reads as 1, the default.
    QCOMPARE(result->showUpdateSetting, 1);
    QVERIFY(!QFile::exists(m_storePath));
}

// Checks that a read-only store is still read: the rows cover notices off, a day already used up
// and a permitted contact.
void TestUpdateCheck::readOnlyStoreIsRead_data()
{
    QTest::addColumn<Stored>("seeded");
    QTest::addColumn<bool>("contacted");
    QTest::addColumn<int>("showUpdate");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("url");

    const QString stored = "https://www.orvante.com/stored";
    const QString todayText = dateText(QDate(2024, 3, 14));
    QTest::newRow("notices off") << Stored{{"ShowUpdate", "0"},
                                           {"LastUpdateCheck", "3/1/24"},
                                           {"LastUpdateCheckCount", "2"},
                                           {"CurrentURL", scramble(stored)}}
                                 << false << 0 << false << stored;
    QTest::newRow("day used up") << Stored{{"LastUpdateCheck", todayText},
                                           {"LastUpdateCheckCount", "5"},
                                           {"CurrentURL", scramble(stored)}}
                                 << false << 1 << false << stored;
    QTest::newRow("notices on") << Stored{{"ShowUpdate", "1"},
                                          {"LastUpdateCheck", todayText},
                                          {"LastUpdateCheckCount", "2"}}
                                << true << 1 << true << kDownload;
}

void TestUpdateCheck::readOnlyStoreIsRead()
{
    QFETCH(Stored, seeded);
    QFETCH(bool, contacted);
    QFETCH(int, showUpdate);
    QFETCH(bool, available);
    QFETCH(QString, url);

    seed(seeded);
    QVERIFY(QFile::setPermissions(m_storePath,
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther)); // 0444
    const QByteArray before = testfiles::read(m_storePath);
    QVERIFY(!before.isEmpty());

    std::shared_ptr<UpdateCheckResult> result;
    {
        const FilePermissionsHold hold;
        // When holds() is false, the read-only permissions would not stop writes, so the case is
        // skipped.
        if (!hold.holds())
            QSKIP("running as root without the means to be held to file permissions");
        QFile probe(m_storePath);
        // Confirms the file really cannot be opened for writing before the check relies on it.
        QVERIFY(!probe.open(QIODevice::ReadWrite));

        result = check();
        // Writes the value opposite to the seeded one, so a write that succeeded would change the
        // file; storeShowUpdate must report failure.
        QVERIFY(!storeShowUpdate(context().openStore, showUpdate == 0 ? 1 : 0));
    }

    QVERIFY(result->checkDone.load());
    QCOMPARE(m_https.requests().size(), contacted ? 1 : 0);
    QCOMPARE(result->showUpdateSetting, showUpdate);
    QCOMPARE(result->checkErrors, QString());
    QVERIFY(!result->checkFailed);
    QCOMPARE(result->updateAvailable, available);
    QCOMPARE(result->downloadUrl, url);
    // Writes fail quietly and leave the file as it was.
    QCOMPARE(testfiles::read(m_storePath), before);
}

void TestUpdateCheck::nothingListening()
{
    // Listening on port 0 gets a free port, which is released when the probe goes out of scope, so
    // nothing should answer there.
    quint16 freePort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        freePort = probe.serverPort();
    }

    // The endpoint has no scheme, yet the error below shows the check still tried HTTPS.
    const auto result = check(context(QString("127.0.0.1:%1%2").arg(freePort).arg(kPath)));

    QVERIFY(result->checkDone.load());
    QVERIFY(result->checkFailed);
    const QStringList entries = result->checkErrors.split("\r\r");
    // A single entry means no plain-HTTP retry was made after the HTTPS failure.
    QCOMPARE(entries.size(), 1);
    // "HTTPS Response:\r" is 16 characters, so a longer entry carries the actual error text after
    // it.
    QVERIFY2(entries[0].startsWith("HTTPS Response:\r") && entries[0].size() > 16,
             qPrintable(entries[0]));
    QVERIFY(!result->updateAvailable);
    // A failed contact still records today's date and a count of 1.
    QCOMPARE(stored(), dateAndCount(1));
}

// launch() runs the check in the background. updateCheckStillRunning() is true from launch until
// the checker finishes, and the QPointer becomes null once the checker has deleted itself.
void TestUpdateCheck::threadDeletesItself()
{
    QVERIFY(!updateCheckStillRunning());
    auto result = std::make_shared<UpdateCheckResult>();
    QPointer<UpdateChecker> checker = UpdateChecker::launch(context(), result);

    QVERIFY(updateCheckStillRunning());
    QTRY_VERIFY_WITH_TIMEOUT(result->checkDone.load(std::memory_order_acquire), 60000);
    QVERIFY(result->updateAvailable);
    QCOMPARE(result->latestVersion, kNewer);
    QTRY_VERIFY_WITH_TIMEOUT(checker.isNull(), 60000);
    QVERIFY(!updateCheckStillRunning());
}

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "test_updatecheck.moc"
