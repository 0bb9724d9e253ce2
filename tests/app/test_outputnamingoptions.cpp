/*
 * Checks how OutputNamingOptions fills a batch request's output name, keep-folders flag and
 * handling of existing outputs: a command-line value wins, else the stored setting, else the
 * default. Each row writes a Settings section to a temporary settings.ini, reads it back read-only
 * and applies the options to a request.
 */
#include "app/outputnamingoptions.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QTest>

// addColumn and QFETCH need these types registered as metatypes.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(ExistingOutput)

class TestOutputNamingOptions : public QObject
{
    Q_OBJECT

private slots:
    void optionsElseSettingsElseDefaults_data();
    void optionsElseSettingsElseDefaults();
};

void TestOutputNamingOptions::optionsElseSettingsElseDefaults_data()
{
    QTest::addColumn<QByteArray>("stored"); // lines of settings.ini
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<std::optional<bool>>("keepFolders");
    QTest::addColumn<std::optional<bool>>("skipExisting");
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<bool>("keeps");
    QTest::addColumn<ExistingOutput>("existing");
    const std::optional<QString> noName;
    const std::optional<bool> unset;
    // Every setting the options can take from the file, each spelt the way it is accepted.
    const QByteArray all = "OutputName={artist} - {title}\r\nKeepFolders=ON\r\n"
                           "ExistingOutput=skip\r\n";
    // The defaults: an empty name, folders not kept, and existing outputs numbered.
    QTest::newRow("nothing anywhere")
        << QByteArray() << noName << unset << unset << "" << false << ExistingOutput::Number;
    QTest::newRow("from the settings")
        << all << noName << unset << unset << "{artist} - {title}" << true << ExistingOutput::Skip;
    // The command line wins both ways; an empty --name means the source's name.
    QTest::newRow("options over the settings")
        << all << std::optional<QString>("") << std::optional<bool>(false)
        << std::optional<bool>(false) << "" << false << ExistingOutput::Number;
    QTest::newRow("options alone")
        << QByteArray() << std::optional<QString>("{name} ({index})") << std::optional<bool>(true)
        << std::optional<bool>(true) << "{name} ({index})" << true << ExistingOutput::Skip;
    // Values the settings' kinds do not take read as the defaults.
    QTest::newRow("settings spelt wrong")
        << QByteArray("KeepFolders=on\r\nExistingOutput=overwrite\r\n") << noName << unset << unset
        << "" << false << ExistingOutput::Number;
}

void TestOutputNamingOptions::optionsElseSettingsElseDefaults()
{
    QFETCH(QByteArray, stored);
    QFETCH(std::optional<QString>, name);
    QFETCH(std::optional<bool>, keepFolders);
    QFETCH(std::optional<bool>, skipExisting);
    QFETCH(QString, outputName);
    QFETCH(bool, keeps);
    QFETCH(ExistingOutput, existing);
    QTemporaryDir dir;
    QVERIFY(testfiles::write(dir.filePath("settings.ini"), "[Settings]\r\n" + stored));
    const Settings settings = Settings::readOnly(dir.path() + '/');

    ConversionBatch::Request request;
    // The request starts with the opposite of each expected value, so a field that applyTo leaves
    // untouched fails the comparison.
    request.keepFolders = !keeps;
    request.existing =
        existing == ExistingOutput::Skip ? ExistingOutput::Number : ExistingOutput::Skip;
    // Options left unset fall back to the settings, and a setting falls back to its default when
    // its value is not one it accepts, such as lowercase "on".
    OutputNamingOptions{name, keepFolders, skipExisting}.applyTo(request, settings);
    QCOMPARE(request.outputName, outputName);
    QCOMPARE(request.keepFolders, keeps);
    QCOMPARE(request.existing, existing);
}

QTEST_GUILESS_MAIN(TestOutputNamingOptions)
#include "test_outputnamingoptions.moc"
