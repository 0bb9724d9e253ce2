/*
 * Checks, with the application in its dark palette, that grid lines, the selected row, the
 * pictures on buttons, labels, actions and list rows, and a dialog's problem text stand out from
 * what they are drawn on. Each check grabs or paints real pixels and measures them with the
 * luminance-based contrast ratio against one of three thresholds: lines, pictures or text. The
 * palette is applied once for the whole run, while init gives every test a fresh form fixture and
 * cleanup drops it. The picture test is data-driven: each row names a window builder, a child
 * object's name, an icon mode and the palette role of the background.
 */
#include "app/applicationsetup.h"
#include "controls.h"
#include "filelist.h"
#include "formfixture.h"
#include "gui/audiosettings/audiosettingsdialog.h"
#include "gui/feedback/feedbackdialog.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/updatenotice/updatenotice.h"
#include "widgets/colourscheme.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <cmath>
#include <functional>

// Every window under the dark colour scheme: what the light look shows must stay in view.
namespace {

// How strongly two colours stand apart, as the WCAG contrast ratio: 1 for the same colour, 21
// for black on white.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        const auto channel = [](double value) {
            // Undoes the sRGB gamma of a channel in 0..1: small values scale linearly, the rest
            // follow the 2.4 power curve. For example, 0.5 becomes (0.555 / 1.055)^2.4, about
            // 0.214.
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        // The weights add up to 1, so white has luminance 1 and black 0, with green counting most.
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    // The 0.05 offset keeps black from giving a zero divisor: white against black is 1.05 / 0.05 =
    // 21.
    const double first = luminance(a) + 0.05;
    const double second = luminance(b) + 0.05;
    // The brighter value is divided by the darker, so the argument order does not matter and the
    // ratio is never below 1.
    return first > second ? first / second : second / first;
}

// A one-pixel line stays visible at this much; a picture's parts and text need more.
constexpr double kLineContrast = 1.8;
constexpr double kPictureContrast = 2.0;
// Text is held to 4.5, the usual minimum for ordinary body text.
constexpr double kTextContrast = 4.5;

// The share of a picture's own pixels that stand out from the background it is drawn on.
double visibleShare(const QIcon& icon, const QSize& size, QIcon::Mode mode,
                    const QColor& background)
{
    // The icon is painted twice: on transparency, to learn which pixels are its own, and on the
    // real background, to see how those pixels look there.
    QImage alone(size, QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::transparent);
    // RGB32 has no alpha, so the filled background is opaque and each painted pixel ends up
    // blended into its final colour.
    QImage seen(size, QImage::Format_RGB32);
    seen.fill(background);
    for (QImage* image : {&alone, &seen}) {
        QPainter painter(image);
        icon.paint(&painter, QRect(QPoint(0, 0), size), Qt::AlignCenter, mode);
    }
    int own = 0;
    int visible = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Pixels under half covered are left out, so faint antialiased edges do not count
            // against the picture.
            if (qAlpha(alone.pixel(x, y)) < 128)
                continue;
            ++own;
            visible += contrast(seen.pixelColor(x, y), background) >= kPictureContrast ? 1 : 0;
        }
    }
    // An icon that paints nothing gives 0, which fails the caller's 0.9 check instead of dividing
    // by zero.
    return own ? double(visible) / own : 0.0;
}

using Window = std::function<QWidget*(FormFixture&, MainWindow&)>;

// The picture a control shows and the size it shows it at.
struct Shown
{
    QIcon icon;
    QSize size;
};

// Tries the name as a button, a label, an action, then a tree view, and takes the first kind
// found. An unknown name gives a null icon, which the test reports with the name.
Shown shownPicture(QObject* window, const QString& name)
{
    if (auto* button = window->findChild<QAbstractButton*>(name))
        return {button->icon(), button->iconSize()};
    if (auto* label = window->findChild<QLabel*>(name)) {
        const QPixmap pixmap = label->pixmap();
        // The device-independent size measures a high-DPI pixmap at the size it takes on screen.
        return {QIcon(pixmap), pixmap.deviceIndependentSize().toSize()};
    }
    if (auto* action = window->findChild<QAction*>(name))
        return {action->icon(), QSize(16, 16)};
    // The list's entries: "fileList" stands for the picture of its first row.
    if (auto* list = window->findChild<QTreeView*>(name))
        return {filelist::icon(list, 0), list->iconSize()};
    return {};
}

} // namespace

// These declarations let the data-driven test put builders, icon modes and colour roles into its
// table and read them back with QFETCH.
Q_DECLARE_METATYPE(Window)
Q_DECLARE_METATYPE(QIcon::Mode)
Q_DECLARE_METATYPE(QPalette::ColorRole)

class TestDarkPalette : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { m_fixture = std::make_unique<FormFixture>(); }
    void cleanup() { m_fixture.reset(); }
    void listKeepsGridAndSelection();
    void picturesStandOutFromTheirBackground_data();
    void picturesStandOutFromTheirBackground();
    void partProblemIsReadable();

private:
    std::unique_ptr<FormFixture> m_fixture;
};

void TestDarkPalette::initTestCase()
{
    // The dark palette goes on before the application is set up, and the check after it confirms
    // the application palette still counts as dark.
    applyDarkPalette(*qApp);
    setUpApplication();
    QVERIFY(isDarkPalette(QApplication::palette()));
}

void TestDarkPalette::listKeepsGridAndSelection()
{
    // The form comes from the fixture made in init and shows two entries, so there is one selected
    // row and one unselected row to compare.
    auto form = m_fixture->start();
    QVERIFY(form);
    form->addEntry(m_fixture->home.filePath("first.mp4"));
    form->addEntry(m_fixture->home.filePath("second.mp4"));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* list = control<QTreeView>(form, "fileList");
    filelist::select(list, 0);

    // The viewport is grabbed rather than the whole view, so the pixel positions below line up
    // with the list's own rows and columns.
    const QImage image = list->viewport()->grab().toImage();
    const QPalette palette = list->palette();
    const QColor base = palette.color(QPalette::Base);
    const QColor highlight = palette.color(QPalette::Highlight);
    const QRect selected = filelist::rowRect(list, 0);
    const QRect other = filelist::rowRect(list, 1);

    // The grid: under the unselected row and at the right of its first column, a line that the
    // dark base does not swallow.
    const QColor below = image.pixelColor(other.center().x(), other.bottom());
    // columnWidth(0) - 1 is the last pixel of the first column, where its vertical grid line is
    // drawn.
    const QColor right = image.pixelColor(list->columnWidth(0) - 1, other.center().y());
    // Two pixels in from the row's corner is clear of any grid line. That pixel must be plain
    // base, so the line checks cannot pass merely because the whole row is light.
    const QColor inside = image.pixelColor(other.left() + 2, other.top() + 2);
    QCOMPARE(inside, base);
    QVERIFY2(contrast(below, base) >= kLineContrast, qPrintable(below.name()));
    QVERIFY2(contrast(right, base) >= kLineContrast, qPrintable(right.name()));

    // The selected row is drawn in the highlight, with its text readable on it.
    int highlighted = 0;
    int readable = 0;
    // Shrinking by two pixels on each side keeps the grid lines around the selected row out of the
    // count.
    const QRect row = selected.adjusted(2, 2, -2, -2);
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            highlighted += pixel == highlight ? 1 : 0;
            readable += contrast(pixel, highlight) >= kTextContrast ? 1 : 0;
        }
    }
    // Over half the inner pixels must be exactly the highlight colour. For a 100 by 16 area, that
    // means more than 800 pixels.
    QVERIFY(highlighted > row.width() * row.height() / 2);
    // More than 20 pixels readable against the highlight shows that text was drawn in a colour
    // that stands out, not one that merges into it.
    QVERIFY2(readable > 20, qPrintable(QString::number(readable)));
}

void TestDarkPalette::picturesStandOutFromTheirBackground_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<QPalette::ColorRole>("background");

    // The main window gets one entry, so the file list has a first row whose picture can be taken.
    const Window main = [](FormFixture& fixture, MainWindow& form) {
        form.addEntry(fixture.home.filePath("clip.mp4"));
        return &form;
    };
    // The notice is parented to the form, so it goes away with it.
    const Window notice = [](FormFixture&, MainWindow& form) {
        return new UpdateNotice("Tonewright", "2.5", "https://www.orvante.com/download/",
                                "https://www.orvante.com/", &form);
    };
    const Window feedback = [](FormFixture& fixture, MainWindow& form) {
        return new FeedbackDialog(fixture.context().info(), &form);
    };
    const Window audio = [](FormFixture& fixture, MainWindow& form) {
        // The string is static, so it outlives this call whatever the dialog keeps of it.
        static QString parameters;
        return new AudioSettingsDialog(fixture.context().settings(), parameters, &form);
    };

    // The tag names the row in the test output. The mode is Normal unless a row asks for another.
    const auto row = [](const char* tag, const Window& window, const char* name,
                        QPalette::ColorRole background, QIcon::Mode mode = QIcon::Normal) {
        QTest::newRow(tag) << window << QString(name) << mode << background;
    };
    // The tool bar's buttons draw on the window itself.
    for (const char* name :
         {"addFileButton", "addFolderButton", "feedbackButton", "aboutButton", "helpButton"})
        row(name, main, name, QPalette::Window);
    // These two buttons are drawn on the button colour, not on the window.
    row("audioSettingsButton", main, "audioSettingsButton", QPalette::Button);
    row("destinationButton", main, "destinationButton", QPalette::Button);
    // The actions appear in menus, whose entries are drawn on the base colour.
    for (const char* name : {"exitAction", "onlineHelpAction", "sendFeedbackAction", "aboutAction"})
        row(name, main, name, QPalette::Base);
    row("list entry", main, "fileList", QPalette::Base);
    row("update notice close", notice, "closeButton", QPalette::Button);
    row("like", feedback, "likeImage", QPalette::Button);
    row("dislike", feedback, "dislikeImage", QPalette::Button);
    row("send", feedback, "sendButton", QPalette::Button);
    row("save", audio, "saveButton", QPalette::Button);
    // The same button in Disabled mode checks that the greyed picture still stands out.
    row("save disabled", audio, "saveButton", QPalette::Button, QIcon::Disabled);
}

void TestDarkPalette::picturesStandOutFromTheirBackground()
{
    QFETCH(Window, window);
    QFETCH(QString, name);
    QFETCH(QIcon::Mode, mode);
    QFETCH(QPalette::ColorRole, background);

    auto form = m_fixture->start();
    QVERIFY(form);
    // The builder returns either the form itself or a new window parented to it, so nothing made
    // here outlives the fixture.
    QWidget* shown = window(*m_fixture, *form);
    const Shown picture = shownPicture(shown, name);
    QVERIFY2(!picture.icon.isNull(), qPrintable(name));
    // The background colour is read from the shown window's palette, which can differ from the
    // form's.
    const double share =
        visibleShare(picture.icon, picture.size, mode, shown->palette().color(background));
    // At least 90% of the picture's own pixels must stand out.
    QVERIFY2(share >= 0.9, qPrintable(QString::number(share)));
}

void TestDarkPalette::partProblemIsReadable()
{
    auto form = m_fixture->start();
    QVERIFY(form);
    QString parameters;
    AudioSettingsDialog dialog(m_fixture->context().settings(), parameters, form.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // This text is expected to bring up the problem label, and the next check requires that it
    // shows.
    control<QLineEdit>(&dialog, "partFromEdit")->setText("soon");
    auto* problem = control<QLabel>(&dialog, "partProblemLabel");
    QVERIFY(problem->isVisible());

    // The line's text stands out from the group it is drawn on.
    const QImage image = problem->grab().toImage();
    // The top-left corner is taken as the background the line is drawn on.
    const QColor background = image.pixelColor(0, 0);
    int readable = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            readable += contrast(image.pixelColor(x, y), background) >= kTextContrast ? 1 : 0;
    }
    // More than 100 readable pixels means the message is drawn in a colour that stands out, not
    // merely present.
    QVERIFY2(readable > 100, qPrintable(QString::number(readable)));
}

QTEST_MAIN(TestDarkPalette)
#include "test_darkpalette.moc"
