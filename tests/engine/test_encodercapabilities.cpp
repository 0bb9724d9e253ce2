/*
 * Checks encoderCapabilities, which maps an output file extension to the encoder picked for it and
 * the sample rates and channel counts that encoder declares. A data table gives the expected
 * encoder and lists for each extension. The main test compares those fields, then probes
 * takesSampleRate and takesChannels against the rule that an empty list takes anything. A second
 * test checks the readable notes, which name the encoder and join the accepted values with commas
 * and a final "and", and which stay empty when the list is empty.
 */
#include "engine/encodercapabilities.h"

#include <QTest>

class TestEncoderCapabilities : public QObject
{
    Q_OBJECT

private slots:
    void eachProfilesEncoder_data();
    void eachProfilesEncoder();
    void notesSayWhatIsTaken();
};

void TestEncoderCapabilities::eachProfilesEncoder_data()
{
    // What FFmpeg 5.1 on Debian 12 picks for each profile, and what those encoders declare (WMA,
    // FLAC and AAC check their channels only when opened, so they declare none).
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QList<int>>("rates");    // empty: any
    QTest::addColumn<QList<int>>("channels"); // empty: any
    // Shared by the "mp3" and "upper case" rows, which must agree exactly.
    const QList<int> lame{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    // Shared by "aac" and "m4a", since both extensions lead to the same aac encoder.
    const QList<int> mpeg4{7350,  8000,  11025, 12000, 16000, 22050, 24000,
                           32000, 44100, 48000, 64000, 88200, 96000};
    QTest::newRow("mp3") << "mp3"
                         << "libmp3lame" << lame << QList<int>{1, 2};
    QTest::newRow("wma") << "wma"
                         << "wmav2" << QList<int>{} << QList<int>{};
    QTest::newRow("flac") << "flac"
                          << "flac" << QList<int>{} << QList<int>{};
    QTest::newRow("wav") << "wav"
                         << "pcm_s16le" << QList<int>{} << QList<int>{};
    QTest::newRow("aiff") << "aiff"
                          << "pcm_s16be" << QList<int>{} << QList<int>{};
    QTest::newRow("aac") << "aac"
                         << "aac" << mpeg4 << QList<int>{};
    QTest::newRow("m4a") << "m4a"
                         << "aac" << mpeg4 << QList<int>{};
    QTest::newRow("ogg") << "ogg"
                         << "libvorbis" << QList<int>{} << QList<int>{};
    QTest::newRow("opus") << "opus"
                          << "libopus" << QList<int>{8000, 12000, 16000, 24000, 48000}
                          << QList<int>{};
    QTest::newRow("ac3") << "ac3"
                         << "ac3" << QList<int>{32000, 44100, 48000}
                         << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("eac3") << "eac3"
                          << "eac3" << QList<int>{32000, 44100, 48000}
                          << QList<int>{1, 2, 3, 4, 5, 6};
    // Same expectations as "mp3", so the lookup must ignore the letter case of the extension.
    QTest::newRow("upper case") << "MP3"
                                << "libmp3lame" << lame << QList<int>{1, 2};
    // An unknown or empty extension yields an empty encoder name and empty lists, and the checks
    // below then expect every probed rate and count to be taken.
    QTest::newRow("no such format") << "nosuchformat"
                                    << "" << QList<int>{} << QList<int>{};
    QTest::newRow("nothing") << ""
                             << "" << QList<int>{} << QList<int>{};
}

void TestEncoderCapabilities::eachProfilesEncoder()
{
    QFETCH(QString, extension);
    QFETCH(QString, encoder);
    QFETCH(QList<int>, rates);
    QFETCH(QList<int>, channels);
    const EncoderCapabilities found = encoderCapabilities(extension);
    QCOMPARE(found.encoder, encoder);
    QCOMPARE(found.sampleRates, rates);
    QCOMPARE(found.channelCounts, channels);
    // The probes fall on both sides of the lists: 44100 is in lame's list but not in opus's, so
    // opus must refuse it, while 192000 is in no list and is refused wherever a list exists.
    for (const int rate : {8000, 44100, 96000, 192000})
        QCOMPARE(found.takesSampleRate(rate), rates.isEmpty() || rates.contains(rate));
    // 8 channels lies outside ac3's 1 to 6 and mp3's 1 and 2, while 2 lies inside both.
    for (const int count : {1, 2, 6, 8})
        QCOMPARE(found.takesChannels(count), channels.isEmpty() || channels.contains(count));
}

void TestEncoderCapabilities::notesSayWhatIsTaken()
{
    // Five values give "a, b, c, d and e": commas between all but the last pair.
    QCOMPARE(encoderCapabilities("opus").sampleRatesNote(),
             QString("libopus takes 8000, 12000, 16000, 24000 and 48000 Hz"));
    QCOMPARE(encoderCapabilities("ac3").channelsNote(),
             QString("ac3 takes 1, 2, 3, 4, 5 and 6 channels"));
    QCOMPARE(encoderCapabilities("mp3").channelsNote(),
             QString("libmp3lame takes 1 and 2 channels"));
    // Nothing to say where anything goes.
    QCOMPARE(encoderCapabilities("opus").channelsNote(), QString());
    QCOMPARE(encoderCapabilities("wav").sampleRatesNote(), QString());
}

QTEST_GUILESS_MAIN(TestEncoderCapabilities)
#include "test_encodercapabilities.moc"
