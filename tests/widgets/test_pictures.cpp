#include "widgets/colourscheme.h"
#include "widgets/pictures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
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
};

namespace {

const QString kResources = QStringLiteral(TW_RESOURCES_DIR);

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

    const QString light = Pictures::file(name, QPalette(Qt::white));
    QCOMPARE(light, ":/icons/" + name + ".svg");
    QCOMPARE(contents(light), contents(lightSource));
    QVERIFY(!Pictures::icon(name, QPalette(Qt::white)).pixmap(16).isNull());

    // On a dark window the light-ink variant where there is one, else the same picture.
    const QPalette dark = darkPalette();
    QVERIFY(isDarkPalette(dark));
    const QString shownOnDark = Pictures::file(name, dark);
    QCOMPARE(shownOnDark,
             hasDarkVariant ? ":/icons/dark/" + name + ".svg" : ":/icons/" + name + ".svg");
    QCOMPARE(contents(shownOnDark), contents(hasDarkVariant ? darkSource : lightSource));
    QVERIFY(!Pictures::icon(name, dark).pixmap(16).isNull());
}

void TestPictures::aboutPicturesAreCarried()
{
    Pictures::registerResources();
    const QStringList files = QDir(kResources + "/about").entryList({"*.svg"}, QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString& file : files) {
        const QByteArray carried = contents(":/about/" + file);
        QVERIFY2(!carried.isEmpty(), qPrintable(file));
        QCOMPARE(carried, contents(kResources + "/about/" + file));
    }
}

QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
