#pragma once

#include "fiscal/drivers/camel.h"
#include "fiscal/drivers/camelw.h"
#include "io/legacy/portfr.h"

#include <QPointer>
#include <QWidget>

namespace Ui {
class CamelFr;
}

/// Small status frame of a CAMEL fiscal printer: three error lamps and a place for the
/// port's lamp panel. The panel and the detail window are given to it; it creates neither.
/// GUI thread.
class CamelFr : public QWidget
{
    Q_OBJECT

public:
    explicit CamelFr(QWidget *parent = nullptr);
    ~CamelFr() override;

    void DodijeliCamel(Camel *camel);
    void setPortPanel(PortFr *panel) { m_portFr = panel; }
    void setDetailWindow(CamelW *window) { m_window = window; }

public slots:
    void Prikazi(int ms);
    void Prikazi();

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui::CamelFr *ui;
    QPointer<Camel> m_camel;
    QPointer<PortFr> m_portFr;
    QPointer<CamelW> m_window;
};
