#include "gui/about/rain.h"

#include <QPaintDevice>
#include <QPainter>

#include <memory>
#include <random>

namespace {

Rain::Random generatorRandom(quint32 seed)
{
    // Shared so that copies of the source go on with the same sequence.
    auto generator = std::make_shared<std::mt19937>(seed);
    return [generator](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(*generator);
    };
}

} // namespace

Rain::Rain(Random random) : m_random(std::move(random))
{
    if (!m_random)
        m_random = generatorRandom(std::random_device()());
}

Rain::Random Rain::seededRandom(quint32 seed)
{
    return generatorRandom(seed);
}

void Rain::setRandom(Random random)
{
    m_random = std::move(random);
}

int Rain::random(int lo, int hi)
{
    // An empty range (a grid without rows) gives its lower end.
    return hi <= lo ? lo : m_random(lo, hi);
}

char16_t Rain::randomLetter()
{
    if (word.isEmpty())
        return u' ';
    return word.at(random(0, int(word.size()) - 1)).unicode();
}

QColor Rain::levelColor(int level)
{
    return QColor(level * 150 / 255, level, level * 100 / 255);
}

QColor Rain::headColor(const RainDrop& drop)
{
    return levelColor(drop.brightness * 255 / 100);
}

QColor Rain::trailColor(const RainDrop& drop)
{
    return levelColor(drop.brightness * 255 / 100 / 3);
}

void Rain::start(QPaintDevice& canvas, int width, int height)
{
    frameCount = 0;
    areaWidth = width;
    areaHeight = height;
    resetCanvas(canvas);
}

void Rain::resetCanvas(QPaintDevice& canvas)
{
    {
        QPainter painter(&canvas);
        painter.fillRect(0, 0, canvas.width(), canvas.height(), Qt::black);
    }
    font.setPixelSize(12);
    // Whole pixels only, so that every cell holds exactly its colour and black.
    font.setStyleStrategy(QFont::NoAntialias);
    cellWidth = 8;
    cellHeight = 12;
    columns = areaWidth / cellWidth;
    rows = areaHeight / cellHeight;
    resetDrops();
}

void Rain::resetDrops()
{
    dropCount = 0;
    for (int i = 0; i < 2 * columns; ++i)
        addDrop();
}

void Rain::addDrop()
{
    if (dropCount == kMaxDrops || columns <= 0)
        return;
    // The letter a record last drew stays in it.
    RainDrop& drop = drops[size_t(dropCount)];
    drop.column = dropCount % columns;
    drop.row = random(0, rows - 1);
    drop.speed = random(1, 3);
    drop.brightness = random(0, 99);
    ++dropCount;
}

void Rain::step(QPaintDevice& canvas)
{
    QPainter painter(&canvas);
    for (int i = 0; i < dropCount; ++i) {
        RainDrop& drop = drops[size_t(i)];
        const char16_t letter = randomLetter();
        drawDrop(painter, drop, letter);
        // A drop waiting for its frame flickers in place.
        if (frameCount % quint32(drop.speed) != 0)
            continue;
        ++drop.row;
        if (drop.row > rows + 1) {
            drop.row = 0;
            drop.speed = random(1, 3);
            drop.brightness = random(0, 99);
        }
    }
    ++frameCount;
}

void Rain::drawDrop(QPainter& painter, RainDrop& drop, char16_t letter)
{
    painter.setFont(font);
    drop.lastLetter = letter;
    int eraseRow = drop.row - kEraseDistance;
    while (eraseRow < 0)
        eraseRow += rows + 1;
    const int x = drop.column * cellWidth;
    painter.fillRect(x, eraseRow * cellHeight, cellWidth, cellHeight, Qt::black);

    // Letters are drawn on a black cell of their own, which repaints whatever was there.
    const auto drawLetter = [&](int row, char16_t shown, const QColor& colour) {
        const QRect cell(x, row * cellHeight, cellWidth, cellHeight);
        painter.fillRect(cell, Qt::black);
        painter.setPen(colour);
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop, QString(QChar(shown)));
    };
    if (drop.row > 0)
        drawLetter(drop.row - 1, drop.lastLetter, trailColor(drop));
    drawLetter(drop.row, letter, headColor(drop));
    drop.lastLetter = letter;
}
