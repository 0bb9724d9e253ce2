/*
 * Table-driven Qt tests for the loudness helpers. They read a normalisation choice from text and
 * parse the ebur128 summary into integrated loudness, range and true peak. They turn a measurement
 * into a gain capped by a true-peak ceiling, write that gain as ReplayGain or Opus tags, and
 * splice it into an argument list's audio filters. Each *_data method supplies rows that the slot
 * of the same name reads with QFETCH.
 */
#include "engine/loudness.h"

#include <QTest>

#include <cmath>
#include <limits>

// The choice, the reading of FFmpeg's measurement, the gain and the tags: the arithmetic of
// loudness, apart from any FFmpeg run.
class TestLoudness : public QObject
{
    Q_OBJECT

private slots:
    void choiceIsReadFromText_data();
    void choiceIsReadFromText();
    void summaryIsRead_data();
    void summaryIsRead();
    void gainMeetsTheTargetUnderTheCeiling_data();
    void gainMeetsTheTargetUnderTheCeiling();
    void tagsSayTheGainAsEachFormatDefinesIt();
    void gainJoinsTheArgumentsFilterChain_data();
    void gainJoinsTheArgumentsFilterChain();
};

void TestLoudness::choiceIsReadFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read"); // as stored again; empty: refused
    QTest::newRow("off") << "off"
                         << "off";
    QTest::newRow("off in capitals") << "OFF"
                                     << "off";
    QTest::newRow("replaygain") << "ReplayGain"
                                << "replaygain";
    QTest::newRow("broadcast") << "-23"
                               << "-23";
    // Surrounding spaces are trimmed, and the number is stored again in its shortest form.
    QTest::newRow("typed by hand") << " -18 "
                                   << "-18";
    QTest::newRow("a fraction") << "-23.5"
                                << "-23.5";
    QTest::newRow("highest") << "-5"
                             << "-5";
    QTest::newRow("lowest") << "-70"
                            << "-70";
    // Accepted values run from -70 to -5 inclusive, so -4.9, just above the top, is refused, and
    // so is -71 below the bottom.
    QTest::newRow("too loud") << "-4.9"
                              << "";
    QTest::newRow("too quiet") << "-71"
                               << "";
    QTest::newRow("positive") << "14"
                              << "";
    QTest::newRow("a word") << "loud"
                            << "";
    QTest::newRow("empty") << ""
                           << "";
    // NaN fails every comparison, so a range check alone would not refuse it. This row pins that
    // it is refused.
    QTest::newRow("not a number") << "nan"
                                  << "";
    QTest::newRow("infinite") << "-inf"
                              << "";
}

void TestLoudness::choiceIsReadFromText()
{
    QFETCH(QString, text);
    QFETCH(QString, read);
    const std::optional<LoudnessChoice> choice = LoudnessChoice::parse(text);
    QCOMPARE(choice.has_value(), !read.isEmpty());
    if (choice)
        QCOMPARE(choice->text(), read);
}

void TestLoudness::summaryIsRead_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<bool>("read");
    QTest::addColumn<double>("integrated");
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("peak");
    // The integrated loudness, loudness range and true peak are left as %1, %2 and %3, and each
    // row fills them in.
    const QString summary = "[Parsed_ebur128_0 @ 0x55d] Summary:\n\n"
                            "  Integrated loudness:\n    I:         %1 LUFS\n"
                            "    Threshold: -37.6 LUFS\n\n  Loudness range:\n"
                            "    LRA:         %2 LU\n    Threshold: -47.6 LUFS\n"
                            "    LRA low:   -28.0 LUFS\n    LRA high:  -26.5 LUFS\n\n"
                            "  True peak:\n    Peak:      %3 dBFS\n";
    // Progress lines ahead of the summary must not stop the summary being found.
    QTest::newRow("speech") << "size=N/A time=00:01:00.00\n" + summary.arg("-27.4", "1.5", "-6.1")
                            << true << -27.4 << 1.5 << -6.1;
    QTest::newRow("above full scale")
        << summary.arg("-2.5", "0.0", "4.3") << true << -2.5 << 0.0 << 4.3;
    // A true peak of -inf reads as negative infinity instead of failing.
    QTest::newRow("silence") << summary.arg("-70.0", "0.0", "-inf") << true << -70.0 << 0.0
                             << -std::numeric_limits<double>::infinity();
    // The template is cut just before its True peak section and only two placeholders are filled.
    // A summary with no peak is refused as a whole.
    QTest::newRow("no true peak asked for")
        << summary.left(summary.indexOf("  True peak")).arg("-27.4", "1.5") << false << 0.0 << 0.0
        << 0.0;
    QTest::newRow("no summary") << "Error while decoding stream #0:0\n"
                                << false << 0.0 << 0.0 << 0.0;
}

void TestLoudness::summaryIsRead()
{
    QFETCH(QString, log);
    QFETCH(bool, read);
    QFETCH(double, integrated);
    QFETCH(double, range);
    QFETCH(double, peak);
    const std::optional<LoudnessMeasurement> measured = parseLoudnessSummary(log);
    QCOMPARE(measured.has_value(), read);
    if (!measured)
        return;
    QCOMPARE(measured->integratedLufs, integrated);
    QCOMPARE(measured->rangeLu, range);
    QCOMPARE(measured->truePeakDbtp, peak);
}

void TestLoudness::gainMeetsTheTargetUnderTheCeiling_data()
{
    QTest::addColumn<double>("integrated");
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("overshoot");
    QTest::addColumn<double>("gain");
    QTest::addColumn<bool>("heldBack");
    QTest::addColumn<bool>("silent");
    // -16 - (-43.8) = 27.8 dB. This lifts the peak to -11.8, which is still under the ceiling of
    // -1 - 1.5 = -2.5.
    QTest::newRow("quiet, raised") << -43.8 << -39.6 << -16.0 << 1.5 << 27.8 << false << false;
    // -14 - (-2.5) = -11.5 dB. Lowering the gain moves the peak away from the ceiling.
    QTest::newRow("loud, lowered") << -2.5 << 4.3 << -14.0 << 1.5 << -11.5 << false << false;
    // -1 dBTP less what the encoder may add, less the peak there is.
    QTest::newRow("peaky, held back") << -25.8 << 0.2 << -14.0 << 1.5 << -2.7 << true << false;
    // With no overshoot the ceiling is -1 dBTP itself, and -1 - 0.2 = -1.2 dB.
    QTest::newRow("peaky, lossless") << -25.8 << 0.2 << -14.0 << 0.0 << -1.2 << true << false;
    // 6 dB lands the peak exactly on -1 dBTP, and this is not held back, so reaching the ceiling
    // is allowed.
    QTest::newRow("just under the ceiling")
        << -20.0 << -7.0 << -14.0 << 0.0 << 6.0 << false << false;
    QTest::newRow("silence") << -70.0 << -std::numeric_limits<double>::infinity() << -16.0 << 1.5
                             << 0.0 << false << true;
}

void TestLoudness::gainMeetsTheTargetUnderTheCeiling()
{
    QFETCH(double, integrated);
    QFETCH(double, peak);
    QFETCH(double, target);
    QFETCH(double, overshoot);
    QFETCH(double, gain);
    QFETCH(bool, heldBack);
    QFETCH(bool, silent);
    // The loudness range is given as 0.0, and no row's expected gain depends on it.
    const NormalisingGain made = normalisingGain({integrated, 0.0, peak}, target, overshoot);
    // Sums such as -14 + 25.8 are not exact in binary floating point, so the gain is compared
    // within a tolerance. The actual value is printed on failure.
    QVERIFY2(std::abs(made.gainDb - gain) < 1e-9, qPrintable(QString::number(made.gainDb)));
    QCOMPARE(made.heldBack, heldBack);
    QCOMPARE(made.silent, silent);
    // These overshoot checks do not use the row data and repeat on every row. With true as the
    // second argument, mp3 also gets no margin.
    QCOMPARE(encoderOvershootDb("flac", false), 0.0);
    QVERIFY(encoderOvershootDb("mp3", false) > 0.0);
    QCOMPARE(encoderOvershootDb("mp3", true), 0.0);
}

void TestLoudness::tagsSayTheGainAsEachFormatDefinesIt()
{
    // ReplayGain's reference is -18 LUFS, its peak a linear amplitude.
    const LoudnessMeasurement measured{-14.79, 3.0, -6.0};
    // -18 - (-14.79) = -3.21 dB, and the -6 dBTP peak becomes 10^(-6/20), about 0.501187.
    QCOMPARE(gainTags(GainTags::ReplayGain, measured),
             (QStringList{"REPLAYGAIN_TRACK_GAIN=-3.21 dB", "REPLAYGAIN_TRACK_PEAK=0.501187"}));
    // Opus: Q7.8 fixed point against -23 LUFS (RFC 7845).
    QCOMPARE(gainTags(GainTags::Opus, {-20.0, 0.0, -3.0}), QStringList{"R128_TRACK_GAIN=-768"});
    QCOMPARE(gainTags(GainTags::None, measured), QStringList());
    // Extensions match regardless of case. Formats outside the two tag schemes get no tags.
    QCOMPARE(gainTagsFor("MP3"), GainTags::ReplayGain);
    QCOMPARE(gainTagsFor("m4a"), GainTags::ReplayGain);
    QCOMPARE(gainTagsFor("opus"), GainTags::Opus);
    QCOMPARE(gainTagsFor("wav"), GainTags::None);
    QCOMPARE(gainTagsFor("ac3"), GainTags::None);
    // One decimal with a sign always shown. -0.01 keeps its minus sign as -0.0.
    QCOMPARE(gainText(11.43), QString("+11.4 dB"));
    QCOMPARE(gainText(-3.21), QString("-3.2 dB"));
    QCOMPARE(gainText(-0.01), QString("-0.0 dB"));
    QCOMPARE(loudnessNote({-27.4, 0.0, -6.1}, "gain +11.4 dB"),
             QString("-27.4 LUFS, peak -6.1 dBTP, gain +11.4 dB"));
}

void TestLoudness::gainJoinsTheArgumentsFilterChain_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("withGain");
    QTest::addColumn<QStringList>("shaping");
    QTest::addColumn<bool>("complex");
    // With no arguments, the gain becomes a new -af option, written with two decimals.
    QTest::newRow("none") << QStringList() << QStringList{"-af", "volume=3.50dB"} << QStringList()
                          << false;
    // -ar stays as an option and is also placed in the chain as aresample ahead of the volume
    // step. Only -ar counts as shaping, so -b:a is dropped.
    QTest::newRow("rate and bit rate")
        << QStringList{"-b:a", "96k", "-ar", "22050"}
        << QStringList{"-b:a", "96k", "-ar", "22050", "-af", "aresample=22050,volume=3.50dB"}
        << QStringList{"-ar", "22050"} << false;
    // An existing -af chain is extended in place instead of gaining a second -af. -ac 1 adds
    // aformat=channel_layouts=mono after the given filters and before the volume step.
    QTest::newRow("a chain of their own")
        << QStringList{"-ac", "1", "-af", "highpass=f=200,lowpass=f=3000", "-b:a", "64k"}
        << QStringList{"-ac",
                       "1",
                       "-af",
                       "highpass=f=200,lowpass=f=3000,aformat=channel_layouts=mono,volume=3.50dB",
                       "-b:a",
                       "64k"}
        << QStringList{"-ac", "1"} << false;
    // -filter:a is treated like -af and keeps its own spelling.
    QTest::newRow("the long spelling")
        << QStringList{"-filter:a", "aecho"} << QStringList{"-filter:a", "aecho,volume=3.50dB"}
        << QStringList() << false;
    // A -filter_complex graph is left untouched, and the gain rides in a separate -af.
    QTest::newRow("a graph") << QStringList{"-filter_complex", "[0:a]aecho[out]"}
                             << QStringList{"-filter_complex", "[0:a]aecho[out]", "-af",
                                            "volume=3.50dB"}
                             << QStringList() << true;
    QTest::newRow("lavfi") << QStringList{"-lavfi", "anull"}
                           << QStringList{"-lavfi", "anull", "-af", "volume=3.50dB"}
                           << QStringList() << true;
}

void TestLoudness::gainJoinsTheArgumentsFilterChain()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, withGain);
    QFETCH(QStringList, shaping);
    QFETCH(bool, complex);
    // QFETCH's local named withGain hides the function, hence the leading ::.
    QCOMPARE(::withGain(arguments, 3.5), withGain);
    QCOMPARE(soundShapingArguments(arguments), shaping);
    // Only three rows, chosen by data tag, check encoderInputFilters. Its expected chain is what
    // withGain places before the volume step.
    if (QTest::currentDataTag() == QByteArray("a chain of their own"))
        QCOMPARE(encoderInputFilters(arguments),
                 QString("highpass=f=200,lowpass=f=3000,aformat=channel_layouts=mono"));
    if (QTest::currentDataTag() == QByteArray("rate and bit rate"))
        QCOMPARE(encoderInputFilters(arguments), QString("aresample=22050"));
    if (QTest::currentDataTag() == QByteArray("none"))
        QCOMPARE(encoderInputFilters(arguments), QString());
    QCOMPARE(usesComplexFilterGraph(arguments), complex);
}

QTEST_GUILESS_MAIN(TestLoudness)
#include "test_loudness.moc"
