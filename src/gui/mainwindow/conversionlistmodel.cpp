/*
 * Presents a ConversionBatch to the main window's view as a flat, read-only table with two
 * columns. The model keeps no rows of its own: rowCount and data read the batch on every call. The
 * constructor relays the batch's paired add and remove signals to Qt's begin and end row calls, so
 * the view's rows stay in step with the batch's count. Finished entries serve their log through
 * LogRole and explain their verdict in the result column's tooltip.
 */
#include "gui/mainwindow/conversionlistmodel.h"

#include "engine/conversionbatch.h"

namespace {

// Gives the result column's text for each state. A waiting entry shows nothing. A running entry
// shows a percentage truncated toward zero, so a fraction of 0.427 gives "Converting 42 %", or the
// plain word when the fraction is negative. A finished entry shows its result's verdict.
QString resultText(const ConversionBatch::Entry& entry)
{
    switch (entry.state) {
    case ConversionBatch::State::Waiting:
        return QString();
    case ConversionBatch::State::Running:
        if (entry.fraction < 0)
            return QStringLiteral("Converting");
        return QStringLiteral("Converting %1 %").arg(int(entry.fraction * 100.0));
    case ConversionBatch::State::Done:
        return entry.result.shownVerdict();
    }
    return QString();
}

} // namespace

ConversionListModel::ConversionListModel(ConversionBatch& batch, QIcon fileIcon, QObject* parent)
    : QAbstractTableModel(parent), m_batch(batch), m_fileIcon(std::move(fileIcon))
{
    // rowCount reads the batch's count, so the batch must change that count between the two
    // signals of a pair, and not before the first one.
    connect(&batch, &ConversionBatch::rowsAboutToBeAdded, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(&batch, &ConversionBatch::rowsAdded, this, [this] { endInsertRows(); });
    connect(&batch, &ConversionBatch::rowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
    connect(&batch, &ConversionBatch::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(&batch, &ConversionBatch::rowChanged, this, [this](int row) {
        emit dataChanged(index(row, ResultColumn), index(row, ResultColumn));
    });
}

int ConversionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_batch.count();
}

int ConversionListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConversionListModel::data(const QModelIndex& index, int role) const
{
    // A row at or past the batch's count gives an empty value instead of reaching entryAt.
    if (!index.isValid() || index.row() >= m_batch.count())
        return QVariant();
    const ConversionBatch::Entry& entry = m_batch.entryAt(index.row());
    // LogRole is answered before the column is checked, so either column of a row gives the same
    // log, and it stays empty until the entry is Done.
    if (role == LogRole)
        return entry.state == ConversionBatch::State::Done ? entry.result.log : QString();
    if (index.column() == FileColumn) {
        switch (role) {
        case Qt::DisplayRole:
        // The column is elided in the middle; the whole path is a hover away.
        case Qt::ToolTipRole:
            return entry.source;
        case Qt::DecorationRole:
            return m_fileIcon;
        default:
            return QVariant();
        }
    }
    if (role == Qt::DisplayRole)
        return resultText(entry);
    // Why it failed, in FFmpeg's own words (the whole story is in the log); with several
    // outputs, every output's verdict, whatever the row says.
    if (role == Qt::ToolTipRole && entry.state == ConversionBatch::State::Done) {
        const QString details = entry.result.details();
        return details.isEmpty() ? QVariant() : QVariant(details);
    }
    return QVariant();
}

QVariant ConversionListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == FileColumn)
        return QStringLiteral("File");
    if (section == ResultColumn)
        return QStringLiteral("Result");
    return QVariant();
}

Qt::ItemFlags ConversionListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
