#pragma once

#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

/// A sort and filter proxy that can join several source columns into one view column and
/// that searches its text filter in a chosen set of source columns. The creating form fills
/// the public members before the proxy is shown and sets the text filter through the base
/// class (`setFilterFixedString` and its siblings); the base class's filter key column and
/// filter role play no part. GUI thread only.
class SortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit SortFilterProxyModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    /// Entry k lists the source columns joined into view column k; empty shows the source
    /// columns unchanged.
    QList<QList<int>> columnGroups;
    /// The source columns the text filter searches; with none, no row passes.
    QList<int> filterColumns;
    /// What goes between joined values and captions.
    QString separator = QStringLiteral("\n");

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool matchesFilter(const QString &text) const;
};
