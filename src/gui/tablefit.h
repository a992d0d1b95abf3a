#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractItemModel;
class QModelIndex;
class QTableView;

/// Keeps chosen columns of a table as wide as their contents and every row as high as its
/// contents, as a header in ResizeToContents mode does, but measuring only what changed:
/// new and changed rows are measured and a column only grows to take a wider cell, while a
/// reset, removed rows or a changed width of a wrapping column measure everything again.
/// The fitted columns and the rows keep the sizes it gives (Fixed mode). A child of its
/// view; GUI thread only.
class TableFit : public QObject
{
    Q_OBJECT

public:
    TableFit(QTableView *view, const QList<int> &columns, bool rows);

    /// Follows the view's current model (call after giving the view a model) and fits
    /// everything once.
    void follow();
    /// Measures every fitted column and row again.
    void fitAll();

private:
    void fitRows(int first, int last);
    void onSectionResized(int logical, int oldSize, int newSize);

    QTableView *m_view;
    QList<int> m_columns;
    bool m_rows;
    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_connections;
    bool m_fitting = false;
};
