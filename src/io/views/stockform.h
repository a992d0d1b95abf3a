#pragma once

#include "io/devices/stock.h"

#include <QPointer>
#include <QWidget>

class QGroupBox;
class QProgressBar;
class QSpinBox;

/// Shows a stock (`Stock`) as a bar of occupied against capacity and lets the operator
/// correct the occupied count with a spin box, e.g. the taken spaces of a car park. The
/// spin box is display and input at once: what the operator enters is written to the
/// stock, what the stock reports only moves the widgets. Configurations call `setViewee`
/// with the stock's path or configuration id. GUI thread only.
class StockForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit StockForm(QWidget *parent = nullptr);

    Stock *stock() const { return m_stock; }

    struct Ui
    {
        QGroupBox *group = nullptr;
        QProgressBar *stock = nullptr;
        QSpinBox *occupied = nullptr;
    };
    const Ui &ui() const { return m_ui; }

public slots:
    void setViewee(QString path);
    void onCapacityChanged(int capacity);
    void onOccupiedChanged(int occupied);

private:
    void buildUi();

    Ui m_ui;
    QPointer<Stock> m_stock;
};
