/*
 * Exercises Rain, which draws letters falling down a grid of 8 × 12 pixel cells on a QImage,
 * against small canvases. Each test either calls start on a canvas, which sets up the grid, blacks
 * the canvas and draws drops from the random source, or uses oneDrop to replace those drops with
 * one placed by hand. It then calls step and checks both the drop fields and the pixels of the
 * cells. The random source is a Rain::Random callable given a low and a high bound. The lowest,
 * highest and logging sources make every draw predictable and let the order of draws be checked.
 * inked, inkedOutside and allOf read pixels back to prove where a step painted and in which
 * colour.
 */
#include "gui/about/rain.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QTest>

#include <memory>

namespace {

// Pixel size of one grid cell; startFillsGrid checks that Rain uses the same values, so cell() and
// every grid sum below depend on them matching.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 12;

using Calls = QList<QPair<int, int>>;

// A random source that always answers the low end of the range asked for, so every draw is
// predictable; a row drawn from (0, 4) comes out as 0.
Rain::Random lowest()
{
    return [](int lo, int) {
        return lo;
    };
}

// The mirror of lowest: a row drawn from (0, 4) comes out as 4 and a speed drawn from (1, 3) as 3.
Rain::Random highest()
{
    return [](int, int hi) {
        return hi;
    };
}

// Format_RGB32 keeps every pixel's alpha byte at 0xff, which allOf and inkedOutside rely on when
// they compare whole pixel values.
QImage canvas(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Pixel rectangle of a grid cell; column 1, row 4 covers x 8 to 15 and y 48 to 59.
QRect cell(int column, int row)
{
    return QRect(column * kCellWidth, row * kCellHeight, kCellWidth, kCellHeight);
}

// The painter ends when it goes out of scope, so the image is fully painted by the time fill
// returns.
void fill(QImage& image, const QRect& area, const QColor& colour)
{
    QPainter painter(&image);
    painter.fillRect(area, colour);
}

// The colours of the pixels in the area that are not black.
QList<QRgb> inked(const QImage& image, const QRect& area)
{
    QList<QRgb> pixels;
    // QRect's right and bottom are inclusive, hence the <= bounds.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) != 0 || qGreen(pixel) != 0 || qBlue(pixel) != 0)
                pixels << pixel;
        }
    }
    return pixels;
}

// Counts the non-black pixels that lie in none of the areas; a result of 0 proves a step painted
// nowhere but the expected cells.
int inkedOutside(const QImage& image, const QList<QRect>& areas)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            bool inside = false;
            for (const QRect& area : areas)
                inside = inside || area.contains(x, y);
            // The mask drops the alpha byte, which is 0xff on every pixel of an RGB32 canvas, so
            // only colour counts.
            if (!inside && (image.pixel(x, y) & 0xffffff) != 0)
                ++count;
        }
    }
    return count;
}

// Compares whole QRgb values, alpha included; QColor::rgb gives alpha 0xff, as RGB32 pixels have.
// An empty list passes, so callers check emptiness on their own.
bool allOf(const QList<QRgb>& pixels, const QColor& colour)
{
    for (QRgb pixel : pixels) {
        if (pixel != colour.rgb())
            return false;
    }
    return true;
}

// A rain over a grid of the given size with one drop, placed by hand.
std::unique_ptr<Rain> oneDrop(QImage& image, int areaWidth, int areaHeight, const RainDrop& drop,
                              Rain::Random random)
{
    // start draws its own drops from the given source and clears the canvas; the count and first
    // slot are then overwritten so only the hand-placed drop remains.
    auto rain = std::make_unique<Rain>(std::move(random));
    rain->start(image, areaWidth, areaHeight);
    rain->dropCount = 1;
    rain->drops[0] = drop;
    return rain;
}

} // namespace

class TestRain : public QObject
{
    Q_OBJECT

private slots:
    void startFillsGrid_data();
    void startFillsGrid();
    void dropsDrawFromRandomSource_data();
    void dropsDrawFromRandomSource();
    void gridKeepsStartSize();
    void eraseRowIsFortyAbove_data();
    void eraseRowIsFortyAbove();
    void headAndTrailColours_data();
    void headAndTrailColours();
    void letterComesFromWord_data();
    void letterComesFromWord();
    void lettersLookDifferent();
    void fallsOnItsFrames_data();
    void fallsOnItsFrames();
    void cycleReturnsToRow_data();
    void cycleReturnsToRow();
    void wrapDrawsNewSpeedAndBrightness_data();
    void wrapDrawsNewSpeedAndBrightness();
};

void TestRain::startFillsGrid_data()
{
    QTest::addColumn<int>("areaWidth");
    QTest::addColumn<int>("areaHeight");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("drops");

    // Columns are areaWidth / 8 and rows areaHeight / 12, rounded down, with two drops per column:
    // 95 × 59 gives 11 columns, 4 rows and 22 drops, and 20008 / 8 gives 2501 columns, whose 5002
    // drops are cut to 5000.
    QTest::newRow("one column") << 8 << 120 << 1 << 10 << 2;
    QTest::newRow("grid") << 100 << 50 << 12 << 4 << 24;
    QTest::newRow("part cells left out") << 95 << 59 << 11 << 4 << 22;
    QTest::newRow("narrower than a column") << 7 << 120 << 0 << 10 << 0;
    QTest::newRow("lower than a row") << 80 << 11 << 10 << 0 << 20;
    QTest::newRow("more than the table holds") << 20008 << 24 << 2501 << 2 << 5000;
}

void TestRain::startFillsGrid()
{
    QFETCH(int, areaWidth);
    QFETCH(int, areaHeight);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, drops);
    // The white canvas and the stale frame count show that start blacks the canvas and resets the
    // count.
    QImage image = canvas(40, 30, Qt::white);
    auto rain = std::make_unique<Rain>(Rain::seededRandom(1));
    rain->frameCount = 17;

    rain->start(image, areaWidth, areaHeight);

    QCOMPARE(rain->frameCount, 0u);
    QCOMPARE(rain->areaWidth, areaWidth);
    QCOMPARE(rain->areaHeight, areaHeight);
    QCOMPARE(rain->cellWidth, kCellWidth);
    QCOMPARE(rain->cellHeight, kCellHeight);
    QCOMPARE(rain->columns, columns);
    QCOMPARE(rain->rows, rows);
    QCOMPARE(inked(image, image.rect()).size(), 0);
    QCOMPARE(rain->dropCount, drops);
    for (int i = 0; i < rain->dropCount; ++i) {
        const RainDrop& drop = rain->drops[size_t(i)];
        QCOMPARE(drop.column, i % columns);
        // With no rows, as in the row for an area lower than a row, the only row allowed is 0.
        QVERIFY(drop.row >= 0 && drop.row < qMax(rows, 1));
        QVERIFY(drop.speed >= 1 && drop.speed <= 3);
        QVERIFY(drop.brightness >= 0 && drop.brightness <= 99);
    }

    // One more goes into the next column, while there is room in the table and a column.
    rain->addDrop();
    // With no columns nothing is added; at the cap the count stays at kMaxDrops; otherwise it
    // rises by one and the new drop goes into column drops % columns.
    QCOMPARE(rain->dropCount, columns == 0 ? 0 : qMin(drops + 1, Rain::kMaxDrops));
    if (rain->dropCount > drops)
        QCOMPARE(rain->drops[size_t(drops)].column, drops % columns);
}

void TestRain::dropsDrawFromRandomSource_data()
{
    QTest::addColumn<bool>("high");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("brightness");

    QTest::newRow("lowest") << false << 0 << 1 << 0;
    QTest::newRow("highest") << true << 4 << 3 << 99;
}

void TestRain::dropsDrawFromRandomSource()
{
    QFETCH(bool, high);
    QFETCH(int, row);
    QFETCH(int, speed);
    QFETCH(int, brightness);
    Calls calls;
    const Rain::Random pick = high ? highest() : lowest();
    QImage image = canvas(16, 60, Qt::black);
    // Logs each range asked for before answering, so the bounds and order of the draws can be
    // compared.
    Rain rain([&](int lo, int hi) {
        calls << qMakePair(lo, hi);
        return pick(lo, hi);
    });

    // Two columns of five rows.
    rain.start(image, 16, 60);

    // Per drop, in this order: row from 0 to rows − 1, speed from 1 to 3, brightness from 0 to 99;
    // 16 × 60 gives 2 columns and 5 rows, so 4 drops.
    const Calls perDrop{{0, 4}, {1, 3}, {0, 99}};
    QCOMPARE(calls, perDrop + perDrop + perDrop + perDrop);
    QCOMPARE(rain.dropCount, 4);
    for (int i = 0; i < rain.dropCount; ++i) {
        QCOMPARE(rain.drops[size_t(i)].row, row);
        QCOMPARE(rain.drops[size_t(i)].speed, speed);
        QCOMPARE(rain.drops[size_t(i)].brightness, brightness);
    }
}

void TestRain::gridKeepsStartSize()
{
    QImage image = canvas(80, 60, Qt::black);
    auto rain = std::make_unique<Rain>(Rain::seededRandom(2));
    // 80 × 60 gives 10 columns of 5 rows and 20 drops.
    rain->start(image, 80, 60);
    for (int i = 0; i < 3; ++i)
        rain->step(image);
    QVERIFY(!inked(image, image.rect()).isEmpty());

    // A larger canvas gets new drops on the same grid, and the frames go on counting.
    QImage larger = canvas(160, 120, Qt::white);
    // The white larger canvas comes back all black, as it would from start.
    rain->resetCanvas(larger);
    QCOMPARE(rain->columns, 10);
    QCOMPARE(rain->rows, 5);
    QCOMPARE(rain->dropCount, 20);
    QCOMPARE(rain->frameCount, 3u);
    QCOMPARE(inked(larger, larger.rect()).size(), 0);

    // Only start takes a new size: 160 × 120 gives 20 columns, 10 rows and 40 drops, and the frame
    // count starts again.
    rain->start(larger, 160, 120);
    QCOMPARE(rain->columns, 20);
    QCOMPARE(rain->rows, 10);
    QCOMPARE(rain->dropCount, 40);
    QCOMPARE(rain->frameCount, 0u);
}

void TestRain::eraseRowIsFortyAbove_data()
{
    QTest::addColumn<int>("areaHeight");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("eraseRow");

    // The rows expect the erased row to be row − 40, wrapped by rows + 1: 600 gives 50 rows, so 45
    // erases 5 and 51 erases 11, while 10 − 40 = −30 plus 51 gives 21; 72 gives 6 rows, so 2 − 40
    // = −38 plus 6 × 7 gives 4.
    QTest::newRow("forty above") << 600 << 45 << 5;
    QTest::newRow("wraps past the top") << 600 << 10 << 21;
    QTest::newRow("from below the grid") << 600 << 51 << 11;
    QTest::newRow("wraps more than once") << 72 << 2 << 4;
}

void TestRain::eraseRowIsFortyAbove()
{
    QFETCH(int, areaHeight);
    QFETCH(int, row);
    QFETCH(int, eraseRow);
    // Two extra cell heights under the area leave room for the rows below the grid that a drop
    // passes through, such as row 51 of a 50-row grid.
    QImage image = canvas(kCellWidth, areaHeight + 2 * kCellHeight, Qt::black);
    auto rain = oneDrop(image, kCellWidth, areaHeight, RainDrop{0, row, 1, 99, u'\0'}, lowest());
    // Painting the cell white first is what lets the check below prove that the step blanked it.
    fill(image, cell(0, eraseRow), Qt::white);
    QCOMPARE(inked(image, cell(0, eraseRow)).size(), kCellWidth * kCellHeight);

    rain->step(image);

    QCOMPARE(inked(image, cell(0, eraseRow)).size(), 0);
    QVERIFY(!inked(image, cell(0, row)).isEmpty());
}

void TestRain::headAndTrailColours_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<QColor>("head");
    QTest::addColumn<QColor>("trail");

    // Exact colours expected for each brightness; at brightness 1 the trail is black and leaves no
    // ink, and at row 0 the trail colour is still returned by trailColor although no trail cell is
    // drawn.
    QTest::newRow("brightest") << 4 << 99 << QColor(148, 252, 98) << QColor(49, 84, 32);
    QTest::newRow("half") << 4 << 50 << QColor(74, 127, 49) << QColor(24, 42, 16);
    QTest::newRow("dim") << 4 << 30 << QColor(44, 76, 29) << QColor(14, 25, 9);
    QTest::newRow("trail too dim to see") << 4 << 1 << QColor(1, 2, 0) << QColor(Qt::black);
    QTest::newRow("dark") << 4 << 0 << QColor(Qt::black) << QColor(Qt::black);
    QTest::newRow("top row, no trail") << 0 << 99 << QColor(148, 252, 98) << QColor(49, 84, 32);
}

void TestRain::headAndTrailColours()
{
    QFETCH(int, row);
    QFETCH(int, brightness);
    QFETCH(QColor, head);
    QFETCH(QColor, trail);
    QImage image = canvas(16, 120, Qt::black);
    // The drop is in column 1 so that inkedOutside also proves column 0 stays black.
    const RainDrop placed{1, row, 1, brightness, u'\0'};
    auto rain = oneDrop(image, 16, 120, placed, Rain::seededRandom(3));
    QCOMPARE(Rain::headColor(placed), head);
    QCOMPARE(Rain::trailColor(placed), trail);
    // Whatever was in the cells goes: the letters come with a background of their own.
    fill(image, cell(1, row), Qt::white);
    if (row > 0)
        fill(image, cell(1, row - 1), Qt::white);

    rain->step(image);

    const QList<QRgb> headInk = inked(image, cell(1, row));
    QVERIFY(allOf(headInk, head));
    // A black head leaves its cell uninked; any other head colour inks it.
    QCOMPARE(headInk.isEmpty(), head == QColor(Qt::black));
    QList<QRect> drawn{cell(1, row)};
    if (row > 0) {
        const QList<QRgb> trailInk = inked(image, cell(1, row - 1));
        QVERIFY(allOf(trailInk, trail));
        QCOMPARE(trailInk.isEmpty(), trail == QColor(Qt::black));
        drawn << cell(1, row - 1);
    }
    // Any ink beyond the head and trail cells, including anywhere in column 0, fails here.
    QCOMPARE(inkedOutside(image, drawn), 0);
}

void TestRain::letterComesFromWord_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("high");
    QTest::addColumn<QChar>("letter");

    // high picks the last index and low the first; an empty word yields a space, which leaves its
    // cell black.
    QTest::newRow("first of three") << "orv" << false << QChar('o');
    QTest::newRow("last of three") << "orv" << true << QChar('v');
    QTest::newRow("only letter") << "x" << true << QChar('x');
    QTest::newRow("no letters") << "" << true << QChar(' ');
}

void TestRain::letterComesFromWord()
{
    QFETCH(QString, word);
    QFETCH(bool, high);
    QFETCH(QChar, letter);
    QImage image = canvas(16, 120, Qt::black);
    Calls calls;
    const Rain::Random pick = high ? highest() : lowest();
    // The source handed to oneDrop serves only start; setRandom below swaps in the logging one, so
    // only draws made by the step are recorded.
    auto rain = oneDrop(image, 16, 120, RainDrop{0, 3, 1, 99, u'\0'}, pick);
    rain->dropCount = 2;
    // A second drop is added so that the step draws once per drop from the word.
    rain->drops[1] = RainDrop{1, 6, 2, 99, u'\0'};
    rain->word = word;
    rain->setRandom([&](int lo, int hi) {
        calls << qMakePair(lo, hi);
        return pick(lo, hi);
    });

    rain->step(image);

    // Every letter of the word is as likely as any other; a word of one letter needs no choice.
    const Calls expected =
        word.size() > 1 ? Calls{{0, int(word.size()) - 1}, {0, int(word.size()) - 1}} : Calls{};
    QCOMPARE(calls, expected);
    QCOMPARE(QChar(rain->drops[0].lastLetter), letter);
    QCOMPARE(QChar(rain->drops[1].lastLetter), letter);
    QCOMPARE(inked(image, cell(0, 3)).isEmpty(), letter == QChar(' '));
}

void TestRain::lettersLookDifferent()
{
    // Both images get the same drop in the same cell, so only the letter differs; unequal images
    // show that the two letters have different shapes.
    QImage images[2] = {canvas(8, 24, Qt::black), canvas(8, 24, Qt::black)};
    const QString words[2] = {"o", "v"};
    for (int i = 0; i < 2; ++i) {
        auto rain = oneDrop(images[i], 8, 24, RainDrop{0, 1, 1, 99, u'\0'}, lowest());
        rain->word = words[i];
        rain->step(images[i]);
        QVERIFY(!inked(images[i], cell(0, 1)).isEmpty());
    }
    QVERIFY(images[0] != images[1]);
}

void TestRain::fallsOnItsFrames_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<quint32>("firstFrame");
    QTest::addColumn<QList<int>>("rows"); // after each frame, from row 5

    // The rows expect a drop to fall on frames whose count divides by its speed, counted before
    // the count goes up: at speed 2 from frame 1 it waits, then falls on frames 2, 4 and 6.
    // 0xfffffffe leaves 2 when divided by 3, so the drop waits, falls on 0xffffffff, and falls
    // again on 0 once the count wraps.
    QTest::newRow("every frame") << 1 << 0u << QList<int>{6, 7, 8, 9};
    QTest::newRow("every second frame") << 2 << 1u << QList<int>{5, 6, 6, 7, 7, 8};
    QTest::newRow("every third frame") << 3 << 0u << QList<int>{6, 6, 6, 7, 7, 7, 8};
    QTest::newRow("frame count wraps") << 3 << 0xfffffffeu << QList<int>{5, 6, 7, 7};
}

void TestRain::fallsOnItsFrames()
{
    QFETCH(int, speed);
    QFETCH(quint32, firstFrame);
    QFETCH(QList<int>, rows);
    QImage image = canvas(8, 264, Qt::black);
    // An area 240 high is 20 rows, so rows 5 to 9 stay well inside the grid and no wrap comes into
    // play.
    auto rain = oneDrop(image, 8, 240, RainDrop{0, 5, speed, 60, u'\0'}, lowest());
    rain->frameCount = firstFrame;

    QList<int> seen;
    for (int i = 0; i < rows.size(); ++i) {
        rain->step(image);
        seen << rain->drops[0].row;
    }

    QCOMPARE(seen, rows);
    // The count is quint32, so in the wrapping row 0xfffffffe + 4 comes out as 2.
    QCOMPARE(rain->frameCount, quint32(firstFrame + quint32(rows.size())));
    // Falling alone leaves the speed as placed.
    QCOMPARE(rain->drops[0].speed, speed);
}

void TestRain::cycleReturnsToRow_data()
{
    QTest::addColumn<int>("areaHeight");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("steps"); // until the drop is back

    // A drop visits rows 0 to rows + 1 before starting over, so a cycle takes rows + 2 steps: 60
    // gives 5 rows and 7 steps, and 240 gives 20 rows and 22 steps.
    QTest::newRow("from the top") << 60 << 0 << 7;
    QTest::newRow("from the middle") << 60 << 3 << 7;
    QTest::newRow("from below the grid") << 60 << 6 << 7;
    QTest::newRow("taller grid") << 240 << 7 << 22;
}

void TestRain::cycleReturnsToRow()
{
    QFETCH(int, areaHeight);
    QFETCH(int, row);
    QFETCH(int, steps);
    QImage image = canvas(8, areaHeight + 2 * kCellHeight, Qt::black);
    // Drops that start over keep falling one row a frame.
    auto rain = oneDrop(image, 8, areaHeight, RainDrop{0, row, 1, 60, u'\0'}, lowest());

    // Every step before the last must move the drop away from its starting row while keeping it
    // between 0 and rows + 1; the step number labels any failure.
    for (int step = 1; step < steps; ++step) {
        rain->step(image);
        QVERIFY2(rain->drops[0].row != row, qPrintable(QString::number(step)));
        QVERIFY(rain->drops[0].row >= 0 && rain->drops[0].row <= rain->rows + 1);
    }
    rain->step(image);
    QCOMPARE(rain->drops[0].row, row);
}

void TestRain::wrapDrawsNewSpeedAndBrightness_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("nextRow");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("brightness");

    // With highest(), a drop leaving row 6, which is rows + 1 of the 5-row area, starts again at
    // row 0 with a new speed of 3 and brightness of 99; moves from rows 4 and 5 keep speed 1 and
    // brightness 10.
    QTest::newRow("last row of the grid") << 4 << 5 << 1 << 10;
    QTest::newRow("row below the grid") << 5 << 6 << 1 << 10;
    QTest::newRow("starts over") << 6 << 0 << 3 << 99;
}

void TestRain::wrapDrawsNewSpeedAndBrightness()
{
    QFETCH(int, row);
    QFETCH(int, nextRow);
    QFETCH(int, speed);
    QFETCH(int, brightness);
    QImage image = canvas(8, 84, Qt::black);
    auto rain = oneDrop(image, 8, 60, RainDrop{0, row, 1, 10, u'\0'}, highest());

    rain->step(image);

    QCOMPARE(rain->drops[0].row, nextRow);
    QCOMPARE(rain->drops[0].speed, speed);
    QCOMPARE(rain->drops[0].brightness, brightness);
}

// Builds the application object and runs each private slot as a test, with its data rows.
QTEST_MAIN(TestRain)
#include "test_rain.moc"
