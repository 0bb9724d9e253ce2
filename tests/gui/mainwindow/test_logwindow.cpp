#include "gui/mainwindow/logwindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

class TestLogWindow : public QObject
{
    Q_OBJECT

private slots:
    void closesByKeyboard_data();
    void closesByKeyboard();
};

void TestLogWindow::closesByKeyboard_data()
{
    QTest::addColumn<QKeyCombination>("keys");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Esc") << QKeyCombination(Qt::Key_Escape) << true;
    QTest::newRow("Ctrl+W") << QKeyCombination(Qt::CTRL | Qt::Key_W) << true;
    // A plain letter is only a key pressed in the text, which is read-only.
    QTest::newRow("W alone") << QKeyCombination(Qt::Key_W) << false;
}

void TestLogWindow::closesByKeyboard()
{
    QFETCH(QKeyCombination, keys);
    QFETCH(bool, closes);
    QPointer<LogWindow> window = new LogWindow("/videos/clip.mp4", "ffmpeg -i x\nline\n");
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The keys reach the text, which has the focus, as a user's would.
    auto* text = window->findChild<QPlainTextEdit*>("logText");
    QVERIFY(text);
    text->setFocus();
    QTest::keyClick(text, keys.key(), keys.keyboardModifiers());
    QCOMPARE(window->isVisible(), !closes);
    // A closed one is deleted from the event loop.
    if (closes)
        QTRY_VERIFY(window.isNull());
    else
        delete window;
}

QTEST_MAIN(TestLogWindow)
#include "test_logwindow.moc"
