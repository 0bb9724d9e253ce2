#include "boxrecorder.h"
#include "platform/desktopopener.h"
#include "standinprogram.h"
#include "testfiles.h"
#include "widgets/shellactions.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
const char* const kOpenerName = "opener";
// A file type and an address scheme of the test's own, so that nothing the user chose is touched.
const char* const kSongName = "song one.tonewright-song";
const char* const kPage = "tonewright-test://www.orvante.com/help/tonewright/";
const wchar_t* const kClasses[] = {L".tonewright-song", L"Tonewright.TestSong", L"tonewright-test"};

bool setValue(HKEY root, const std::wstring& key, const wchar_t* name, const QString& value)
{
    const std::wstring text = value.toStdWString();
    return ::RegSetKeyValueW(root, key.c_str(), name, REG_SZ, text.c_str(),
                             DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// The test's types under the root, each opened by the command.
bool registerUnder(HKEY root, const std::wstring& classes, const QString& command)
{
    return setValue(root, classes + L".tonewright-song", nullptr, "Tonewright.TestSong") &&
           setValue(root, classes + L"Tonewright.TestSong\\shell\\open\\command", nullptr,
                    command) &&
           setValue(root, classes + L"tonewright-test", L"URL Protocol", "") &&
           setValue(root, classes + L"tonewright-test\\shell\\open\\command", nullptr, command);
}

void unregisterAll()
{
    for (const wchar_t* key : kClasses) {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Classes\\") + key).c_str());
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
    }
}
#else
const char* const kOpenerName = "xdg-open";
const char* const kSongName = "song one.mp3";
const char* const kPage = "https://www.orvante.com/help/tonewright/";
#endif

} // namespace

// The desktop's opener is played by a program that notes what it was given and exits with the
// status the test chose: on Linux a script named xdg-open, first on the search path; on Windows
// the stand-in, registered as what opens a file type and an address scheme of the test's own.
class TestShellActions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openerStatusDecidesTheBox_data();
    void openerStatusDecidesTheBox();
    void missingOpenerGivesTheBox();
    void typeNothingOpensGivesTheBox();

private:
    void installOpener(int exitStatus);
    QStringList handedOver() const;
#ifdef Q_OS_WIN
    void registerOpener(const QString& program);
#endif

    QTemporaryDir m_dir;
    QByteArray m_path;
};

void TestShellActions::init()
{
    m_path = qgetenv("PATH");
    QVERIFY(QDir().mkpath(m_dir.filePath("bin")));
#ifndef Q_OS_WIN
    qputenv("PATH", QFile::encodeName(m_dir.filePath("bin")) + ':' + m_path);
#endif
}

void TestShellActions::cleanup()
{
    qputenv("PATH", m_path);
#ifdef Q_OS_WIN
    unregisterAll();
    QFile::remove(m_dir.filePath("bin/opener.exe"));
    QFile::remove(m_dir.filePath("bin/opener.steps"));
#else
    QFile::remove(m_dir.filePath("bin/xdg-open"));
#endif
    QFile::remove(m_dir.filePath("handed"));
}

#ifdef Q_OS_WIN
void TestShellActions::registerOpener(const QString& program)
{
    const QString command = "\"" + QDir::toNativeSeparators(program) + "\" \"%1\"";
    // For the current user, as an installer would; Wine reads only the machine's types, so
    // there they go where it reads them.
    QVERIFY(registerUnder(HKEY_CURRENT_USER, L"Software\\Classes\\", command));
    HKEY seen = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, L"tonewright-test", 0, KEY_READ, &seen) == ERROR_SUCCESS)
        ::RegCloseKey(seen);
    else
        QVERIFY(registerUnder(HKEY_CLASSES_ROOT, L"", command));
}
#endif

void TestShellActions::installOpener(int exitStatus)
{
    const QString handed = m_dir.filePath("handed");
    const QString opener =
        standin::make(m_dir.filePath("bin"), kOpenerName,
                      {QString("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\nexit %2\n")
                           .arg(handed)
                           .arg(exitStatus)
                           .toUtf8(),
                       QString("note %1\nexit %2\n").arg(handed).arg(exitStatus).toUtf8()});
    QVERIFY(!opener.isEmpty());
#ifdef Q_OS_WIN
    registerOpener(opener);
#endif
}

QStringList TestShellActions::handedOver() const
{
    return QString::fromUtf8(testfiles::read(m_dir.filePath("handed")))
        .split('\n', Qt::SkipEmptyParts);
}

void TestShellActions::openerStatusDecidesTheBox_data()
{
    QTest::addColumn<int>("exitStatus");
    QTest::newRow("something took it") << 0;
    QTest::newRow("nothing could open it") << 3;
    QTest::newRow("opener failed") << 1;
}

void TestShellActions::openerStatusDecidesTheBox()
{
    QFETCH(int, exitStatus);
#ifdef Q_OS_WIN
    if (exitStatus != 0)
        QSKIP(
            "ShellExecuteEx returns once the opener has started: its exit status never comes back");
#endif
    installOpener(exitStatus);
    const QString file = m_dir.filePath(kSongName);
    QVERIFY(testfiles::write(file, "x"));
    const QString folder = m_dir.path();
    const QString page = kPage;

    BoxRecorder boxes;
    ShellActions::open(file);
#ifndef Q_OS_WIN
    // Wine opens every folder in its own file manager, whatever is registered for folders.
    ShellActions::explore(folder);
#endif
    ShellActions::openUrl(QUrl(page));
    QTRY_COMPARE(platform::desktopOpenersPending(), 0);

#ifdef Q_OS_WIN
    QStringList expected{QDir::toNativeSeparators(file), page};
#else
    QStringList expected{file, folder, page};
#endif
    expected.sort();
    // The desktop may answer before its opener has ended.
    QTRY_COMPARE(handedOver().size(), expected.size());
    QStringList handed = handedOver();
    handed.sort();
    QCOMPARE(handed, expected);

    QStringList named;
    for (const ShownBox& box : std::as_const(boxes.boxes)) {
        QCOMPARE(box.icon, MessageBoxes::Icon::Error);
        named << box.text;
    }
    named.sort();
    if (exitStatus == 0) {
        QCOMPARE(named, QStringList());
    } else {
        QCOMPARE(named.size(), 3);
        QStringList targets{file, folder, page};
        for (const QString& target : targets) {
            QVERIFY2(std::any_of(named.cbegin(), named.cend(),
                                 [&](const QString& text) { return text.contains(target); }),
                     qPrintable(target));
        }
    }
}

void TestShellActions::missingOpenerGivesTheBox()
{
#ifdef Q_OS_WIN
    // The page's scheme goes to a program that is not there.
    registerOpener(m_dir.filePath("bin/opener.exe"));
#else
    // A search path without any xdg-open.
    qputenv("PATH", QFile::encodeName(m_dir.filePath("bin")));
#endif
    BoxRecorder boxes;
    ShellActions::openUrl(QUrl(kPage));
    QTRY_COMPARE(platform::desktopOpenersPending(), 0);
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes[0].text.contains(kPage));
}

void TestShellActions::typeNothingOpensGivesTheBox()
{
#ifndef Q_OS_WIN
    QSKIP("xdg-open says so with its exit status, which openerStatusDecidesTheBox covers");
#else
    installOpener(0);
    const QString file = m_dir.filePath("notes.tonewright-nothing");
    QVERIFY(testfiles::write(file, "x"));
    BoxRecorder boxes;
    ShellActions::open(file);
    QTRY_COMPARE(platform::desktopOpenersPending(), 0);
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes[0].text.contains(file), qPrintable(boxes.boxes[0].text));
    QCOMPARE(handedOver(), QStringList());
#endif
}

QTEST_MAIN(TestShellActions)
#include "test_shellactions.moc"
