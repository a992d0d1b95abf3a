#pragma once

#include <QItemDelegate>

/// Makes a column read-only: it gives no editor. GUI thread only.
class NoEditDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit NoEditDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};
