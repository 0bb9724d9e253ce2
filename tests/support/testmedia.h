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

// A Matroska video with one audio stream per codec given ("aac", "libopus", "flac", ...), each a
// tone of its own pitch, in that order.
inline bool videoWithTracks(const QString& path, const QStringList& codecs, int seconds = 1)
{
    const QString t = QString::number(seconds);
    QStringList arguments{
        "-nostdin", "-y",    "-loglevel", "error",
        "-f",       "lavfi", "-i",        "testsrc=size=160x120:rate=10:duration=" + t};
    for (int i = 0; i < codecs.size(); ++i) {
        arguments << "-f"
                  << "lavfi"
                  << "-i"
                  << "sine=frequency=" + QString::number(330 + 110 * i) + ":duration=" + t;
    }
    arguments << "-map"
              << "0";
    for (int i = 0; i < codecs.size(); ++i)
        arguments << "-map" << QString::number(i + 1);
    arguments << "-c:v"
              << "mpeg4";
    for (int i = 0; i < codecs.size(); ++i)
        arguments << "-c:a:" + QString::number(i) << codecs[i];
    arguments << "-strict"
              << "-2" << path;
    return run(QStringLiteral("ffmpeg"), arguments);
}

// An MP4 video with an AAC tone tagged as a music video would be: title "Clip Title", artist
// "Clip Artist", album "Clip Album", date "2021", comment "Clip comment" for the whole file,
// language "ita" on the sound; and a PNG cover picture (a picture stream marked attached_pic).
// Without sound: the film, the tags and the cover only.
inline bool taggedVideoWithCover(const QString& path, bool withSound = true)
{
    const QStringList inputs{"testsrc=size=160x120:rate=10:duration=1",
                             withSound ? "sine=frequency=440:duration=1"
                                       : "anullsrc=duration=0.1", // not mapped
                             "testsrc2=size=32x32:rate=10:duration=0.1"};
    const QStringList tags{"title=Clip Title", "artist=Clip Artist", "album=Clip Album",
                           "date=2021", "comment=Clip comment"};
    QStringList arguments{"-nostdin", "-y", "-loglevel", "error"};
    for (const QString& input : inputs)
        arguments += {"-f", "lavfi", "-i", input};
    arguments += {"-map", "0"};
    if (withSound)
        arguments += {"-map", "1"};
    arguments += {"-map", "2", "-c:v:0", "mpeg4", "-c:a", "aac"};
    // The third input, a single picture, is the cover.
    arguments += {"-c:v:1", "png", "-disposition:v:1", "attached_pic"};
    for (const QString& tag : tags)
        arguments += {"-metadata", tag};
    if (withSound)
        arguments += {"-metadata:s:a:0", "language=ita"};
    arguments << path;
    return run(QStringLiteral("ffmpeg"), arguments);
}

// The MD5 of an audio stream's decoded samples ("-f md5"), empty when it cannot be decoded.
inline QString decodedAudioMd5(const QString& path, int track = 0)
{
    QByteArray out;
    if (!run(QStringLiteral("ffmpeg"),
             {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:" + QString::number(track), "-f",
              "md5", "-"},
             &out))
        return QString();
    return QString::fromUtf8(out).trimmed();
}

// The MD5 of an audio stream's packets as they are stored, without decoding them: equal for
// two files that hold the very same coded audio, whatever their containers.
inline QString storedAudioMd5(const QString& path, int track = 0)
{
    QByteArray out;
    if (!run(QStringLiteral("ffmpeg"),
             {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:" + QString::number(track), "-c",
              "copy", "-f", "streamhash", "-hash", "md5", "-"},
             &out))
        return QString();
    return QString::fromUtf8(out).trimmed();
}

// The decoded samples of an audio stream as 32-bit floats, empty when it cannot be decoded.
inline QByteArray decodedAudio(const QString& path, int track = 0)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", path, "-map",
                                       "0:a:" + QString::number(track), "-f", "f32le", "-"});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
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
    // ffprobe for Windows ends its lines with CR LF.
    return QString::fromUtf8(out).remove(QLatin1Char('\r'));
}

} // namespace testmedia
