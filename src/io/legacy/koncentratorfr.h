#pragma once

#include <QPointer>
#include <QWidget>

class Koncentrator;
class PortFr;
namespace Ui {
class KoncentratorFr;
}

/// Shows a concentrator: its description, the master port's frame and one frame per
/// channel. The owner refreshes it through `Prikazi`. GUI thread; the concentrator is
/// owned elsewhere.
class KoncentratorFr : public QWidget
{
    Q_OBJECT

public:
    explicit KoncentratorFr(QWidget *parent = nullptr);
    ~KoncentratorFr() override;

    void setKoncentrator(Koncentrator *koncentrator);
    Koncentrator *koncentrator() const;
    PortFr *masterFrame() const;
    PortFr *channelFrame(int kanal) const;

public slots:
    void Prikazi();

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui::KoncentratorFr *ui;
    QPointer<Koncentrator> m_koncentrator;
};
