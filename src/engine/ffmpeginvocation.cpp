#include "engine/ffmpeginvocation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QStringList splitArguments(const QString& text)
{
    QStringList arguments;
    QString current;
    bool inWord = false;
    QChar quote; // the open quote, if any
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quote == QLatin1Char('\'')) {
            if (c == quote)
                quote = QChar();
            else
                current += c;
        } else if (quote == QLatin1Char('"')) {
            if (c == quote) {
                quote = QChar();
            } else if (c == QLatin1Char('\\') && i + 1 < text.size() &&
                       (text[i + 1] == QLatin1Char('"') || text[i + 1] == QLatin1Char('\\'))) {
                current += text[++i];
            } else {
                current += c;
            }
        } else if (c.isSpace()) {
            if (inWord)
                arguments << current;
            current.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                quote = c;
            else if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text[++i];
            else
                current += c;
        }
    }
    if (inWord)
        arguments << current;
    return arguments;
}

QString findFFmpeg(const QString& programFolder)
{
    const QFileInfo beside(QDir(programFolder).filePath(QStringLiteral("ffmpeg")));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // A name the system cannot find makes the start fail, which the verdict reports.
    return onPath.isEmpty() ? QStringLiteral("ffmpeg") : onPath;
}

FFmpegInvocation buildFFmpegInvocation(const QString& ffmpeg, const QString& infile,
                                       const QString& parameters, const QString& outfile)
{
    FFmpegInvocation invocation;
    invocation.program = ffmpeg;
    invocation.arguments =
        QStringList{QStringLiteral("-y"), QStringLiteral("-vn"), QStringLiteral("-i"), infile} +
        splitArguments(parameters) + QStringList{outfile};
    invocation.commandText = QStringLiteral("ffmpeg -y -vn -i \"") + infile +
                             QStringLiteral("\" ") + parameters + QStringLiteral(" \"") + outfile +
                             QLatin1Char('"');
    return invocation;
}
