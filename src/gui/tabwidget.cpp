#include "tabwidget.h"

TabWidget::TabWidget(QWidget *parent)
    : QTabWidget(parent)
{
}

void TabWidget::setSenderParentCurrentWidget()
{
    QObject *source = sender();
    auto *page = source ? qobject_cast<QWidget *>(source->parent()) : nullptr;
    if (page && indexOf(page) >= 0)
        setCurrentWidget(page);
}
