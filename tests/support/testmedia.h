#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Media fixtures made at test time with FFmpeg's own generators, and a look at what FFmpeg
// wrote.
namespace testmedia {

inline bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, arguments);
    if (!p.waitForFinished(120000))
        return false;
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A short video with a sine tone as its sound.
inline bool videoWithSound(const QString& path, int seconds = 1)
{
    const QString t = QString::number(seconds);
    return run(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi",
                                          "-i", "testsrc=size=160x120:rate=10:duration=" + t, "-f",
                                          "lavfi", "-i", "sine=frequency=440:duration=" + t, "-c:v",
                                          "mpeg4", "-c:a", "aac", "-shortest", path});
}

inline bool videoWithoutSound(const QString& path)
{
    return run(QStringLiteral("ffmpeg"),
               {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                "testsrc=size=160x120:rate=10:duration=1", "-c:v", "mpeg4", path});
}

// What ffprobe sees in the file: lines such as "codec_type=audio", "channels=1" and
// "TAG:title=...", empty when it cannot read it.
inline QString streams(const QString& path)
{
    QByteArray out;
    if (!run(QStringLiteral("ffprobe"),
             {"-v", "error", "-show_entries", "stream=codec_type,channels:format_tags=title", "-of",
              "default=noprint_wrappers=1", path},
             &out))
        return QString();
    return QString::fromUtf8(out);
}

} // namespace testmedia
