#include "engine/conversionplan.h"

#include "core/pathparts.h"
#include "core/textutil.h"
#include "engine/ffmpeginvocation.h"
#include "engine/measureloudnessstep.h"
#include "engine/outputname.h"
#include "engine/outputnaming.h"
#include "engine/readstreamsstep.h"
#include "engine/refusedstep.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

const QStringList& conversionProfiles()
{
    static const QStringList profiles{
        QStringLiteral("MP3"), QStringLiteral("WMA"),  QStringLiteral("FLAC"),
        QStringLiteral("WAV"), QStringLiteral("AIFF"), QStringLiteral("AAC"),
        QStringLiteral("M4A"), QStringLiteral("OGG"),  QStringLiteral("OPUS"),
        QStringLiteral("AC3"), QStringLiteral("EAC3"), kOriginalProfile};
    return profiles;
}

bool isOriginalProfile(const QString& profile)
{
    return profile == kOriginalProfile;
}

namespace {

// What of a source one output holds.
struct Piece
{
    qint64 startUs = 0;
    qint64 endUs = -1;  // -1: to the source's end
    QString title;      // the chapter's, as its tags take it; empty for an output not split
    QString fileTitle;  // the same, as its file name takes it, after its number
    int number = 0;     // among the source's pieces, from 1; 0 for an output not split
    QString numberText; // the number as names show it: "03"
};

// A chapter or part that reaches the end of the source (or within a millisecond of it, as
// containers round) is cut at no end: nothing of the source's last sound is left out.
qint64 endOrWhole(qint64 endUs, qint64 durationUs)
{
    return endUs >= Chapter::kOpenEnd || (durationUs > 0 && endUs >= durationUs - 1000) ? -1
                                                                                        : endUs;
}

QString refusalReason(const PartChoice& part, qint64 durationUs)
{
    const QString asked =
        QStringLiteral("from %1 to %2")
            .arg(part.fromUs ? partTimeText(*part.fromUs) : QStringLiteral("0:00"),
                 part.toUs ? partTimeText(*part.toUs) : QStringLiteral("the end"));
    if (durationUs <= 0)
        return QStringLiteral("The part ") + asked +
               QStringLiteral(" cannot be placed: the file's length is not known");
    return QStringLiteral("The part ") + asked +
           QStringLiteral(" lies outside the file, which lasts ") + partTimeText(durationUs);
}

// The pieces of a source, in order; nothing when the part lies outside it.
std::optional<QList<Piece>> piecesOf(const ConversionChoice& choice, const AudioStreams& streams,
                                     QString* remark)
{
    Piece part;
    if (!choice.part.isWhole()) {
        const std::optional<ResolvedPart> resolved = resolvePart(choice.part, streams.durationUs);
        if (!resolved)
            return std::nullopt;
        part.startUs = resolved->startUs;
        part.endUs = resolved->endUs < 0 ? -1 : endOrWhole(resolved->endUs, streams.durationUs);
    }
    if (choice.split != SplitMode::ByChapters)
        return QList<Piece>{part};
    QList<Piece> pieces;
    for (const Chapter& chapter : usableChapters(streams.chapters)) {
        Piece piece;
        piece.startUs = std::max(chapter.startUs, part.startUs);
        piece.endUs = endOrWhole(chapter.endUs, streams.durationUs);
        if (part.endUs >= 0 && (piece.endUs < 0 || piece.endUs > part.endUs))
            piece.endUs = part.endUs;
        if (piece.endUs >= 0 && piece.endUs <= piece.startUs)
            continue;
        piece.title = chapter.title.trimmed();
        pieces << piece;
    }
    if (pieces.isEmpty()) {
        *remark = streams.chapters.isEmpty() || choice.part.isWhole()
                      ? QStringLiteral("no chapters")
                      : QStringLiteral("no chapters in the part");
        return QList<Piece>{part};
    }
    const int digits = std::max(2, int(QString::number(pieces.size()).size()));
    for (int i = 0; i < pieces.size(); ++i) {
        Piece& piece = pieces[i];
        piece.number = i + 1;
        const QString number = QStringLiteral("%1").arg(i + 1, digits, 10, QLatin1Char('0'));
        piece.fileTitle = chapterFileTitle(piece.title);
        if (piece.fileTitle.isEmpty()) {
            piece.title = QStringLiteral("Chapter ") + number;
            piece.fileTitle = piece.title;
        }
        piece.fileTitle = number + QStringLiteral(" - ") + piece.fileTitle;
        piece.numberText = number;
    }
    return pieces;
}

// What a template's fields stand for, but the track's and the piece's own.
QHash<QString, QString> namingValues(const ConversionChoice& choice, const QString& source,
                                     const AudioStreams* streams)
{
    QHash<QString, QString> values = streams ? streams->tags : QHash<QString, QString>();
    // "3/12" names the third track: the number is what a name wants.
    if (values.contains(QStringLiteral("track")))
        values.insert(
            QStringLiteral("track"),
            values.value(QStringLiteral("track")).section(QLatin1Char('/'), 0, 0).trimmed());
    values.insert(QStringLiteral("name"), PathParts::of(source).base);
    values.insert(QStringLiteral("folder"), QFileInfo(source).dir().dirName());
    const int digits = std::max(2, int(QString::number(std::max(choice.count, 1)).size()));
    values.insert(QStringLiteral("index"),
                  QStringLiteral("%1").arg(choice.index, digits, 10, QLatin1Char('0')));
    return values;
}

} // namespace

QString outputFolderFor(const ConversionChoice& choice, const QString& source)
{
    if (!choice.keepFolders || choice.throughFolder.isEmpty())
        return choice.destination;
    const QDir through(choice.throughFolder);
    const QString below = QDir::cleanPath(through.relativeFilePath(QFileInfo(source).path()));
    // A source that is not below the folder after all goes to the destination itself.
    if (below == QLatin1String("..") || below.startsWith(QLatin1String("../")) ||
        QDir::isAbsolutePath(below))
        return choice.destination;
    QString folder = choice.destination;
    if (!through.dirName().isEmpty())
        folder += QLatin1Char('/') + through.dirName();
    if (below != QLatin1String("."))
        folder += QLatin1Char('/') + below;
    return folder;
}

QString chapterFileTitle(const QString& title)
{
    QString cleaned;
    for (const QChar c : title) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            cleaned += QLatin1Char('-');
        else if (c.unicode() < 32 || c.unicode() == 127 || c.category() == QChar::Other_Control)
            cleaned += QLatin1Char(' ');
        else
            cleaned += c;
    }
    cleaned = cleaned.simplified();
    // Room for the source's name, the number and the extension beside it.
    constexpr int kMostBytes = 120;
    while (cleaned.toUtf8().size() > kMostBytes) {
        cleaned.chop(cleaned.size() >= 2 && cleaned.back().isLowSurrogate() ? 2 : 1);
        cleaned = cleaned.trimmed();
    }
    return cleaned;
}

OutputPlan planConversion(const ConversionChoice& choice, const QString& source,
                          const AudioStreams* streams, const QSet<QString>& reserved)
{
    OutputPlan plan;
    const bool original = isOriginalProfile(choice.profile);
    if ((original || choice.allTracks || choice.split != SplitMode::Whole ||
         !choice.part.isWhole() || outputNameNeedsTags(choice.outputName)) &&
        !streams) {
        plan.needsStreams = true;
        return plan;
    }
    const QStringList codecs = streams ? streams->codecs : QStringList();
    // An unreadable source, or one without sound, still gets one try: FFmpeg then says why.
    const int tracks = choice.allTracks ? qMax(1, int(codecs.size())) : 1;
    QString remark;
    std::optional<QList<Piece>> pieces = QList<Piece>{Piece()};
    if (streams && streams->readable)
        pieces = piecesOf(choice, *streams, &remark);
    if (!pieces) {
        ConversionResult refusal;
        refusal.status = ConversionStatus::PartOutsideFile;
        refusal.reason = refusalReason(choice.part, streams->durationUs);
        refusal.log = QStringLiteral("Not started: ") + refusal.reason + QLatin1Char('\n');
        plan.refusal = refusal;
        pieces = QList<Piece>{Piece()};
    }
    QSet<QString> taken = reserved;
    const QString folder = outputFolderFor(choice, source);
    QHash<QString, QString> values = namingValues(choice, source, streams);
    for (int track = 0; track < tracks; ++track) {
        const QString extension = !original
                                      ? choice.profile
                                      : (track < codecs.size() ? containerForCodec(codecs[track])
                                                               : QStringLiteral("mka"));
        // A copy is cut at packets: each end goes to the packet that starts nearest to it, which
        // is the first that starts from half a packet before it on.
        const qint64 halfPacket = original && streams && track < streams->packetUs.size()
                                      ? streams->packetUs[track] / 2
                                      : 0;
        const auto packetEdge = [halfPacket](qint64 time) {
            return time > 0 ? std::max<qint64>(0, time - halfPacket) : time;
        };
        values.insert(QStringLiteral("language"), streams && track < streams->languages.size()
                                                      ? streams->languages[track]
                                                      : QString());
        for (const Piece& piece : *pieces) {
            values.insert(QStringLiteral("chapter"), piece.numberText);
            values.insert(QStringLiteral("chapter_title"),
                          piece.number > 0 ? piece.title : QString());
            // A template with a field the source lacks gives way to the source's name as a whole.
            const std::optional<QString> named = choice.outputName.isEmpty()
                                                     ? std::nullopt
                                                     : expandOutputName(choice.outputName, values);
            // With several tracks every name says its track, so that none passes for the only
            // one; a piece says its chapter, unless the template already does.
            QString label = tracks > 1 ? QStringLiteral(" (track %1)").arg(track + 1) : QString();
            if (piece.number > 0 && !(named && outputNameNamesChapter(choice.outputName)))
                label += QStringLiteral(" - ") + piece.fileTitle;
            const QString wanted = labelledFileName(
                folder + QLatin1Char('/') + named.value_or(PathParts::of(source).base) +
                    QLatin1Char('.') + asciiLowerCase(extension),
                label);
            ConversionRequest request;
            request.source = source;
            const bool skip = choice.existing == ExistingOutput::Skip && nameIsTaken(wanted);
            request.output = skip ? wanted : uniqueFileName(wanted, taken, label);
            request.wantedOutput = wanted;
            request.outputLabel = label;
            QStringList says;
            if (tracks > 1)
                says << QStringLiteral("Track %1").arg(track + 1);
            if (piece.number > 0)
                says << piece.fileTitle;
            request.label = says.join(QStringLiteral(", "));
            request.parameters = original ? QString() : choice.parameters;
            request.programFolder = choice.programFolder;
            request.audioTrack = track;
            request.copyAudio = original;
            const qint64 start = original ? packetEdge(piece.startUs) : piece.startUs;
            request.part.startUs = start;
            if (piece.endUs >= 0)
                request.part.lengthUs = (original ? packetEdge(piece.endUs) : piece.endUs) - start;
            request.remark = remark;
            if (piece.number > 0) {
                request.dropChapters = true;
                request.tags << QStringLiteral("title=") + piece.title
                             << QStringLiteral("track=%1/%2").arg(piece.number).arg(pieces->size());
            }
            if (skip)
                plan.existing.insert(int(plan.requests.size()));
            taken.insert(request.output);
            plan.requests << request;
        }
    }
    return plan;
}

namespace {

ConversionQueue::Steps stepsFor(const OutputPlan& plan, const ConversionChoice& choice)
{
    ConversionQueue::Steps steps;
    for (int i = 0; i < plan.requests.size(); ++i) {
        ConversionRequest request = plan.requests[i];
        if (plan.refusal) {
            steps << new RefusedStep(request.output, request.label, *plan.refusal);
            continue;
        }
        if (plan.existing.contains(i)) {
            ConversionResult skipped;
            skipped.status = ConversionStatus::Skipped;
            skipped.output = request.output;
            skipped.log = QStringLiteral("Skipped: \"") + request.output +
                          QStringLiteral("\" is there already\n");
            steps << new RefusedStep(request.output, request.label, skipped);
            continue;
        }
        if (choice.loudness.isOn()) {
            request.loudness = std::make_shared<LoudnessWork>();
            request.loudness->choice = choice.loudness;
            request.loudness->shifts = choice.encoderShifts;
            request.loudness->prefetch = choice.loudnessPrefetch;
            steps << new MeasureLoudnessStep(request, request.loudness);
        }
        steps << new ConvertStep(request);
    }
    return steps;
}

} // namespace

bool measuresLoudnessInProcess(const ConversionChoice& choice)
{
    return choice.loudness.isOn() &&
           (isOriginalProfile(choice.profile) ||
            encoderInputFilters(splitArguments(choice.parameters)).isEmpty());
}

ConversionQueue::Steps conversionSteps(const ConversionChoice& choice, const QString& source,
                                       const QSet<QString>& reserved)
{
    // The destination itself is made when the batch starts; a folder of the source's tree
    // below it, here. One that cannot be made shows in the conversion's own failure.
    QDir().mkpath(outputFolderFor(choice, source));
    const OutputPlan plan = planConversion(choice, source, nullptr, reserved);
    if (!plan.needsStreams)
        return stepsFor(plan, choice);
    return {new ReadStreamsStep(
        source, [choice, source](const AudioStreams& streams, const QSet<QString>& taken) {
            return stepsFor(planConversion(choice, source, &streams, taken), choice);
        })};
}
