// Drives the real file dialog the program shows (Qt's own on this platform), typing as a user
// would.

#include "testfiles.h"
#include "widgets/userdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

class TestUserDialogs : public QObject
{
    Q_OBJECT

private slots:
    void typedNamesGetTheExtensionOnlyWhenMissing_data();
    void typedNamesGetTheExtensionOnlyWhenMissing();
    void allFilesShowsEveryFile();

private:
    // Shows the Add File dialog over the folder and answers it with what the step does to it.
    QStringList chooseWith(const QString& folder, const std::function<void(QFileDialog&)>& step);
};

QStringList TestUserDialogs::chooseWith(const QString& folder,
                                        const std::function<void(QFileDialog&)>& step)
{
    UserDialogs::FileRequest request;
    request.kind = UserDialogs::FileRequest::OpenFiles;
    request.multiple = true;
    request.defaultSuffix = "mp4";
    request.filter = "Supported Files|*.mp4;*.mkv|All Files|*";
    request.startFolder = folder;
    bool stepped = false;
    // Once the dialog is up; a dialog that never shows leaves the step undone and fails.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        stepped = true;
        step(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    const QStringList chosen = UserDialogs::choose(nullptr, request);
    if (!stepped)
        return {"(no dialog)"};
    return chosen;
}

void TestUserDialogs::typedNamesGetTheExtensionOnlyWhenMissing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("chosen");
    QTest::newRow("existing name without an extension") << "Makefile" << QStringList{"Makefile"};
    QTest::newRow("missing name, the extension makes it") << "clip" << QStringList{"clip.mp4"};
    QTest::newRow("name with its extension") << "clip.mp4" << QStringList{"clip.mp4"};
    QTest::newRow("other extension") << "notes.txt" << QStringList{"notes.txt"};
    QTest::newRow("several, one completed")
        << "\"Makefile\" \"clip\"" << QStringList{"Makefile", "clip.mp4"};
    QTest::newRow("several") << "\"Makefile\" \"clip.mp4\"" << QStringList{"Makefile", "clip.mp4"};
}

void TestUserDialogs::typedNamesGetTheExtensionOnlyWhenMissing()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, chosen);
    QTemporaryDir dir;
    for (const char* name : {"Makefile", "clip.mp4", "notes.txt"})
        QVERIFY(testfiles::write(dir.filePath(name), "x"));

    const QStringList answer = chooseWith(dir.path(), [&](QFileDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(edit);
        // As a user types: the caret in the name field of the active dialog.
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, typed);
        // Should the dialog refuse the names, its warning must not hold the test up.
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->reject();
        });
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QStringList expected;
    for (const QString& name : chosen)
        expected << dir.filePath(name);
    QCOMPARE(answer, expected);
}

void TestUserDialogs::allFilesShowsEveryFile()
{
    QTemporaryDir dir;
    QStringList filters;
    chooseWith(dir.path(), [&](QFileDialog& dialog) { filters = dialog.nameFilters(); });
    QCOMPARE(filters, QStringList({"Supported Files (*.mp4 *.mkv)", "All Files (*)"}));
}

QTEST_MAIN(TestUserDialogs)
#include "test_userdialogs.moc"
