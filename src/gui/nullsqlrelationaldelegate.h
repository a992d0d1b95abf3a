#pragma once

#include <QSqlRelationalDelegate>

/// Relational editing in which "nothing chosen" means SQL NULL: a NULL cell leaves a combo
/// box with no current item (any other editor empty), and an empty editor writes NULL
/// rather than 0 or an empty text. A chosen combo row writes its "id". Used by the record
/// forms, as a view's delegate and as a widget mapper's. GUI thread only.
class NullSqlRelationalDelegate : public QSqlRelationalDelegate
{
    Q_OBJECT

public:
    explicit NullSqlRelationalDelegate(QObject *parent = nullptr);

    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    static void writeNull(QAbstractItemModel *model, const QModelIndex &index);
};
