#pragma once

#include <QFrame>
#include <QPointer>

class CPort;
class PortW;
namespace Ui {
class PortFr;
}

/// A small frame with the receive and transmit lamps and the description of one legacy
/// port; a double-click opens the port's terminal window. Owners place it in their panels
/// and call `Prikazi` from their own timers. GUI thread; the port is owned elsewhere.
class PortFr : public QFrame
{
    Q_OBJECT

public:
    explicit PortFr(QWidget *parent = nullptr);
    ~PortFr() override;

    void setPort(CPort *port);
    CPort *port() const;
    /// The terminal window while it is open.
    PortW *terminalWindow() const;

public slots:
    void Prikazi();
    void DeleteWindow();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString idleLampStyle() const;

    Ui::PortFr *ui;
    QPointer<CPort> m_port;
    QPointer<PortW> m_window;
    qint64 m_blinkStart = 0;
};
