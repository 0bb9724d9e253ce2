#include "gui/mainwindow/batchconversion.h"

#include "core/apperror.h"
#include "engine/conversionjob.h"
#include "engine/conversionplan.h"
#include "engine/conversionqueue.h"
#include "engine/logtext.h"
#include "intake/destinationpath.h"
#include "widgets/userdialogs.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

constexpr int kBatchRole = Qt::UserRole + 1;
constexpr int kLogRole = Qt::UserRole + 2;
constexpr int kConvertedWithRole = Qt::UserRole + 3; // the choice of the row's last OK
constexpr int kAgainRole = Qt::UserRole + 4;         // picked for "Convert Again" in that batch
constexpr int kProgressSteps = 1000;

QString convertingText(double fraction)
{
    if (fraction < 0)
        return QStringLiteral("Converting");
    return QStringLiteral("Converting %1 %").arg(int(fraction * 100.0));
}

QString durationText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg((seconds + 30) / 60);
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

// What a converted row remembers of its batch's choice: everything that shapes its outputs.
QString choiceKey(const ConversionChoice& choice)
{
    return QStringList{choice.destination, choice.profile, choice.parameters,
                       choice.allTracks ? QStringLiteral("all") : QStringLiteral("first")}
        .join(QChar(0));
}

} // namespace

BatchConversion::BatchConversion(const BatchControls& controls, std::function<QString()> parameters,
                                 QString programFolder, std::function<int()> parallel,
                                 std::function<bool()> allTracks, QObject* parent)
    : QObject(parent), m_controls(controls), m_parameters(std::move(parameters)),
      m_programFolder(std::move(programFolder)), m_parallel(std::move(parallel)),
      m_allTracks(std::move(allTracks))
{
    // The entries still waiting are counted again only when the list changes, not at every
    // progress report of every running file.
    QAbstractItemModel* model = m_controls.list->model();
    const auto forget = [this] {
        m_waitingKnown = false;
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, forget);
    connect(model, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(model, &QAbstractItemModel::modelReset, this, forget);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& under, int first, int last) {
                if (!under.isValid())
                    rowsGoing(first, last);
            });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { rowsGoing(0, m_controls.list->topLevelItemCount() - 1); });
}

BatchConversion::~BatchConversion()
{
    // The queue's jobs stop FFmpeg and remove their temporary files as they go.
    if (m_queue) {
        disconnect(m_queue.get(), nullptr, this, nullptr);
        m_queue.reset();
        QApplication::restoreOverrideCursor();
    }
}

QString BatchConversion::logOf(const QTreeWidgetItem* entry)
{
    return entry ? entry->data(0, kLogRole).toString() : QString();
}

QTreeWidgetItem* BatchConversion::entryOf(int id) const
{
    const QPersistentModelIndex row = m_rows.value(id);
    return row.isValid() ? m_controls.list->topLevelItem(row.row()) : nullptr;
}

void BatchConversion::convertAll()
{
    start(false);
}

void BatchConversion::convertSelectedAgain()
{
    if (m_queue)
        return;
    if (m_controls.list->selectedItems().isEmpty()) {
        UserDialogs::beep();
        return;
    }
    start(true);
}

bool BatchConversion::wanted(const QTreeWidgetItem* entry) const
{
    if (entry->data(0, kBatchRole).toInt() == m_serial)
        return false;
    if (m_again)
        return entry->data(0, kAgainRole).toInt() == m_serial;
    return entry->data(0, kConvertedWithRole).toString() != m_choiceKey;
}

void BatchConversion::start(bool again)
{
    QTreeWidget* list = m_controls.list;
    if (m_queue || list->topLevelItemCount() == 0)
        return;
    // The destination is decided once, before anything starts: a folder that cannot take the
    // files is one message, not an error on every row.
    const CheckedDestination destination =
        checkDestination(m_controls.destination->text(), QDir::homePath());
    if (destination.problem != CheckedDestination::Problem::None)
        throw AppError(destination.reason);
    // The batch keeps the choice made now; changes during it apply to the next one.
    m_choice = ConversionChoice{destination.folder, m_controls.profile->currentText(),
                                m_parameters(), m_programFolder, m_allTracks()};
    m_choiceKey = choiceKey(m_choice);
    m_again = again;
    ++m_serial;

    // Results of an earlier batch never stand next to a new run of the same row.
    int count = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* entry = list->topLevelItem(i);
        if (again && entry->isSelected())
            entry->setData(0, kAgainRole, m_serial);
        if (!wanted(entry))
            continue;
        ++count;
        entry->setText(1, QString());
        entry->setToolTip(1, QString());
        entry->setData(0, kLogRole, QVariant());
        entry->setData(0, kConvertedWithRole, QVariant());
    }
    if (count == 0) {
        m_controls.setStatus(
            QStringLiteral("Every file is converted already with these settings; \"Convert "
                           "Again\" in the list's menu converts the selected ones anew."));
        return;
    }
    // Hidden files left by a program that was killed while it wrote there.
    removeAbandonedTemporaryFiles(m_choice.destination);
    m_rows.clear();
    m_dropped.clear();
    m_running.clear();
    m_done = 0;
    m_waitingKnown = false;
    m_outcome = BatchOutcome();
    m_clock.start();

    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_controls.progress->setRange(0, kProgressSteps);
    m_controls.progress->setValue(0);
    m_controls.progress->show();
    m_controls.convertButton->setText(QStringLiteral("Stop"));

    m_queue = std::make_unique<ConversionQueue>(
        [this]() -> std::optional<ConversionQueue::Entry> {
            // The first entry in list order this batch is to convert and has not taken yet.
            QTreeWidget* rows = m_controls.list;
            for (int i = 0; i < rows->topLevelItemCount(); ++i) {
                QTreeWidgetItem* entry = rows->topLevelItem(i);
                if (!wanted(entry))
                    continue;
                entry->setData(0, kBatchRole, m_serial);
                m_waitingKnown = false;
                const int id = ++m_nextId;
                m_rows.insert(id, QPersistentModelIndex(rows->model()->index(i, 0)));
                return ConversionQueue::Entry{id, entry->text(0)};
            }
            return std::nullopt;
        },
        ConversionQueue::MakePlan([this](const ConversionQueue::Entry& entry,
                                         const AudioStreams* streams,
                                         const QSet<QString>& reserved) {
            // A folder removed meanwhile is made again; one that cannot be shows up as failed
            // conversions.
            QDir().mkpath(m_choice.destination);
            return planConversion(m_choice, entry.source, streams, reserved);
        }));
    connect(m_queue.get(), &ConversionQueue::entryStarted, this,
            [this](int id, const QString&) { entryStarted(id); });
    connect(m_queue.get(), &ConversionQueue::entryProgress, this,
            [this](int id, double fraction, qint64, double) { entryProgress(id, fraction); });
    connect(m_queue.get(), &ConversionQueue::entryFinished, this, &BatchConversion::entryFinished);
    connect(m_queue.get(), &ConversionQueue::failed, this,
            [this](const QString& message) { m_outcome.error = message; });
    connect(m_queue.get(), &ConversionQueue::allFinished, this, &BatchConversion::finish);
    emit batchStarted();
    m_queue->start(m_parallel());
}

void BatchConversion::stop(bool quiet)
{
    if (!m_queue)
        return;
    m_outcome.stopped = true;
    m_outcome.windowClosing = quiet;
    m_queue->stop();
}

void BatchConversion::rowsGoing(int first, int last)
{
    if (!m_queue)
        return;
    QList<int> going;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const int row = it.value().row();
        if (it.value().isValid() && row >= first && row <= last && !m_dropped.contains(it.key()))
            going << it.key();
    }
    for (const int id : std::as_const(going))
        dropEntry(id);
}

void BatchConversion::dropEntry(int id)
{
    // The file no longer counts in the batch, neither as converted nor as failed.
    m_dropped.insert(id);
    m_running.remove(id);
    m_queue->stopEntry(id);
    showOverallProgress();
}

void BatchConversion::entryStarted(int id)
{
    if (m_dropped.contains(id))
        return;
    m_running.insert(id, -1.0);
    if (QTreeWidgetItem* entry = entryOf(id)) {
        entry->setText(1, convertingText(-1.0));
        emit fileStarted(entry->text(0));
    }
    showOverallProgress();
}

void BatchConversion::entryProgress(int id, double fraction)
{
    if (!m_running.contains(id))
        return;
    m_running[id] = fraction;
    if (QTreeWidgetItem* entry = entryOf(id))
        entry->setText(1, convertingText(fraction));
    showOverallProgress();
}

void BatchConversion::entryFinished(int id, const ConversionResult& result)
{
    m_running.remove(id);
    if (m_dropped.remove(id)) {
        m_rows.remove(id);
        showOverallProgress();
        return;
    }
    ++m_done;
    if (result.status == ConversionStatus::Ok)
        ++m_outcome.converted;
    else if (result.status != ConversionStatus::Stopped)
        ++m_outcome.failed;
    if (QTreeWidgetItem* entry = entryOf(id)) {
        entry->setText(1, result.verdict);
        // Why it failed, in FFmpeg's own words; the whole story is in the log.
        // With several tracks, every track's verdict, whatever the row says.
        entry->setToolTip(1, result.lastError);
        entry->setData(0, kLogRole, boundedLog(result.log));
        if (result.status == ConversionStatus::Ok)
            entry->setData(0, kConvertedWithRole, m_choiceKey);
    }
    m_rows.remove(id);
    showOverallProgress();
}

void BatchConversion::showOverallProgress()
{
    // Entries not taken yet count as well: rows added meanwhile make the batch longer.
    if (!m_waitingKnown) {
        m_waiting = 0;
        for (int i = 0; i < m_controls.list->topLevelItemCount(); ++i) {
            if (wanted(m_controls.list->topLevelItem(i)))
                ++m_waiting;
        }
        m_waitingKnown = true;
    }
    const int total = m_done + int(m_running.size()) + m_waiting;
    double finished = m_done;
    for (const double fraction : std::as_const(m_running))
        finished += qMax(0.0, fraction);
    const double share = total > 0 ? finished / total : 1.0;
    m_controls.progress->setValue(int(share * kProgressSteps));
    emit overallProgress(share);

    QString status = QStringLiteral("%1 of %2 done").arg(m_done).arg(total);
    const qint64 elapsed = m_clock.elapsed();
    // The time left, once there is enough behind to tell the pace from.
    if (share > 0.02 && elapsed > 2000) {
        const qint64 left = qint64(double(elapsed) * (1.0 - share) / share / 1000.0);
        status += QStringLiteral(", about %1 left").arg(durationText(left));
    }
    m_controls.setStatus(status);
}

void BatchConversion::finish()
{
    m_queue.release()->deleteLater();
    m_running.clear();
    m_rows.clear();
    m_dropped.clear();
    m_controls.convertButton->setText(QStringLiteral("Convert"));
    m_controls.progress->setValue(kProgressSteps);
    m_controls.progress->hide();
    m_controls.setStatus(QString());
    QApplication::restoreOverrideCursor();
    // Closing the window ends the program: no beep for a batch cut short, nor for one that an
    // error box ends.
    if (!m_outcome.windowClosing && m_outcome.error.isEmpty())
        UserDialogs::beep();
    const BatchOutcome outcome = m_outcome;
    emit batchFinished(outcome);
    if (!outcome.error.isEmpty())
        emit failed(outcome.error);
}
