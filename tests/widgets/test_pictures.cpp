#include "widgets/colourscheme.h"
#include "widgets/pictures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTest>

// The widgets library carries the pictures by itself: this test links nothing else, so every
// picture of resources/ must be found through it, just as every window of the program finds it.
class TestPictures : public QObject
{
    Q_OBJECT

private slots:
    void everyPictureIsCarried_data();
    void everyPictureIsCarried();
    void aboutPicturesAreCarried();
    void pixmapFillsItsSize_data();
    void pixmapFillsItsSize();
};

namespace {

const QString kResources = QStringLiteral(TW_RESOURCES_DIR);

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the picture at a path is carried as the SVG of that source: the file itself, or on
// Windows its drawings, each of the size its name gives.
void verifyCarried(const QString& picturePath, const QString& source)
{
#ifdef Q_OS_WIN
    Q_UNUSED(source);
    const QDir folder(picturePath);
    const QStringList drawings = folder.entryList({"*.png"}, QDir::Files);
    QVERIFY2(drawings.contains("16x16.png") || picturePath.startsWith(":/about/"),
             qPrintable(picturePath));
    for (const QString& drawing : drawings) {
        const QImage image(folder.filePath(drawing));
        QVERIFY2(!image.isNull(), qPrintable(folder.filePath(drawing)));
        const QString size =
            QString("%1x%2.png").arg(image.size().width()).arg(image.size().height());
        QCOMPARE(drawing, size);
    }
    QVERIFY2(!drawings.isEmpty(), qPrintable(picturePath));
#else
    const QByteArray carried = contents(picturePath + ".svg");
    QVERIFY2(!carried.isEmpty(), qPrintable(picturePath));
    QCOMPARE(carried, contents(source));
#endif
}

} // namespace

void TestPictures::everyPictureIsCarried_data()
{
    QTest::addColumn<QString>("name");
    const QStringList files =
        QDir(kResources + "/icons").entryList({"*.svg"}, QDir::Files, QDir::Name);
    QVERIFY(files.size() > 10);
    for (const QString& file : files)
        QTest::newRow(qPrintable(file)) << file.chopped(4);
}

void TestPictures::everyPictureIsCarried()
{
    QFETCH(QString, name);
    const QString lightSource = kResources + "/icons/" + name + ".svg";
    const QString darkSource = kResources + "/icons/dark/" + name + ".svg";
    const bool hasDarkVariant = QFile::exists(darkSource);

    const QString light = Pictures::path(name, QPalette(Qt::white));
    QCOMPARE(light, ":/icons/" + name);
    verifyCarried(light, lightSource);
    QVERIFY(!Pictures::icon(name, QPalette(Qt::white)).pixmap(16).isNull());

    // On a dark window the light-ink variant where there is one, else the same picture.
    const QPalette dark = darkPalette();
    QVERIFY(isDarkPalette(dark));
    const QString shownOnDark = Pictures::path(name, dark);
    QCOMPARE(shownOnDark, hasDarkVariant ? ":/icons/dark/" + name : ":/icons/" + name);
    verifyCarried(shownOnDark, hasDarkVariant ? darkSource : lightSource);
    QVERIFY(!Pictures::icon(name, dark).pixmap(16).isNull());
}

void TestPictures::aboutPicturesAreCarried()
{
    const QStringList files = QDir(kResources + "/about").entryList({"*.svg"}, QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString& file : files) {
        const QString picturePath = ":/about/" + file.chopped(4);
        Pictures::registerResources();
        verifyCarried(picturePath, kResources + "/about/" + file);
        QVERIFY(!Pictures::iconAt(picturePath).pixmap(16).isNull());
    }
}

void TestPictures::pixmapFillsItsSize_data()
{
    QTest::addColumn<QString>("picturePath");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio");

    // The about box's pictures at their labels' sizes, on screens of whole and uneven ratios.
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        QTest::addRow("logo at %g", ratio) << ":/about/logo" << QSize(344, 105) << ratio;
        QTest::addRow("hidden picture at %g", ratio) << ":/about/cat" << QSize(320, 214) << ratio;
    }
    QTest::newRow("logo smaller than drawn") << ":/about/logo" << QSize(172, 52) << 1.0;
}

void TestPictures::pixmapFillsItsSize()
{
    QFETCH(QString, picturePath);
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);

    const QPixmap pixmap = Pictures::pixmapAt(picturePath, size, ratio);
    QCOMPARE(pixmap.size(), size * ratio);
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
    QCOMPARE(pixmap.deviceIndependentSize().toSize(), size);

    // Drawn edge to edge: every quarter of it has something opaque, where a picture kept at a
    // smaller size would leave the right and lower ones empty.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const int halfWidth = image.width() / 2;
    const int halfHeight = image.height() / 2;
    for (const QPoint& corner : {QPoint(0, 0), QPoint(halfWidth, 0), QPoint(0, halfHeight),
                                 QPoint(halfWidth, halfHeight)}) {
        bool opaque = false;
        for (int y = corner.y(); y < corner.y() + halfHeight && !opaque; ++y) {
            for (int x = corner.x(); x < corner.x() + halfWidth && !opaque; ++x)
                opaque = qAlpha(image.pixel(x, y)) > 0;
        }
        QVERIFY2(opaque,
                 qPrintable(QString("nothing drawn from %1,%2").arg(corner.x()).arg(corner.y())));
    }
}

QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
