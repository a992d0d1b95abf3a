#pragma once

#include <QWidget>

class QLabel;
struct T_Pistolj;

/// The glyph of one nozzle: two block characters animated from the nozzle's three status
/// flags, one phase per refresh. GUI thread.
class FuelDispenserForm : public QWidget
{
    Q_OBJECT

public:
    explicit FuelDispenserForm(QWidget *parent = nullptr);

    void setNozzle(T_Pistolj *nozzle) { m_nozzle = nozzle; }
    T_Pistolj *nozzle() const { return m_nozzle; }
    QString text() const;

public slots:
    void updateUI();

private:
    T_Pistolj *m_nozzle = nullptr;
    QLabel *m_label = nullptr;
    int m_ticks = 0;
};
