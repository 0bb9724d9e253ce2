#pragma once

#include "gui/mainwindow/conversionlistmodel.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QRect>
#include <QString>

// The main window's file list as a user sees it: rows, their texts and tooltips, selection.
namespace filelist {

inline QModelIndex index(const QAbstractItemView* list, int row, int column = 0)
{
    return list->model()->index(row, column);
}

inline int count(const QAbstractItemView* list)
{
    return list->model()->rowCount();
}

inline QString text(const QAbstractItemView* list, int row, int column)
{
    return index(list, row, column).data(Qt::DisplayRole).toString();
}

inline QString toolTip(const QAbstractItemView* list, int row, int column)
{
    return index(list, row, column).data(Qt::ToolTipRole).toString();
}

inline QIcon icon(const QAbstractItemView* list, int row)
{
    return index(list, row).data(Qt::DecorationRole).value<QIcon>();
}

// The FFmpeg log the row's "Show Log" shows.
inline QString log(const QAbstractItemView* list, int row)
{
    return index(list, row).data(ConversionListModel::LogRole).toString();
}

// Adds the row to the selection, as a Ctrl+click does.
inline void select(QAbstractItemView* list, int row)
{
    list->selectionModel()->select(index(list, row),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Makes the row the current and only selected one, as a click does.
inline void setCurrent(QAbstractItemView* list, int row)
{
    list->selectionModel()->setCurrentIndex(index(list, row), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
}

inline int selectedCount(const QAbstractItemView* list)
{
    return int(list->selectionModel()->selectedRows().size());
}

// Where the whole row is shown, every column.
inline QRect rowRect(const QAbstractItemView* list, int row)
{
    QRect rect;
    for (int column = 0; column < list->model()->columnCount(); ++column)
        rect = rect.united(list->visualRect(index(list, row, column)));
    return rect;
}

} // namespace filelist
