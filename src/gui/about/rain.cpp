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
    if (RainWord.isEmpty())
        return u' ';
    return RainWord.at(random(0, int(RainWord.size()) - 1)).unicode();
}

QColor Rain::levelColor(int level)
{
    return QColor(level * 150 / 255, level, level * 100 / 255);
}

QColor Rain::headColor(const RainDrop& drop)
{
    return levelColor(drop.Intensity * 255 / 100);
}

QColor Rain::trailColor(const RainDrop& drop)
{
    return levelColor(drop.Intensity * 255 / 100 / 3);
}

void Rain::StartRain(QPaintDevice& canvas, int width, int height)
{
    FrameCount = 0;
    bitmapWidth = width;
    bitmapHeight = height;
    InitRain(canvas);
}

void Rain::InitRain(QPaintDevice& canvas)
{
    {
        QPainter painter(&canvas);
        painter.fillRect(0, 0, canvas.width(), canvas.height(), Qt::black);
    }
    Font.setPixelSize(12);
    // Whole pixels only, so that every cell holds exactly its colour and black.
    Font.setStyleStrategy(QFont::NoAntialias);
    charWidth = 8;
    charHeight = 12;
    matrixWidth = bitmapWidth / charWidth;
    matrixHeight = bitmapHeight / charHeight;
    ResetDrops();
}

void Rain::ResetDrops()
{
    DropCount = 0;
    for (int i = 0; i < 2 * matrixWidth; ++i)
        AddDrop();
}

void Rain::AddDrop()
{
    if (DropCount == kMaxDrops || matrixWidth <= 0)
        return;
    // The letter a record last drew stays in it.
    RainDrop& drop = Drops[size_t(DropCount)];
    drop.Column = DropCount % matrixWidth;
    drop.Row = random(0, matrixHeight - 1);
    drop.Speed = random(1, 3);
    drop.Intensity = random(0, 99);
    ++DropCount;
}

void Rain::StepRain(QPaintDevice& canvas)
{
    QPainter painter(&canvas);
    for (int i = 0; i < DropCount; ++i) {
        RainDrop& drop = Drops[size_t(i)];
        const char16_t c = randomLetter();
        DrawDropChar(painter, drop, c);
        // A drop waiting for its frame flickers in place.
        if (FrameCount % quint32(drop.Speed) != 0)
            continue;
        ++drop.Row;
        if (drop.Row > matrixHeight + 1) {
            drop.Row = 0;
            drop.Speed = random(1, 3);
            drop.Intensity = random(0, 99);
        }
    }
    ++FrameCount;
}

void Rain::DrawDropChar(QPainter& painter, RainDrop& drop, char16_t c)
{
    painter.setFont(Font);
    drop.LastChar = c;
    int eraseRow = drop.Row - kEraseDistance;
    while (eraseRow < 0)
        eraseRow += matrixHeight + 1;
    const int x = drop.Column * charWidth;
    painter.fillRect(x, eraseRow * charHeight, charWidth, charHeight, Qt::black);

    // Letters are drawn on a black cell of their own, which repaints whatever was there.
    const auto drawLetter = [&](int row, char16_t letter, const QColor& colour) {
        const QRect cell(x, row * charHeight, charWidth, charHeight);
        painter.fillRect(cell, Qt::black);
        painter.setPen(colour);
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop, QString(QChar(letter)));
    };
    if (drop.Row > 0)
        drawLetter(drop.Row - 1, drop.LastChar, trailColor(drop));
    drawLetter(drop.Row, c, headColor(drop));
    drop.LastChar = c;
}
