/*
 * Turns the batch's entries into a compact JSON state file and back, and keeps that file on disk.
 * Writing goes entryObject → batchStateBytes → writeBatchStateFile, which puts the bytes under a
 * locked temporary name, syncs them and renames them over the file. Reading goes
 * readBatchStateFile → parseBatchState → parseEntry, where FieldReader objects all share one
 * problem string and keep only its first failure. A file that fails anywhere is renamed aside.
 * entriesToRestore then settles what each stored row becomes on a new start, and
 * removeAbandonedStateFiles clears the temporaries of writes that were cut short.
 */
#include "engine/batchstate.h"

#include "core/textutil.h"
#include "platform/lockedfile.h"
#include "platform/regularfile.h"
#include "platform/renamenoreplace.h"
#include "platform/renamereplacing.h"
#include "platform/systemerror.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator>

#include <initializer_list>
#include <utility>

namespace {

using Entry = ConversionBatch::Entry;
using State = ConversionBatch::State;

// The file's key names. parseBatchState and parseEntry require each of them, so renaming one makes
// every file already written unreadable.
const QString kFormatKey = QStringLiteral("format");
const QString kVersionKey = QStringLiteral("version");
const QString kEntriesKey = QStringLiteral("entries");
const QString kSourceKey = QStringLiteral("source");
const QString kThroughFolderKey = QStringLiteral("throughFolder");
const QString kStateKey = QStringLiteral("state");
const QString kConvertedWithKey = QStringLiteral("convertedWith");
const QString kResultKey = QStringLiteral("result");
const QString kStatusKey = QStringLiteral("status");
const QString kOutputsKey = QStringLiteral("outputs");
const QString kLabelKey = QStringLiteral("label");
const QString kPathKey = QStringLiteral("path");
const QString kReasonKey = QStringLiteral("reason");
const QString kNoteKey = QStringLiteral("note");
const QString kRemarkKey = QStringLiteral("remark");

// The only state names written and accepted. A state missing here would be written as an empty
// text by nameOf, and named() would then reject it on reading.
const std::initializer_list<std::pair<State, const char*>> kStateNames = {
    {State::Waiting, "waiting"},
    {State::Running, "running"},
    {State::Done, "done"},
};

// Linear search of the pairs. A value that is not listed gives an empty text.
template <typename T>
QString nameOf(const std::initializer_list<std::pair<T, const char*>>& names, T value)
{
    for (const auto& [known, name] : names) {
        if (known == value)
            return QLatin1String(name);
    }
    return QString();
}

// Exact, case-sensitive match against the listed names: "Done" is not "done" and gives nullopt.
template <typename T>
std::optional<T> valueOf(const std::initializer_list<std::pair<T, const char*>>& names,
                         const QString& name)
{
    for (const auto& [value, known] : names) {
        if (name == QLatin1String(known))
            return value;
    }
    return std::nullopt;
}

// Keeps the first kBatchStateMaxText QChars, so a 5000-character reason is stored as its first
// 4096. Paths are never passed through this, so they stay whole.
QString bounded(const QString& text)
{
    return text.left(kBatchStateMaxText);
}

// Only the texts are bounded; the path is written as it is, so it still names the file when read
// back.
QJsonObject outputObject(const OutputRecord& record)
{
    return QJsonObject{{kLabelKey, bounded(record.label)},
                       {kStatusKey, statusName(record.status)},
                       {kPathKey, record.path},
                       {kReasonKey, bounded(record.reason)},
                       {kNoteKey, bounded(record.note)},
                       {kRemarkKey, bounded(record.remark)}};
}

// Only a Done entry carries a result, and no entry's log is written. parseEntry reads a result
// only for Done entries, so the two sides must agree.
QJsonObject entryObject(const Entry& entry)
{
    QJsonObject object{{kSourceKey, entry.source},
                       {kThroughFolderKey, entry.throughFolder},
                       {kStateKey, nameOf(kStateNames, entry.state)},
                       {kConvertedWithKey, entry.convertedWith}};
    if (entry.state == State::Done) {
        QJsonArray outputs;
        for (const OutputRecord& record : entry.result.outputs)
            outputs.append(outputObject(record));
        object.insert(kResultKey, QJsonObject{{kStatusKey, statusName(entry.result.status)},
                                              {kOutputsKey, outputs}});
    }
    return object;
}

// Reads the values of one object, noting the first that is missing or of the wrong type.
class FieldReader
{
public:
    // problem is shared with the caller and with every other reader given the same pointer.
    // m_object is held by reference, so the object must outlive the reader.
    FieldReader(const QJsonObject& object, QString where, QString* problem)
        : m_object(object), m_where(std::move(where)), m_problem(problem)
    {}

    // Looks at the shared text, so this is also true when another reader sharing it failed first.
    // parseEntry's output loop relies on this to stop.
    bool failed() const { return !m_problem->isEmpty(); }

    // A missing key reads as an undefined value and fails like a wrong type. The answer is then
    // empty.
    QString text(const QString& key)
    {
        const QJsonValue value = m_object.value(key);
        if (!value.isString()) {
            fail(key, QStringLiteral("is not a text"));
            return QString();
        }
        return value.toString();
    }

    // A failed or unknown name gives T(), and the caller must check failed() before using it. At
    // most 40 characters of the bad name go into the message.
    template <typename T>
    T named(const QString& key, const std::initializer_list<std::pair<T, const char*>>& names)
    {
        const QString name = text(key);
        if (failed())
            return T();
        const std::optional<T> value = valueOf(names, name);
        if (!value)
            fail(key, QStringLiteral("is unknown: \"%1\"").arg(name.left(40)));
        return value.value_or(T());
    }

    // Falls back to Failed when the text is missing or names no known status.
    ConversionStatus status(const QString& key)
    {
        const QString name = text(key);
        if (failed())
            return ConversionStatus::Failed;
        const std::optional<ConversionStatus> value = statusNamed(name);
        if (!value)
            fail(key, QStringLiteral("is unknown: \"%1\"").arg(name.left(40)));
        return value.value_or(ConversionStatus::Failed);
    }

    // A missing key or another type fails and gives an empty object.
    QJsonObject object(const QString& key)
    {
        const QJsonValue value = m_object.value(key);
        if (!value.isObject())
            fail(key, QStringLiteral("is not an object"));
        return value.toObject();
    }

    // A missing key or another type fails and gives an empty list, so a loop over it does nothing.
    QJsonArray array(const QString& key)
    {
        const QJsonValue value = m_object.value(key);
        if (!value.isArray())
            fail(key, QStringLiteral("is not a list"));
        return value.toArray();
    }

    // Only the first failure is kept. With where "entry 3: " and key "state", the text reads:
    // entry 3: "state" is unknown: "paused".
    void fail(const QString& key, const QString& what)
    {
        if (m_problem->isEmpty())
            *m_problem = QStringLiteral("%1\"%2\" %3").arg(m_where, key, what);
    }

private:
    const QJsonObject& m_object;
    QString m_where;
    QString* m_problem;
};

// index counts from 0, but the message counts from 1: the first entry is reported as "entry 1".
std::optional<Entry> parseEntry(const QJsonValue& value, int index, QString* problem)
{
    const QString where = QStringLiteral("entry %1: ").arg(index + 1);
    // A number, text or list in the entries list ends the whole reading here.
    if (!value.isObject()) {
        *problem = where + QStringLiteral("not an object");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    FieldReader read(object, where, problem);
    Entry entry;
    entry.source = read.text(kSourceKey);
    entry.throughFolder = read.text(kThroughFolderKey);
    entry.state = read.named(kStateKey, kStateNames);
    entry.convertedWith = read.text(kConvertedWithKey);
    // The four fields are read before any check, so that the first missing one is what the problem
    // names.
    if (read.failed())
        return std::nullopt;
    // Paths are only ever kept absolute; anything else is not a list this program wrote.
    if (!QDir::isAbsolutePath(entry.source))
        read.fail(kSourceKey, QStringLiteral("is not an absolute path"));
    // An empty throughFolder is accepted; only a non-empty one must be absolute.
    if (!entry.throughFolder.isEmpty() && !QDir::isAbsolutePath(entry.throughFolder))
        read.fail(kThroughFolderKey, QStringLiteral("is not an absolute path"));
    if (read.failed())
        return std::nullopt;
    // A waiting or running entry needs no result, and any "result" key stored with it is ignored.
    if (entry.state != State::Done)
        return entry;

    const QJsonObject result = read.object(kResultKey);
    if (read.failed())
        return std::nullopt;
    // readResult shares problem with read, and every readOutput shares it too, so any failure
    // below ends up in that one text.
    FieldReader readResult(result, where + QStringLiteral("result: "), problem);
    entry.result.status = readResult.status(kStatusKey);
    const QJsonArray outputs = readResult.array(kOutputsKey);
    // Stops at the first failure, including one inside the previous output's fields, since
    // failed() looks at the shared text.
    for (qsizetype i = 0; i < outputs.size() && !readResult.failed(); ++i) {
        if (!outputs[i].isObject()) {
            readResult.fail(kOutputsKey, QStringLiteral("holds an output that is not an object"));
            break;
        }
        const QJsonObject output = outputs[i].toObject();
        // Outputs are numbered from 1 in the message, as in "entry 2: output 1: ".
        FieldReader readOutput(output, where + QStringLiteral("output %1: ").arg(i + 1), problem);
        OutputRecord record;
        record.label = readOutput.text(kLabelKey);
        record.status = readOutput.status(kStatusKey);
        record.path = readOutput.text(kPathKey);
        record.reason = readOutput.text(kReasonKey);
        record.note = readOutput.text(kNoteKey);
        record.remark = readOutput.text(kRemarkKey);
        entry.result.outputs << record;
    }
    // Checks the shared text rather than one reader, so a failure in the status, the list or any
    // output rejects the entry.
    if (problem->isEmpty())
        return entry;
    return std::nullopt;
}

// Gives ".list.json." for the file "list.json". The leading dot hides the temporaries on Unix.
// Writer and cleaner both build names from this, so they always match each other.
QString temporaryPrefix(const QFileInfo& file)
{
    return QLatin1Char('.') + file.fileName() + QLatin1Char('.');
}

const QString kTemporarySuffix = QStringLiteral(".tmp");

} // namespace

// The trailing slashes make "/opt/app" and "/opt/app/" compare equal. Otherwise the path is
// dataBase/company/product/list.json.
QString batchStateFile(const QString& programFolder, const QString& settingsFolder,
                       const QString& dataBase, const QString& company, const QString& product)
{
    const QString name = QStringLiteral("list.json");
    // A portable copy keeps everything beside itself.
    if (withTrailingSlash(settingsFolder) == withTrailingSlash(programFolder))
        return withTrailingSlash(programFolder) + name;
    return withTrailingSlash(dataBase) + company + QLatin1Char('/') + product + QLatin1Char('/') +
           name;
}

// The size is not checked here; writeBatchStateFile refuses bytes over kBatchStateMaxSize.
QByteArray batchStateBytes(const QList<Entry>& entries)
{
    QJsonArray list;
    for (const Entry& entry : entries)
        list.append(entryObject(entry));
    const QJsonObject root{
        {kFormatKey, kBatchStateFormat}, {kVersionKey, kBatchStateVersion}, {kEntriesKey, list}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// problem is cleared first because FieldReader only writes into an empty text. A leftover text
// would read as an early failure and hide the real one.
std::optional<QList<Entry>> parseBatchState(const QByteArray& bytes, QString* problem)
{
    problem->clear();
    // Checked before parsing, so an oversized input is never handed to the JSON parser.
    if (bytes.size() > kBatchStateMaxSize) {
        *problem = QStringLiteral("the file is too large");
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        *problem =
            QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *problem = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    // A missing key compares as undefined and fails like a wrong text.
    if (root.value(kFormatKey) != QJsonValue(kBatchStateFormat)) {
        *problem = QStringLiteral("not a list of this program");
        return std::nullopt;
    }
    const QJsonValue version = root.value(kVersionKey);
    // JSON numbers arrive as doubles: 1 and 1.0 pass, while the text "1" or the number 2 do not.
    if (!version.isDouble() || version.toDouble() != double(kBatchStateVersion)) {
        *problem = QStringLiteral("a version this program does not know");
        return std::nullopt;
    }
    // An empty where makes the message read just: "entries" is not a list.
    FieldReader read(root, QString(), problem);
    const QJsonArray list = read.array(kEntriesKey);
    if (read.failed())
        return std::nullopt;
    QList<Entry> entries;
    entries.reserve(list.size());
    // The first bad entry rejects the whole list, so nothing is restored from a file that is
    // partly wrong.
    for (qsizetype i = 0; i < list.size(); ++i) {
        std::optional<Entry> entry = parseEntry(list[i], int(i), problem);
        if (!entry)
            return std::nullopt;
        entries << std::move(*entry);
    }
    return entries;
}

// The source is checked before the state, so even a waiting or done row whose file is gone becomes
// Done with one Missing output and no choice.
QList<Entry> entriesToRestore(QList<Entry> stored)
{
    const QString earlierLog =
        QStringLiteral("Converted in an earlier run of the program; its log was not kept.");
    for (Entry& entry : stored) {
        if (!QFileInfo::exists(entry.source)) {
            OutputRecord gone;
            gone.status = ConversionStatus::Missing;
            gone.reason = QStringLiteral("The file is no longer there.");
            entry.state = State::Done;
            entry.result = EntryResult();
            entry.result.status = ConversionStatus::Missing;
            entry.result.outputs = {gone};
            entry.convertedWith.clear();
            continue;
        }
        // A row stored as Missing whose source is there again waits, like a waiting or running
        // row, with its result and choice dropped.
        if (entry.state != State::Done || entry.result.status == ConversionStatus::Missing) {
            // Back again, or never finished: converted by the next batch.
            entry.state = State::Waiting;
            entry.result = EntryResult();
            entry.convertedWith.clear();
            continue;
        }
        // A done row keeps its status, outputs and choice; only its log, which was never stored,
        // is replaced by this text.
        entry.result.log = earlierLog;
    }
    return stored;
}

// Each failure message names the target in the platform's separators, followed by the reason.
bool writeBatchStateFile(const QString& fileName, const QByteArray& bytes, QString* problem)
{
    const QFileInfo target(fileName);
    const QString folder = target.absolutePath();
    const auto fail = [&](const QString& reason) {
        *problem = QStringLiteral("Cannot create file \"%1\". %2")
                       .arg(QDir::toNativeSeparators(fileName), reason);
        return false;
    };
    // Same limit as on reading, so a file this writes is always one the next start will read.
    if (bytes.size() > kBatchStateMaxSize)
        return fail(QStringLiteral("The list is too long to be kept."));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Its folder cannot be made."));
    // Renaming over a folder or a FIFO would take it from whatever made it.
    if (target.exists() && !target.isFile())
        return fail(QStringLiteral("Not a regular file"));

    // Locked while it is written, so that another copy's clean-up leaves it alone.
    platform::LockedFile lock;
    QString temporary;
    int error = 0;
    // Each name is the pid plus 16 random hex digits, such as
    // ".list.json.4242-00000000000000ff.tmp". The loop retries only when the name is taken or the
    // system asks to try again; any other error ends it at once.
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        temporary = withTrailingSlash(folder) + temporaryPrefix(target) +
                    QStringLiteral("%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')) +
                    kTemporarySuffix;
        if (lock.create(temporary, &error))
            break;
        if (error != platform::kErrorNameTaken && error != platform::kErrorTryAgain)
            return fail(platform::systemErrorMessage(error));
    }
    // Reached after eight refused attempts; the error is that of the last attempt.
    if (!lock.isHeld())
        return fail(platform::systemErrorMessage(error));

    // From here on the temporary exists, so every failure removes it and no temporary is left
    // behind.
    const auto failAndRemove = [&](const QString& reason) {
        QFile::remove(temporary);
        return fail(reason);
    };
    QFile file(temporary);
    // ExistingOnly opens the file that lock.create just made instead of making one, and fails if
    // that file is gone meanwhile.
    if (!file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly))
        return failAndRemove(file.errorString());
    // A short write or a failed flush counts as failure, so a half-written temporary never
    // replaces the file.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        // Closed before removal, so the remove works where an open file cannot be deleted.
        file.close();
        return failAndRemove(reason);
    }
    file.close();
    // The bytes are synced before the rename. Otherwise a crash could leave the new name pointing
    // at a file whose content never reached the disk.
    if (!platform::syncFile(temporary, &error) ||
        !platform::renameReplacing(temporary, fileName, &error))
        return failAndRemove(platform::systemErrorMessage(error));
    // The new name on the disk too; should the folder refuse, the file is whole all the same.
    platform::syncFolder(folder, &error);
    // The lock is still held here and is released when lock goes out of scope.
    return true;
}

// Matches ".list.json.*.tmp". Hidden is needed for the leading dot, and System also lists entries
// such as broken symlinks.
void removeAbandonedStateFiles(const QString& fileName)
{
    const QFileInfo target(fileName);
    const QDir folder = target.absoluteDir();
    const QStringList left =
        folder.entryList({temporaryPrefix(target) + QLatin1Char('*') + kTemporarySuffix},
                         QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : left)
        platform::removeIfUnlocked(folder.filePath(name));
}

// The default reading is NoFile, with no entries and no problem.
BatchStateReading readBatchStateFile(const QString& fileName)
{
    BatchStateReading reading;
    const QFileInfo info(fileName);
    // A dangling symlink does not exist but is a link, so it goes on: its open fails and the name
    // is set aside.
    if (!info.exists() && !info.isSymLink())
        return reading;
    // A folder or FIFO is reported and never renamed.
    if (info.exists() && !info.isFile()) {
        reading.outcome = BatchStateReading::Outcome::NotRegular;
        reading.problem = QStringLiteral("not a regular file");
        return reading;
    }

    QByteArray bytes;
    QFile file(fileName);
    QString reason;
    // Checks the kind again at open time, since the name may have changed since the QFileInfo
    // look.
    switch (platform::openRegularFileForReading(file, &reason)) {
    case platform::OpenResult::NotRegular:
        reading.outcome = BatchStateReading::Outcome::NotRegular;
        reading.problem = QStringLiteral("not a regular file");
        return reading;
    // An open failure only records the reason and falls through to the setting aside below.
    case platform::OpenResult::Failed:
        reading.problem = reason;
        break;
    case platform::OpenResult::Opened:
        if (file.size() > kBatchStateMaxSize) {
            reading.problem = QStringLiteral("the file is too large");
            break;
        }
        // Reads one byte past the limit, so a file that grew after the size check fails
        // parseBatchState as too large instead of being cut short.
        bytes = file.read(kBatchStateMaxSize + 1);
        if (file.error() != QFileDevice::NoError)
            reading.problem = file.errorString();
        break;
    }
    file.close();
    // Parsed only when the file read whole; parseBatchState writes its own reason into problem.
    if (reading.problem.isEmpty()) {
        if (std::optional<QList<Entry>> entries = parseBatchState(bytes, &reading.problem)) {
            reading.outcome = BatchStateReading::Outcome::Read;
            reading.entries = std::move(*entries);
            return reading;
        }
    }

    // Kept for whoever wants to look, under a name no start reads again.
    reading.outcome = BatchStateReading::Outcome::SetAside;
    // UTC to the second: two set-asides within one second share a stamp, and the loop below
    // handles that.
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The first try uses "list.json.damaged-<stamp>"; later ones add "-2" up to "-100".
    // renameNoReplace never overwrites an earlier damaged file.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        QString aside = fileName + QStringLiteral(".damaged-") + stamp;
        if (attempt > 1)
            aside += QLatin1Char('-') + QString::number(attempt);
        int error = 0;
        if (platform::renameNoReplace(fileName, aside, &error)) {
            reading.setAsideAs = aside;
            break;
        }
        // Any error but a taken name ends the tries. setAsideAs then stays empty, while the
        // outcome is still SetAside.
        if (error != platform::kErrorNameTaken)
            break;
    }
    return reading;
}
