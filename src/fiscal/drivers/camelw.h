#pragma once

#include "fiscal/drivers/camel.h"

#include <QPointer>
#include <QWidget>

namespace Ui {
class CamelW;
}

/// Test and diagnostic window of a CAMEL fiscal printer driver: the driver's status flags,
/// a log of every frame sent and answer received (passwords masked, text escaped), the
/// printer's information answers cut into fields, and buttons that queue any printer
/// command by hand. The buttons stay disabled while no driver is assigned. GUI thread; the
/// driver is owned elsewhere.
class CamelW : public QWidget
{
    Q_OBJECT

public:
    /// The longest command the hex field may give.
    static constexpr int kMaxHexBytes = 255;

    Q_INVOKABLE explicit CamelW(QWidget *parent = nullptr);
    ~CamelW() override;

    void DodijeliCamel(Camel *camel);
    Camel *camel() const { return m_camel; }

    /// The bytes of a hex field: pairs of hex digits, anything else separates them.
    static QByteArray parseHex(const QString &text);
    /// A sent frame or answer fit for the log: password digits of the open, login and
    /// cashier commands hidden.
    static QByteArray masked(const QByteArray &bytes);

public slots:
    void Prikazi(int ms);
    void Prikazi();
    void PaketRX(QByteArray paket);
    void PaketTX(QByteArray paket);

private slots:
    void on_ENQ_clicked();
    void on_ENQ2_clicked();
    void on_info1_clicked();
    void on_info2_clicked();
    void on_info3_clicked();
    void on_XIzvjestaj_clicked();
    void on_ZIzvjestaj_clicked();
    void on_Artikli_clicked();
    void on_OtvoriStampac_clicked();
    void on_ZatvoriStampac_clicked();
    void on_PrijaviKasira_clicked();
    void on_OdjaviKasira_clicked();
    void on_DefinisiKasira_clicked();
    void on_PosaljiKomandu_clicked();
    void on_PosaljiHEX_clicked();
    void on_toolButton_2_clicked();
    void on_toolButton_3_clicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    void log(const QString &html);
    /// The hex field's bytes, or false after telling the user the input is too long.
    bool hexCommand(QByteArray *bytes);
    void enableCommands();
    void fill(const QByteArray &answer);

    Ui::CamelW *ui;
    QPointer<Camel> m_camel;
};
