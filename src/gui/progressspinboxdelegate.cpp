/*
 * Paints a number as a percentage of its maximum and edits it in a spin box limited to that same
 * maximum. Painting and editing both ask maximumFor, so bar and editor agree on the limit. The
 * view creates the editor, fills it through setEditorData and stores its value through
 * setModelData.
 */
#include "progressspinboxdelegate.h"

#include "gui/progressbarpainter.h"

#include <QDoubleSpinBox>
#include <QProgressBar>

ProgressSpinBoxDelegate::ProgressSpinBoxDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

double ProgressSpinBoxDelegate::maximumFor(const QModelIndex &index) const
{
    if (maximumColumn == -1)
        return 100;
    // A cell that is missing or not numeric reads as 0, which paints any positive value as full
    // and lets the editor hold only 0.
    return index.sibling(index.row(), maximumColumn).data(Qt::EditRole).toDouble();
}

// With a maximum of 0 anything delivered counts as complete.
void ProgressSpinBoxDelegate::initProgressBar(QProgressBar *bar, const QModelIndex &index) const
{
    const double value = index.data(Qt::EditRole).toDouble();
    const double maximum = maximumFor(index);
    bar->setRange(0, 100);
    // 3 towards 8 gives 37.5, shown as 37; 10 towards 8 gives 125, held at 100. The test for 0
    // avoids a division by it.
    bar->setValue(boundedPercent(maximum == 0 ? (value > 0 ? 100 : 0) : 100 * value / maximum));
    bar->setFormat(QString::number(value, 'g', 6));
}

void ProgressSpinBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    paintProgressBarInCell(painter, option.rect, [&](QProgressBar *bar) { initProgressBar(bar, index); });
}

QWidget *ProgressSpinBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const
{
    Q_UNUSED(option)
    auto *editor = new QDoubleSpinBox(parent);
    editor->setFrame(false);
    editor->setMinimum(0);
    // The range has to be set before the value: a spin box starts with a maximum of 99.99 and
    // would cut 150 down to it.
    editor->setMaximum(maximumFor(index));
    editor->setValue(index.data(Qt::DisplayRole).toDouble());
    return editor;
}

void ProgressSpinBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *spinBox = qobject_cast<QDoubleSpinBox *>(editor))
        spinBox->setValue(index.data(Qt::EditRole).toDouble());
}

void ProgressSpinBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                           const QModelIndex &index) const
{
    auto *spinBox = qobject_cast<QDoubleSpinBox *>(editor);
    if (!spinBox)
        return;
    // Text still being typed is turned into the value first, so value() matches what the editor
    // shows.
    spinBox->interpretText();
    model->setData(index, spinBox->value(), Qt::EditRole);
}

void ProgressSpinBoxDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                   const QModelIndex &index) const
{
    Q_UNUSED(index)
    editor->setGeometry(option.rect);
}
