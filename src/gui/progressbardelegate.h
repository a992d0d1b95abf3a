#pragma once

#include <QStyledItemDelegate>

class QProgressBar;

/// Shows the time elapsed since the moment in a cell as a progress bar over one hour,
/// with the moment's "HH:mm" as its text. GUI thread only.
class ProgressBarDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ProgressBarDelegate(QObject *parent = nullptr);

    /// Sets up the bar painted for `index`: its value in percent and its text.
    void initProgressBar(QProgressBar *bar, const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
