#pragma once

#include <QSqlRelationalDelegate>

/// Relational editing in which "nothing chosen" means SQL NULL: a NULL cell leaves a combo
/// box with no current item (any other editor empty), and an empty editor writes NULL
/// rather than 0 or an empty text. A chosen combo row writes its "id". Used by the record
/// forms, as a view's delegate and as a widget mapper's. A date-time shows as local time in
/// the system's format, in the view and in a text editor alike; saved untouched, it keeps
/// the value as stored, and a new one typed in that format is written as the program writes
/// a moment. GUI thread only.
class NullSqlRelationalDelegate : public QSqlRelationalDelegate
{
    Q_OBJECT

public:
    explicit NullSqlRelationalDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    static void writeNull(QAbstractItemModel *model, const QModelIndex &index);
    /// True when the text editor holds a date-time cell's value: written back here, or
    /// left as stored when the text is what the editor was given.
    static bool writeDateTime(const QString &text, QAbstractItemModel *model, const QModelIndex &index);
};
