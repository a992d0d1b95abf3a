#include "pos/sales/pickerbutton.h"

#include <QMouseEvent>

PickerButton::PickerButton(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

// The label's own press handling (text selection, links) is left out on purpose: a tile
// is a button and nothing else.
void PickerButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit clicked();
}

void PickerButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    setStyleSheet(QStringLiteral("QLabel { color : blue; }"));
}
