/*
 * Checks that, with PasteGuard installed on the application, paste gestures do nothing in the
 * program's kinds of field when the clipboard holds no text, still paste when it does, and that a
 * second install leaves one guard. Each test builds a field in a shown window, focuses it and
 * drives Ctrl+V, Shift+Insert and the middle button through QTest, while GestureRecorder counts
 * the gestures that got through to the field.
 */
#include "widgets/linebreakfilter.h"
#include "widgets/pasteguard.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Notes every paste gesture that reaches a field, behind the guard.
class GestureRecorder : public QObject
{
public:
    // Returns false so the event carries on; only the count changes. One middle click counts
    // twice, for press and release.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            ++reached;
        if ((event->type() == QEvent::MouseButtonPress ||
             event->type() == QEvent::MouseButtonRelease) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton)
            ++reached;
        return false;
    }
    int reached = 0;
};

} // namespace

// The fields the program makes: one-line edits (some dropping line breaks) and the feedback
// message's text edit.
class TestPasteGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pasteWithoutDataDoesNothing_data();
    void pasteWithoutDataDoesNothing();
    void pasteWithTextStillWorks_data();
    void pasteWithTextStillWorks();
    void installedOnce();

private:
    static QWidget* makeField(const QString& kind, QWidget* parent);
    static QString textOf(QWidget* field);
};

void TestPasteGuard::initTestCase()
{
    // Installed once for every test; installedOnce relies on a guard already being there.
    PasteGuard::install(*qApp);
}

// "message" gives a plain text edit, "path" a line edit that drops line breaks, and any other kind
// a plain line edit, each holding "kept".
QWidget* TestPasteGuard::makeField(const QString& kind, QWidget* parent)
{
    if (kind == "message") {
        auto* edit = new QPlainTextEdit(parent);
        edit->setPlainText("kept");
        return edit;
    }
    auto* edit = new QLineEdit("kept", parent);
    if (kind == "path")
        dropLineBreaks(edit, " ");
    return edit;
}

QString TestPasteGuard::textOf(QWidget* field)
{
    if (auto* edit = qobject_cast<QPlainTextEdit*>(field))
        return edit->toPlainText();
    // Any field that is not a plain text edit came from makeField as a line edit.
    return static_cast<QLineEdit*>(field)->text();
}

void TestPasteGuard::pasteWithoutDataDoesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("emptyData");
    QTest::newRow("one-line edit, clipboard cleared") << "line" << false;
    QTest::newRow("path edit, clipboard cleared") << "path" << false;
    QTest::newRow("message, clipboard cleared") << "message" << false;
    QTest::newRow("one-line edit, data without text") << "line" << true;
    QTest::newRow("message, data without text") << "message" << true;
}

void TestPasteGuard::pasteWithoutDataDoesNothing()
{
    QFETCH(QString, kind);
    QFETCH(bool, emptyData);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // A clipboard entry that exists but offers only a format no field can paste.
    if (emptyData) {
        auto* data = new QMimeData;
        data->setData("application/x-nothing", QByteArray());
        clipboard->setMimeData(data);
    } else {
        // This makes sure the cleared rows really test a paste with null clipboard data.
        QCOMPARE(clipboard->mimeData(), nullptr); // what an empty clipboard gives here
    }

    QWidget window;
    QWidget* field = makeField(kind, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    field->setFocus();
    GestureRecorder recorder;
    field->installEventFilter(&recorder);
    QWidget* clickTarget = field;
    // A plain text edit takes mouse events on its viewport, so the middle click is sent and
    // watched there.
    if (auto* edit = qobject_cast<QPlainTextEdit*>(field))
        clickTarget = edit->viewport();
    clickTarget->installEventFilter(&recorder);

    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::mouseClick(clickTarget, Qt::MiddleButton);

    QCOMPARE(textOf(field), QString("kept"));
    // The text could stay "kept" even if a gesture got through, since there is nothing to paste; a
    // count of zero shows none reached the field.
    QCOMPARE(recorder.reached, 0);

    // The context menu offers no paste to make.
    QMenu* menu = nullptr;
    if (auto* edit = qobject_cast<QPlainTextEdit*>(field))
        menu = edit->createStandardContextMenu();
    else
        menu = static_cast<QLineEdit*>(field)->createStandardContextMenu();
    // Every action labelled Paste is triggered and must leave the text as it was.
    for (QAction* action : menu->actions()) {
        if (action->text().contains("Paste")) {
            action->trigger();
            QCOMPARE(textOf(field), QString("kept"));
        }
    }
    delete menu;
}

void TestPasteGuard::pasteWithTextStillWorks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("one-line edit") << "line";
    QTest::newRow("path edit") << "path";
    QTest::newRow("message") << "message";
}

void TestPasteGuard::pasteWithTextStillWorks()
{
    QFETCH(QString, kind);
    QGuiApplication::clipboard()->setText("+more");
    QWidget window;
    QWidget* field = makeField(kind, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    field->setFocus();
    // Ctrl+End moves the caret to the end, so each of the two pastes appends "+more", giving
    // "kept+more+more".
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(textOf(field), QString("kept+more+more"));
    // Cleared so the text does not carry into later rows or tests.
    QGuiApplication::clipboard()->clear();
}

void TestPasteGuard::installedOnce()
{
    PasteGuard::install(*qApp);
    // initTestCase already installed one, so this install must not add a second child of the
    // application.
    QCOMPARE(qApp->findChildren<PasteGuard*>().size(), 1);
}

QTEST_MAIN(TestPasteGuard)
#include "test_pasteguard.moc"
