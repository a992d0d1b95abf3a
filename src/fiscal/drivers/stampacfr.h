#pragma once

#include "fiscal/drivers/camel.h"
#include "fiscal/drivers/camelw.h"
#include "fiscal/drivers/customw.h"
#include "fiscal/drivers/stampac.h"
#include "io/legacy/portfr.h"

#include <QFrame>
#include <QPointer>

namespace Ui {
class StampacFr;
}

/// Frame of one legacy printer facade: its status flags as check boxes, its port's lamps
/// and a button that opens the test window of its driver (CAMEL or CUSTOM), one window per
/// kind, raised again on later clicks. The owner refreshes it with `Prikazi`. GUI thread;
/// the facade, the drivers and the windows are not owned by the frame.
class StampacFr : public QFrame
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit StampacFr(QWidget *parent = nullptr);
    ~StampacFr() override;

    void setStampac(Stampac *s);
    void setCamel(Camel *c);
    void getStatus();

    Stampac *stampac() const { return m_stampac; }
    PortFr *portDisplay() const { return m_portFr; }
    CamelW *camelWindow() const { return m_camelW; }
    CustomW *customWindow() const { return m_customW; }

public slots:
    void Prikazi(int ms);
    void Prikazi();
    void DeleteWindow();

private slots:
    void on_Detalji_clicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    void ensurePortDisplay();

    Ui::StampacFr *ui;
    QPointer<Stampac> m_stampac;
    QPointer<PortFr> m_portFr;
    QPointer<Camel> m_camel;
    QPointer<CamelW> m_camelW;
    QPointer<CustomW> m_customW;
};
