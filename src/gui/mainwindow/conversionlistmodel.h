#pragma once

#include <QAbstractTableModel>
#include <QIcon>

class ConversionBatch;

// The main window's file list over a batch's entries: column 0 the source's path, column 1 the
// verdict, or how far the conversion is while it runs. The verdict's tooltip says why; the
// whole path is the path's tooltip. Read only: the batch changes, the list follows.
class ConversionListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        FileColumn,
        ResultColumn,
        ColumnCount
    };
    // The FFmpeg log of the entry's last conversion (bounded), empty when there is none.
    static constexpr int LogRole = Qt::UserRole + 1;

    ConversionListModel(ConversionBatch& batch, QIcon fileIcon, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    ConversionBatch& m_batch;
    QIcon m_fileIcon;
};
