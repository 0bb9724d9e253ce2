/*
 * Checks, one data row at a time, that composeAudioParameters joins the channels, bitrate,
 * sampling rate and bitrate control texts in that order, with one space between those that are not
 * empty. The _data method declares the four inputs and the expected text as columns and adds the
 * rows. The test method fetches each row and compares the composed text with the row's expected
 * text.
 */
#include "engine/audioparameters.h"

#include <QTest>

class TestAudioParameters : public QObject
{
    Q_OBJECT

private slots:
    void composesInChannelsFirstOrder_data();
    void composesInChannelsFirstOrder();
};

void TestAudioParameters::composesInChannelsFirstOrder_data()
{
    QTest::addColumn<QString>("channels");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<QString>("samplingRate");
    QTest::addColumn<QString>("bitrateControl");
    // The expected text of every row is what composeAudioParameters must return for that row's
    // four inputs.
    QTest::addColumn<QString>("composed");

    QTest::newRow("all four") << "-ac 2"
                              << "-b:a 192k"
                              << "-ar 44100"
                              << "-q:a 0"
                              << "-ac 2 -b:a 192k -ar 44100 -q:a 0";
    QTest::newRow("all auto") << ""
                              << ""
                              << ""
                              << ""
                              << "";
    QTest::newRow("sampling rate only") << ""
                                        << ""
                                        << "-ar 48000"
                                        << ""
                                        << "-ar 48000";
    QTest::newRow("channels only") << "-ac 1"
                                   << ""
                                   << ""
                                   << ""
                                   << "-ac 1";
    QTest::newRow("control only") << ""
                                  << ""
                                  << ""
                                  << "-abr 1"
                                  << "-abr 1";
    QTest::newRow("channels and bitrate") << "-ac 1"
                                          << "-b:a 320k"
                                          << ""
                                          << ""
                                          << "-ac 1 -b:a 320k";
    // With bitrate and sampling rate empty, one space separates the outer two, so empty parts are
    // skipped rather than joined as empty words.
    QTest::newRow("gaps between") << "-ac 6"
                                  << ""
                                  << ""
                                  << "-abr 1"
                                  << "-ac 6 -abr 1";
    QTest::newRow("bitrate and control") << ""
                                         << "-b:a 128k"
                                         << ""
                                         << "-q:a 0"
                                         << "-b:a 128k -q:a 0";
    // Only the ends of the joined text are stripped, down to control characters.
    QTest::newRow("blanks at the ends") << "\t-ac 8"
                                        << ""
                                        << "-ar 8000\n"
                                        << ""
                                        << "-ac 8 -ar 8000";
    // The two trailing blanks plus the one joining space give the three spaces expected, so blanks
    // inside the joined text are kept and not collapsed.
    QTest::newRow("inner blanks kept") << "-ac 1  "
                                       << "-b:a 160k"
                                       << ""
                                       << ""
                                       << "-ac 1   -b:a 160k";
}

void TestAudioParameters::composesInChannelsFirstOrder()
{
    QFETCH(QString, channels);
    QFETCH(QString, bitrate);
    QFETCH(QString, samplingRate);
    QFETCH(QString, bitrateControl);
    QFETCH(QString, composed);
    // The brace list passes the parts in column order, which is also the order they must keep in
    // the result.
    QCOMPARE(composeAudioParameters({channels, bitrate, samplingRate, bitrateControl}), composed);
}

// No application object is made, since composing the text needs no event loop.
QTEST_APPLESS_MAIN(TestAudioParameters)
#include "test_audioparameters.moc"
