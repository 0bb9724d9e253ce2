#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <functional>

class QPaintDevice;
class QPainter;

// One falling column head: where it is, how fast it falls (it moves on every speed-th frame)
// and how bright it is, in percent.
struct RainDrop
{
    int column = 0;
    int row = 0;
    int speed = 1;
    int brightness = 0;
    char16_t lastLetter = u'\0';
};

// The letter rain behind the about box: drops of random letters fall down a grid of 8x12-pixel
// cells, a bright head over a dim trail, and the cell forty rows above each head is wiped. It
// paints on any canvas it is handed, one frame per step, so that a window can show it and a
// test can drive it frame by frame.
class Rain
{
public:
    // A whole number from lo to hi, both included.
    using Random = std::function<int(int lo, int hi)>;

    static constexpr int kMaxDrops = 5000;
    static constexpr int kEraseDistance = 40; // rows between a head and the cell it wipes

    // Without a source of its own it draws from a generator seeded by the system.
    explicit Rain(Random random = Random());

    // The same numbers for the same seed, on every machine.
    static Random seededRandom(quint32 seed);
    void setRandom(Random random);

    // The colour of a brightness level from 0 to 255: green with a little red and blue.
    static QColor levelColor(int level);
    // The colours a drop paints its head and its trail with.
    static QColor headColor(const RainDrop& drop);
    static QColor trailColor(const RainDrop& drop);

    // Starts over: frame zero and a grid for an area of the given size in pixels, which stays
    // the grid's size until the next start, whatever the canvas's size.
    void start(QPaintDevice& canvas, int width, int height);
    // Blackens the canvas and puts new drops on the grid.
    void resetCanvas(QPaintDevice& canvas);
    void resetDrops();
    // One more drop, in the next column; none beyond kMaxDrops.
    void addDrop();
    // One frame: every drop draws its letter and those whose turn it is fall one row.
    void step(QPaintDevice& canvas);
    void drawDrop(QPainter& painter, RainDrop& drop, char16_t letter);

    QString word = QStringLiteral("orv"); // the letters that fall
    QFont font;                           // its family is used, at 12 pixels

    std::array<RainDrop, kMaxDrops> drops{};
    int dropCount = 0;
    quint32 frameCount = 0;
    int columns = 0;
    int rows = 0;
    int cellWidth = 8;
    int cellHeight = 12;
    // The area in pixels the grid was laid over at the start.
    int areaWidth = 0;
    int areaHeight = 0;

private:
    int random(int lo, int hi);
    char16_t randomLetter();

    Random m_random;
};
