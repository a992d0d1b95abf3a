#pragma once

class QPainter;
class QProgressBar;
class QRect;

#include <functional>

/// Renders a parentless progress bar, set up by `init`, into a cell, as the progress
/// delegates paint.
void paintProgressBarInCell(QPainter *painter, const QRect &cell, const std::function<void(QProgressBar *)> &init);
/// A percentage for a progress bar, truncated and kept within 0..100.
int boundedPercent(double percent);
