#pragma once

#include <QStyledItemDelegate>

class QProgressBar;

/// Shows a quantity as a progress bar towards its maximum (100, or the value in column
/// `maximumColumn` of the same row), with the quantity itself as the bar's text, and
/// edits it with a frameless spin box. Used by the sales screen's delivery lines. GUI
/// thread only.
class ProgressSpinBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ProgressSpinBoxDelegate(QObject *parent = nullptr);

    /// Sets up the bar painted for `index`: its value in percent and its text.
    void initProgressBar(QProgressBar *bar, const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    /// The column of the same row that holds a cell's maximum; -1 for a maximum of 100.
    int maximumColumn = -1;

private:
    double maximumFor(const QModelIndex &index) const;
};
