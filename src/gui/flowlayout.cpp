/*
 * Places layout items in rows that wrap at the right edge. doLayout does the work for two callers:
 * heightForWidth runs it as a trial that only measures, and setGeometry runs it to move the items.
 * Sharing one pass keeps the announced height equal to the height really used.
 */
#include "flowlayout.h"

#include <QApplication>
#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    // A negative margin leaves the default margins in place.
    if (margin >= 0)
        setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing)
    : m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    if (margin >= 0)
        setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // The items belong to this layout and QLayout does not delete them; the widgets they wrap stay
    // alive.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::horizontalSpacing() const
{
    return m_hSpace >= 0 ? m_hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return m_vSpace >= 0 ? m_vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::count() const
{
    return m_items.size();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return m_items.value(index, nullptr);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    // Null past the end is what stops loops such as the one in the destructor. A returned item
    // belongs to the caller.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

int FlowLayout::uniformMargin() const
{
    int left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    return (left == top && top == right && right == bottom) ? left : -1;
}

QSize FlowLayout::minimumSize() const
{
    QSize size(-1, -1);
    // Takes the largest minimum in each direction: items of 40x20 and 30x25 with margins of 5 all
    // round give 50x35.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const int margin = uniformMargin();
    return size + QSize(2 * margin, 2 * margin);
}

// Returns the height used, margins included. For width 100, no margins, gaps of 10 and three 40x20
// items, the first two start at 0 and 50; the third would reach 140, so it wraps to y = 30 and the
// result is 50.
int FlowLayout::doLayout(const QRect &rect, bool testOnly) const
{
    int left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect area = rect.adjusted(+left, +top, -right, -bottom);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;

    for (QLayoutItem *item : m_items) {
        const QWidget *widget = item->widget();
        const QStyle *style = widget ? widget->style() : QApplication::style();
        int gapX = horizontalSpacing();
        if (gapX == -1)
            gapX = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        int gapY = verticalSpacing();
        if (gapY == -1)
            gapY = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);

        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + gapX;
        // The first item of a row never wraps, even when it overflows.
        if (x + hint.width() > area.right() && lineHeight > 0) {
            x = area.x();
            y = y + lineHeight + gapY;
            nextX = x + hint.width() + gapX;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + bottom;
}

// Gives -1 when there is no parent to ask, and a style may answer -1 too; doLayout then asks the
// style for the gap item by item. A parent that is no widget can only be an enclosing layout,
// hence the cast.
int FlowLayout::smartSpacing(QStyle::PixelMetric pm) const
{
    QObject *owner = parent();
    if (!owner)
        return -1;
    if (owner->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(owner);
        return widget->style()->pixelMetric(pm, nullptr, widget);
    }
    return static_cast<QLayout *>(owner)->spacing();
}
