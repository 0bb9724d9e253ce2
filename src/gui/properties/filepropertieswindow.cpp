/*
 * Builds the text of a file properties dialog and the dialog itself. Free helpers turn a media
 * description into display strings: describe names one stream by its kind and whatever codec,
 * channels, rate and picture size it knows. describeStreams, formatDuration and describeMedia
 * assemble these, with "Unknown" wherever nothing could be read, and describeSize prints exact
 * bytes with a rounded form. The window fills its file rows at once from QFileInfo and puts
 * "Reading..." in the duration and streams rows. A MediaDescriptionProbe child's finished signal
 * then reaches showMedia, which replaces both rows and emits mediaShown.
 */
#include "gui/properties/filepropertieswindow.h"

#include "widgets/pictures.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString describe(const MediaStream& stream)
{
    // An empty type becomes "unknown", and the first letter is raised, so "audio" shows as
    // "Audio"; kind is never empty here, so kind[0] exists.
    QString kind = stream.type.isEmpty() ? QStringLiteral("unknown") : stream.type;
    kind[0] = kind[0].toUpper();
    QStringList parts;
    if (!stream.codec.isEmpty())
        parts << stream.codec;
    // A count of zero or less means unknown and is left out; exactly one channel takes the
    // singular.
    if (stream.channels > 0)
        parts << QString::number(stream.channels) + (stream.channels == 1
                                                         ? QStringLiteral(" channel")
                                                         : QStringLiteral(" channels"));
    if (stream.sampleRate > 0)
        parts << QString::number(stream.sampleRate) + QStringLiteral(" Hz");
    // Both sides must be known: a stream with a width but no height shows no size.
    if (stream.width > 0 && stream.height > 0)
        parts << QString::number(stream.width) + QLatin1Char('x') + QString::number(stream.height);
    // With nothing known the line is the kind alone, such as "Video"; otherwise the parts follow a
    // colon, as in "Audio: aac, 2 channels, 44100 Hz".
    return parts.isEmpty() ? kind : kind + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QString describeTime(const QDateTime& time)
{
    // Shown in the locale's short form after conversion to local time; an invalid time reads
    // "Unknown".
    return time.isValid() ? QLocale().toString(time.toLocalTime(), QLocale::ShortFormat)
                          : QStringLiteral("Unknown");
}

} // namespace

QStringList describeStreams(const QList<MediaStream>& streams)
{
    QStringList lines;
    for (const MediaStream& stream : streams)
        lines << describe(stream);
    return lines;
}

QString formatDuration(double seconds)
{
    // NaN, infinities and negative values give an empty string, which describeMedia turns into
    // "Unknown".
    if (!std::isfinite(seconds) || seconds < 0)
        return QString();
    // Rounded to whole seconds before splitting: 3725.6 becomes 3726, shown as 1:02:06. Hours are
    // neither padded nor wrapped, so 90000 seconds gives 25:00:00.
    const qint64 total = std::llround(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

MediaText describeMedia(const MediaDescription& description)
{
    const QString unknown = QStringLiteral("Unknown");
    // An unreadable file shows "Unknown" in both rows without looking at duration or streams.
    if (!description.readable)
        return {unknown, unknown};
    const QString duration = formatDuration(description.durationSeconds);
    const QStringList streams = describeStreams(description.streams);
    return {duration.isEmpty() ? unknown : duration,
            streams.isEmpty() ? unknown : streams.join(QLatin1Char('\n'))};
}

QString describeSize(qint64 bytes, const QLocale& locale)
{
    QString text =
        locale.toString(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    // Below 1024 only the exact count is shown; from 1024 on, the locale's traditional 1024-based
    // form with one decimal is added in brackets.
    if (bytes >= 1024) {
        text += QStringLiteral(" (") +
                locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat) +
                QLatin1Char(')');
    }
    return text;
}

FilePropertiesWindow::FilePropertiesWindow(const QString& file, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Properties"));
    // Modeless and deleted on close: each window stands on its own, and its probe child goes with
    // it when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* form = new QFormLayout;
    // Each value is a mouse-selectable plain-text label, so characters in a file name are never
    // read as markup.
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
    // The Close button's rejected signal goes to QWidget::close, so the button ends the window the
    // same way closing it otherwise does.
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    // Closing the window ends the reading with the probe.
    auto* probe = new MediaDescriptionProbe(this);
    // showMedia runs once the probe finishes and replaces the two "Reading..." rows.
    connect(probe, &MediaDescriptionProbe::finished, this, &FilePropertiesWindow::showMedia);
    probe->start(file);
}

void FilePropertiesWindow::showMedia(const MediaDescription& description)
{
    // Both labels exist here: the constructor sets them before it starts the probe.
    const MediaText text = describeMedia(description);
    durationLabel->setText(text.duration);
    streamsLabel->setText(text.streams);
    emit mediaShown();
}
