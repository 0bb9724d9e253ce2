#pragma once

#include "engine/audiostreams.h"
#include "engine/conversionqueue.h"
#include "engine/convertstep.h"
#include "engine/loudness.h"
#include "engine/outputnaming.h"
#include "engine/parttime.h"

#include <QSet>
#include <QString>
#include <QStringList>

// The profile that copies the sound as it is, into the container that fits its codec.
inline const QString kOriginalProfile = QStringLiteral("Original");

// Every profile, in the order the window lists them: the eleven formats, then "Original".
const QStringList& conversionProfiles();
bool isOriginalProfile(const QString& profile);

// How the user wants a source converted, as the settings stand when it starts.
struct ConversionChoice
{
    QString destination;    // absolute, made already
    QString profile;        // one of conversionProfiles()
    QString parameters;     // extra FFmpeg arguments; not used by "Original"
    QString programFolder;  // where FFmpeg runs
    bool allTracks = false; // one output per audio stream instead of the first only
    LoudnessChoice loudness = LoudnessChoice(); // each output measured first, then made to it
    SplitMode split = SplitMode::Whole;         // one output per source, or one per chapter
    PartChoice part = PartChoice();             // what of each source is converted
    QString outputName = QString(); // a template of fields (outputname.h); empty: the source's name
    bool keepFolders = false;       // the tree below throughFolder kept under the destination
    ExistingOutput existing = ExistingOutput::Number;
    // The source's own: the folder it came in through (empty for a file added by itself), and
    // its place among the batch's count of sources, from 1.
    QString throughFolder = QString();
    int index = 1;
    int count = 1;
    // What the batch's encoders did to the loudness so far; none: nothing is learnt.
    std::shared_ptr<EncoderShifts> encoderShifts = nullptr;
    // The batch's measuring of the next source ahead of its turn; none: no measuring ahead.
    std::shared_ptr<LoudnessPrefetch> loudnessPrefetch = nullptr;
};

// Whether the choice's loudness is measured in-process (the arguments leave the sound as it
// is), so that a source can be measured ahead of its turn.
bool measuresLoudnessInProcess(const ConversionChoice& choice);

// What to make of a source.
struct OutputPlan
{
    // The source's audio streams must be read first: the plan is asked for again with them.
    bool needsStreams = false;
    QList<ConversionRequest> requests; // one per output, in order
    // Set when nothing can be made (the part lies outside the source): every output ends so.
    std::optional<ConversionResult> refusal = std::nullopt;
    // The requests whose output is there already, by their place: skipped, not made.
    QSet<int> existing = QSet<int>();
};

// The folder a source's outputs go to: the destination, or with keepFolders the source's place
// below the folder it came in through, under that folder's name ("Lectures/2024/a.mp4" added as
// the folder "Lectures" goes to "<destination>/Lectures/2024").
QString outputFolderFor(const ConversionChoice& choice, const QString& source);

// A chapter's title as part of a file name: characters no file name holds, and control
// characters, made blanks or dashes, blanks run together, at most a hundred and twenty bytes.
QString chapterFileTitle(const QString& title);

// The outputs of one source. "Original", every-track conversions, splitting, parts and names
// from tags need the source's audio streams first (needsStreams while streams is null). Each
// output is named by choice.outputName where every field it names has a value, else after the
// source, in outputFolderFor(). With ExistingOutput::Skip an output whose name is there already
// is listed in existing instead of being given a new name. Split by chapters, each
// usable chapter (of those that overlap the part, cut to it) is an output of every track, named
// "name - 03 - Title.ext" ("Chapter 03" when untitled; as many digits as the count needs, two at
// least) and tagged with its title and "3/12"; a source without chapters is converted whole and
// remarked "no chapters". Names are free of files and of reserved:
// "name.ext" for one output, "name (track 1).ext", "name (track 2).ext" and so on for several,
// each numbered "(n)" after its label when taken. These names are what the batch shows while the
// outputs are made; each output takes the first free name when it is whole. Original's extension
// follows the codec of each track.
OutputPlan planConversion(const ConversionChoice& choice, const QString& source,
                          const AudioStreams* streams, const QSet<QString>& reserved);

// The steps for a source: one conversion per output, after reading the source's streams where
// the outputs depend on them; with a loudness choice, each conversion after measuring its track.
ConversionQueue::Steps conversionSteps(const ConversionChoice& choice, const QString& source,
                                       const QSet<QString>& reserved);
