#include "engine/logtext.h"

QString terminalView(const QString& log)
{
    QString view;
    view.reserve(log.size());
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= log.size(); ++i) {
        if (i < log.size() && log[i] != QLatin1Char('\n'))
            continue;
        // The part after the last carriage return is what stayed on the screen; a carriage
        // return at the very end (before the line feed) erased nothing yet.
        QStringView line = QStringView(log).mid(lineStart, i - lineStart);
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype cr = line.lastIndexOf(QLatin1Char('\r'));
        view += cr < 0 ? line : line.mid(cr + 1);
        if (i < log.size())
            view += QLatin1Char('\n');
        lineStart = i + 1;
    }
    return view;
}

QString boundedLog(const QString& log, qsizetype keep)
{
    if (log.size() <= 2 * keep)
        return log;
    const qsizetype leftOut = log.size() - 2 * keep;
    return log.left(keep) +
           QStringLiteral("\n[... %1 characters of the log left out ...]\n").arg(leftOut) +
           log.right(keep);
}
