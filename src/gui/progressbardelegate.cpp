/*
 * Paints a cell's moment as a bar that fills over the following hour, measured against the
 * SystemClock time at each paint.
 */
#include "progressbardelegate.h"

#include "core/systemclock.h"
#include "gui/progressbarpainter.h"

#include <QDateTime>
#include <QProgressBar>

ProgressBarDelegate::ProgressBarDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

// A start in the future shows an empty bar.
void ProgressBarDelegate::initProgressBar(QProgressBar *bar, const QModelIndex &index) const
{
    const QDateTime start = index.data(Qt::DisplayRole).toDateTime();
    const qint64 elapsed = start.secsTo(SystemClock::now());
    bar->setRange(0, 100);
    // 900 seconds give 90000 / 3600 = 25 percent, and from 3600 seconds on the bar stays at 100.
    // An invalid moment counts as 0 seconds elapsed.
    bar->setValue(boundedPercent(double(elapsed * 100 / 3600)));
    bar->setFormat(start.toString(QStringLiteral("HH:mm")));
}

void ProgressBarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    paintProgressBarInCell(painter, option.rect, [&](QProgressBar *bar) { initProgressBar(bar, index); });
}
