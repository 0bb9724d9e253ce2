#include "engine/audiostreams.h"

#include "platform/childprocess.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QStringList parseAudioCodecs(const QString& ffprobeOutput)
{
    QStringList codecs;
    const QStringList lines = ffprobeOutput.split(QLatin1Char('\n'));
    for (QString line : lines) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma >= 0)
            line.truncate(comma);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const bool plain = std::all_of(line.cbegin(), line.cend(), [](QChar c) {
            return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                   (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                   (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
        });
        // A stream FFmpeg has no decoder name for still counts: it is copied into Matroska.
        codecs << (plain ? line.toLower() : QStringLiteral("unknown"));
    }
    return codecs;
}

QString containerForCodec(const QString& codec)
{
    static const struct
    {
        const char* codec;
        const char* extension;
    } kContainers[] = {
        {"aac", "m4a"},      {"alac", "m4a"},  {"mp3", "mp3"},    {"opus", "opus"},
        {"vorbis", "ogg"},   {"flac", "flac"}, {"ac3", "ac3"},    {"eac3", "eac3"},
        {"wmav1", "wma"},    {"wmav2", "wma"}, {"wmapro", "wma"}, {"wmalossless", "wma"},
        {"wmavoice", "wma"},
    };
    for (const auto& entry : kContainers) {
        if (codec == QLatin1String(entry.codec))
            return QLatin1String(entry.extension);
    }
    // Every PCM layout WAV takes: integers of 8 to 32 bits in little-endian order and floats.
    static const char* const kWavPcm[] = {"pcm_u8",    "pcm_s16le", "pcm_s24le", "pcm_s32le",
                                          "pcm_f32le", "pcm_f64le", "pcm_alaw",  "pcm_mulaw"};
    for (const char* pcm : kWavPcm) {
        if (codec == QLatin1String(pcm))
            return QStringLiteral("wav");
    }
    return QStringLiteral("mka");
}

QString findFFprobe(const QString& programFolder)
{
    const QFileInfo beside(QDir(programFolder).filePath(QStringLiteral("ffprobe")));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    // A name the system cannot find makes the start fail, which is reported as unreadable.
    return onPath.isEmpty() ? QStringLiteral("ffprobe") : onPath;
}

AudioStreamProbe::AudioStreamProbe(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<AudioStreams>();
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    const qint64 parent_ = platform::currentProcessId();
    m_process.setChildProcessModifier([parent_] { platform::dieWithParent(parent_); });
    connect(&m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                report(status == QProcess::NormalExit && exitCode == 0);
            });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            report(false);
    });
}

AudioStreamProbe::~AudioStreamProbe()
{
    stop();
}

void AudioStreamProbe::start(const QString& source, const QString& programFolder)
{
    if (m_running)
        return;
    m_running = true;
    // "-i" takes the next argument as the input whatever it looks like.
    m_process.start(
        findFFprobe(programFolder),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
         QStringLiteral("a"), QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name"),
         QStringLiteral("-of"), QStringLiteral("csv=p=0"), QStringLiteral("-i"), source});
}

void AudioStreamProbe::stop()
{
    if (!m_running)
        return;
    // Nothing is reported: report() finds the probe no longer running.
    m_running = false;
    m_process.kill();
    m_process.waitForFinished();
}

void AudioStreamProbe::report(bool ran)
{
    if (!m_running)
        return;
    m_running = false;
    AudioStreams streams;
    streams.readable = ran;
    if (ran)
        streams.codecs = parseAudioCodecs(QString::fromUtf8(m_process.readAllStandardOutput()));
    // From the event loop, as the QProcess signals already are; never from inside start().
    QMetaObject::invokeMethod(
        this, [this, streams] { emit finished(streams); }, Qt::QueuedConnection);
}
