/*
 * Checks the shared-library wrapper against a real system library and against a file name that
 * cannot exist. A loaded library reports no error and gives function pointers that can be called.
 * A failed load reports an error naming the file and gives null for every symbol.
 */
#include "platform/sharedlibrary.h"

#include <QTest>

class TestSharedLibrary : public QObject
{
    Q_OBJECT

private slots:
    void symbolsOfALoadedLibraryCanBeCalled();
    void aMissingLibraryOrSymbolGivesNothing();
};

void TestSharedLibrary::symbolsOfALoadedLibraryCanBeCalled()
{
    // The system's C library holds the maths functions on Windows.
#ifdef Q_OS_WIN
    const platform::SharedLibrary maths(QStringLiteral("msvcrt.dll"));
#else
    const platform::SharedLibrary maths(QStringLiteral("libm.so.6"));
#endif
    QVERIFY2(maths.isLoaded(), qPrintable(maths.error()));
    QVERIFY(maths.error().isEmpty());
    using Function = double (*)(double);
    const auto root = reinterpret_cast<Function>(maths.symbol("sqrt"));
    QVERIFY(root);
    // 2.25 and 1.5 are exact in binary floating point, so an exact comparison is valid here.
    QCOMPARE(root(2.25), 1.5);
    QVERIFY(!maths.symbol("no_such_function_here"));
}

void TestSharedLibrary::aMissingLibraryOrSymbolGivesNothing()
{
    const platform::SharedLibrary missing(QStringLiteral("libtonewright-nothing.so.0"));
    QVERIFY(!missing.isLoaded());
    QVERIFY(missing.error().contains("libtonewright-nothing.so.0"));
    QVERIFY(!missing.symbol("sqrt"));
}

QTEST_GUILESS_MAIN(TestSharedLibrary)
#include "test_sharedlibrary.moc"
