#pragma once

#include <QPointer>
#include <QWidget>

class Custom;

namespace Ui {
class CustomW;
}

/// Test window of a CUSTOM receipt printer: prints the test page and reports "Zauzet"
/// while a job is being sent. The logo controls (image, bank, read and send) are shown
/// but do nothing yet. GUI thread; the driver is owned elsewhere.
class CustomW : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit CustomW(QWidget *parent = nullptr);
    ~CustomW() override;

    void DodijeliCustom(Custom *custom);
    Custom *custom() const { return m_custom; }

public slots:
    void Prikazi(int ms);
    void Prikazi();

private slots:
    void on_Test_clicked();
    void on_Posalji_clicked();
    void on_Ucitaj_clicked();
    void on_Otvori_clicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    /// True, after telling the user, when the driver is still sending a job.
    bool busy();

    Ui::CustomW *ui;
    QPointer<Custom> m_custom;
};
