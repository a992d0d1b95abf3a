#pragma once

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

/// A JSON array of objects shown as a table: one row per element, one column per member
/// name. Cells are read-only and never change in place; every change is a model reset.
/// Owned by its creator; GUI thread only.
///
/// Callers set the array first (it derives the columns), then may choose and order the
/// columns, then set the captions before a view shows the model.
class JSONArrayTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit JSONArrayTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// The element at `row`, or an undefined value when there is none.
    QJsonValue at(int row) const;
    /// Replaces the rows and derives the columns from them: "id" first, then every member
    /// name holding a plain value, in the order first met.
    void setJsonArray(QJsonArray array);
    void setColumns(QList<QString> columns);
    QList<QString> columns() const { return m_columns; }

public slots:
    /// Captions by column position; a shorter list leaves the rest captioned by member
    /// name. Resets nothing, so it is set before a view shows the model.
    void setLabels(QList<QString> cols);

private:
    QJsonArray m_array;
    QList<QString> m_columns;
    QList<QString> m_labels;
};
