/*
 * Connects the main window's convert controls to a ConversionBatch. Starting a batch gathers the
 * current choices through the stored callbacks into a ConversionBatch::Request. From then on the
 * batch's own signals drive the window: batchStarted sets the busy cursor, progress bar and Stop
 * label, progressChanged updates the bar and status text, and batchFinished restores all of it and
 * passes the outcome on. m_cursorSet records whether the busy cursor is pushed, so finish() and
 * the destructor pop it at most once.
 */
#include "gui/mainwindow/batchconversion.h"

#include "widgets/userdialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Resolution of the progress bar: a share of 0.4567 becomes 456 of 1000.
constexpr int kProgressSteps = 1000;

// Below a minute the seconds are shown exactly; below an hour the minutes are rounded, so 89 s
// gives "1 min", 90 s "2 min" and 3599 s "60 min". From an hour up the minutes are truncated, so
// 5399 s gives "1 h 29 min".
QString durationText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg((seconds + 30) / 60);
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

} // namespace

BatchConversion::BatchConversion(ConversionBatch& batch, const BatchControls& controls,
                                 std::function<QString()> parameters, QString programFolder,
                                 std::function<int()> parallel, std::function<bool()> allTracks,
                                 std::function<LoudnessChoice()> loudness,
                                 std::function<SplitMode()> split, std::function<PartChoice()> part,
                                 std::function<void(ConversionBatch::Request&)> naming,
                                 QObject* parent)
    : QObject(parent), m_batch(batch), m_controls(controls), m_parameters(std::move(parameters)),
      m_programFolder(std::move(programFolder)), m_parallel(std::move(parallel)),
      m_allTracks(std::move(allTracks)), m_loudness(std::move(loudness)), m_split(std::move(split)),
      m_part(std::move(part)), m_naming(std::move(naming))
{
    // Set on the batch's signal rather than in start(), so the busy state appears only for a batch
    // that actually began.
    connect(&m_batch, &ConversionBatch::batchStarted, this, [this] {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_cursorSet = true;
        m_controls.progress->setRange(0, kProgressSteps);
        m_controls.progress->setValue(0);
        m_controls.progress->show();
        m_controls.convertButton->setText(QStringLiteral("Stop"));
        emit batchStarted();
    });
    // The row is turned into the entry's source while the entry is still at that row.
    connect(&m_batch, &ConversionBatch::entryStarted, this,
            [this](int row) { emit fileStarted(m_batch.entryAt(row).source); });
    connect(&m_batch, &ConversionBatch::progressChanged, this, &BatchConversion::showProgress);
    connect(&m_batch, &ConversionBatch::batchFinished, this, &BatchConversion::finish);
}

BatchConversion::~BatchConversion()
{
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

void BatchConversion::convertAll()
{
    start(std::nullopt);
}

void BatchConversion::convertSelectedAgain()
{
    // Returns without a beep while a batch runs.
    if (m_batch.isRunning())
        return;
    QList<int> rows;
    const QModelIndexList selected = m_controls.list->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected)
        rows << index.row();
    // With no selected row there is nothing to convert again; the beep is the only answer.
    if (rows.isEmpty()) {
        UserDialogs::beep();
        return;
    }
    start(rows);
}

void BatchConversion::start(std::optional<QList<int>> againRows)
{
    // The batch keeps the choice made now; changes during it apply to the next one.
    ConversionBatch::Request request;
    request.destination = m_controls.destination->text();
    request.profile = m_controls.profile->currentText();
    request.parameters = m_parameters();
    request.programFolder = m_programFolder;
    request.allTracks = m_allTracks();
    request.loudness = m_loudness();
    request.split = m_split();
    request.part = m_part();
    // Runs after the other choices are filled in, so it can read them; parallel and againRows are
    // set after it and overrule anything it puts there.
    if (m_naming)
        m_naming(request);
    request.parallel = m_parallel();
    request.againRows = std::move(againRows);
    // Only NothingToConvert is reported here; other results leave the status text alone.
    if (m_batch.start(request) == ConversionBatch::Started::NothingToConvert)
        m_controls.setStatus(
            QStringLiteral("Every file is converted already with these settings; \"Convert "
                           "Again\" in the list's menu converts the selected ones anew."));
}

void BatchConversion::stop(bool quiet)
{
    m_batch.stop(quiet);
}

void BatchConversion::showProgress()
{
    // Progress that arrives while the batch does not report running is dropped, leaving the bar as
    // finish() set it.
    if (!m_batch.isRunning())
        return;
    const double share = m_batch.share();
    // The value is truncated: a share of 0.2509 shows 250.
    m_controls.progress->setValue(int(share * kProgressSteps));
    emit overallProgress(share);
    QString status =
        QStringLiteral("%1 of %2 done").arg(m_batch.doneCount()).arg(m_batch.totalCount());
    // Without an estimate the status gives only the counts. 125000 ms becomes 125 s and, rounded,
    // "2 min".
    if (const std::optional<qint64> left = m_batch.msLeft())
        status += QStringLiteral(", about %1 left").arg(durationText(*left / 1000));
    m_controls.setStatus(status);
}

void BatchConversion::finish(const BatchOutcome& outcome)
{
    m_controls.convertButton->setText(QStringLiteral("Convert"));
    m_controls.progress->setValue(kProgressSteps);
    m_controls.progress->hide();
    m_controls.setStatus(QString());
    // Pops the cursor only if batchStarted pushed it, and clears the flag so the destructor does
    // not pop it again.
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    // Closing the window ends the program: no beep for a batch cut short, nor for one that an
    // error box ends.
    if (!outcome.programEnding && outcome.error.isEmpty())
        UserDialogs::beep();
    // batchFinished always comes first, and failed follows only when the outcome has an error.
    emit batchFinished(outcome);
    if (!outcome.error.isEmpty())
        emit failed(outcome.error);
}
