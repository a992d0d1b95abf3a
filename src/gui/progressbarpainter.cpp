#include "progressbarpainter.h"

#include <QPainter>
#include <QProgressBar>

void paintProgressBarInCell(QPainter *painter, const QRect &cell, const std::function<void(QProgressBar *)> &init)
{
    QProgressBar bar;
    bar.resize(cell.size());
    init(&bar);
    painter->save();
    painter->translate(cell.topLeft());
    bar.render(painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->restore();
}

// A bar ignores a value outside its range (it would show nothing), so out-of-range values
// stop at the ends; NaN (0 of 0) counts as 0.
int boundedPercent(double percent)
{
    if (!(percent > 0))
        return 0;
    if (percent >= 100)
        return 100;
    return int(percent);
}
