#include "io/views/stockform.h"

#include "io/devices/stock.h"
#include "io/views/deviceview.h"

#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSpinBox>

StockForm::StockForm(QWidget *parent)
    : QWidget(parent)
{
    buildUi();
}

void StockForm::buildUi()
{
    setObjectName(QStringLiteral("StockForm"));
    resize(386, 58);
    setMaximumHeight(100);
    setWindowTitle(QStringLiteral("Form"));
    QHBoxLayout *row = DeviceView::fillWithGroup(this, QStringLiteral("Forma nije konfigurisana"), &m_ui.group);
    row->setSpacing(3);
    row->setContentsMargins(3, 3, 3, 3);
    m_ui.stock = new QProgressBar(m_ui.group);
    m_ui.stock->setObjectName(QStringLiteral("stock"));
    m_ui.stock->setFormat(QStringLiteral("%v/%m (%p%)"));
    m_ui.occupied = new QSpinBox(m_ui.group);
    m_ui.occupied->setObjectName(QStringLiteral("occupied"));
    m_ui.occupied->setMinimumWidth(20);
    m_ui.occupied->setRange(0, 99999);
    row->addWidget(m_ui.stock);
    row->addWidget(m_ui.occupied);
}

void StockForm::setViewee(QString path)
{
    auto *stock = qobject_cast<Stock *>(DeviceView::findViewee(this, path, QStringLiteral("Stock")));
    if (!stock)
        return;
    m_stock = stock;
    connect(stock, &Stock::occupiedChanged, this, &StockForm::onOccupiedChanged);
    connect(stock, &Stock::capacityChanged, this, &StockForm::onCapacityChanged);
    connect(m_ui.occupied, qOverload<int>(&QSpinBox::valueChanged), stock, &Stock::setOccupied);
    m_ui.group->setTitle(stock->objectName());
    onCapacityChanged(stock->capacity());
    onOccupiedChanged(stock->occupied());
}

// Both widgets hold 0..capacity. What the stock reports only moves the widgets: a count
// outside that range (a car park driven past its capacity, a capacity lowered below the
// count) must not come back from the spin box as a correction of the stock's count.
void StockForm::onCapacityChanged(int capacity)
{
    const QSignalBlocker quiet(m_ui.occupied);
    m_ui.stock->setMaximum(capacity);
    m_ui.occupied->setMaximum(capacity);
}

void StockForm::onOccupiedChanged(int occupied)
{
    const QSignalBlocker quiet(m_ui.occupied);
    m_ui.stock->setValue(occupied);
    m_ui.occupied->setValue(occupied);
}
