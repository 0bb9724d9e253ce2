#include "gui/properties/filepropertieswindow.h"

#include "engine/ffmpeginvocation.h"
#include "widgets/pictures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

struct StreamEntries
{
    QString type;
    QString codec;
    QString channels;
    QString sampleRate;
    QString width;
    QString height;
};

// Each "key=value" line in order; lines without "=" carry nothing.
template <typename Visit>
void forEachEntry(const QString& output, Visit visit)
{
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // ffprobe writes N/A for what the stream does not know.
        if (value == QLatin1String("N/A"))
            value.clear();
        visit(line.left(equals).trimmed(), value);
    }
}

QString describe(const StreamEntries& stream)
{
    QString kind = stream.type.isEmpty() ? QStringLiteral("unknown") : stream.type;
    kind[0] = kind[0].toUpper();
    QStringList parts;
    if (!stream.codec.isEmpty())
        parts << stream.codec;
    if (!stream.channels.isEmpty() && stream.channels != QLatin1String("0"))
        parts << stream.channels + (stream.channels == QLatin1String("1")
                                        ? QStringLiteral(" channel")
                                        : QStringLiteral(" channels"));
    if (!stream.sampleRate.isEmpty() && stream.sampleRate != QLatin1String("0"))
        parts << stream.sampleRate + QStringLiteral(" Hz");
    if (!stream.width.isEmpty() && !stream.height.isEmpty())
        parts << stream.width + QLatin1Char('x') + stream.height;
    return parts.isEmpty() ? kind : kind + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QString describeTime(const QDateTime& time)
{
    return time.isValid() ? QLocale().toString(time.toLocalTime(), QLocale::ShortFormat)
                          : QStringLiteral("Unknown");
}

} // namespace

QStringList describeStreams(const QString& ffprobeOutput)
{
    QList<StreamEntries> streams;
    forEachEntry(ffprobeOutput, [&streams](const QString& key, const QString& value) {
        if (key == QLatin1String("index")) {
            streams.append(StreamEntries());
            return;
        }
        // Entries before the first index are not a stream's.
        if (streams.isEmpty())
            return;
        StreamEntries& stream = streams.last();
        if (key == QLatin1String("codec_type"))
            stream.type = value;
        else if (key == QLatin1String("codec_name"))
            stream.codec = value;
        else if (key == QLatin1String("channels"))
            stream.channels = value;
        else if (key == QLatin1String("sample_rate"))
            stream.sampleRate = value;
        else if (key == QLatin1String("width"))
            stream.width = value;
        else if (key == QLatin1String("height"))
            stream.height = value;
    });
    QStringList lines;
    for (const StreamEntries& stream : std::as_const(streams))
        lines << describe(stream);
    return lines;
}

QString describeDuration(const QString& ffprobeOutput)
{
    QString duration;
    forEachEntry(ffprobeOutput, [&duration](const QString& key, const QString& value) {
        // Only the container's duration is asked for, and it comes last.
        if (key == QLatin1String("duration")) {
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            duration = ok ? formatDuration(seconds) : QString();
        }
    });
    return duration;
}

QString formatDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QString();
    const qint64 total = std::llround(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString describeSize(qint64 bytes, const QLocale& locale)
{
    QString text =
        locale.toString(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    if (bytes >= 1024) {
        text += QStringLiteral(" (") +
                locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat) +
                QLatin1Char(')');
    }
    return text;
}

MediaProbe::MediaProbe(QObject* parent) : QObject(parent) {}

MediaProbe::~MediaProbe()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished();
    }
}

QString MediaProbe::findFFprobe()
{
    return findFFmpegTool(QCoreApplication::applicationDirPath(), QStringLiteral("ffprobe"));
}

void MediaProbe::start(const QString& file, const QString& ffprobe)
{
    m_process = new QProcess(this);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                const bool ran = status == QProcess::NormalExit && exitCode == 0;
                report(ran, QString::fromUtf8(m_process->readAllStandardOutput()));
            });
    // Queued, so that a failed start is reported from the event loop like every other end.
    connect(
        m_process, &QProcess::errorOccurred, this,
        [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                report(false, QString());
        },
        Qt::QueuedConnection);
    m_process->start(
        ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                  QStringLiteral("format=duration:stream=index,codec_type,codec_name,channels,"
                                 "sample_rate,width,height"),
                  QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), file});
}

void MediaProbe::report(bool ok, const QString& output)
{
    if (m_reported)
        return;
    m_reported = true;
    const QString duration = ok ? describeDuration(output) : QString();
    const QStringList streams = ok ? describeStreams(output) : QStringList();
    emit finished(ok && (!duration.isEmpty() || !streams.isEmpty()), duration, streams);
}

FilePropertiesWindow::FilePropertiesWindow(const QString& file, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Properties"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* form = new QFormLayout;
    const auto addRow = [this, form](const QString& caption, const QString& name,
                                     const QString& text) {
        auto* value = new QLabel(text, this);
        value->setObjectName(name);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setTextFormat(Qt::PlainText);
        form->addRow(caption, value);
        return value;
    };

    const QFileInfo info(file);
    addRow(QStringLiteral("File:"), QStringLiteral("fileLabel"),
           QDir::toNativeSeparators(info.absoluteFilePath()))
        ->setWordWrap(true);
    addRow(QStringLiteral("Size:"), QStringLiteral("sizeLabel"),
           describeSize(info.size(), QLocale()));
    addRow(QStringLiteral("Modified:"), QStringLiteral("modifiedLabel"),
           describeTime(info.lastModified()));
    // Not every file system keeps the time a file was made.
    if (info.birthTime().isValid()) {
        addRow(QStringLiteral("Created:"), QStringLiteral("createdLabel"),
               describeTime(info.birthTime()));
    }
    durationLabel = addRow(QStringLiteral("Duration:"), QStringLiteral("durationLabel"),
                           QStringLiteral("Reading..."));
    streamsLabel = addRow(QStringLiteral("Streams:"), QStringLiteral("streamsLabel"),
                          QStringLiteral("Reading..."));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Where the style puts pictures on dialog buttons, the program's own cross, which stays
    // visible on a dark button as well.
    QPushButton* closeButton = buttons->button(QDialogButtonBox::Close);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    if (!closeButton->icon().isNull())
        closeButton->setIcon(Pictures::icon(QStringLiteral("close"), palette()));
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    auto* probe = new MediaProbe(this);
    connect(probe, &MediaProbe::finished, this, &FilePropertiesWindow::showMedia);
    probe->start(file);
}

void FilePropertiesWindow::showMedia(bool ok, const QString& duration, const QStringList& streams)
{
    const QString unknown = QStringLiteral("Unknown");
    durationLabel->setText(ok && !duration.isEmpty() ? duration : unknown);
    streamsLabel->setText(ok && !streams.isEmpty() ? streams.join(QLatin1Char('\n')) : unknown);
    emit mediaShown();
}
