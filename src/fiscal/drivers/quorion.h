#pragma once

#include "fiscal/framework/fiscalprinter.h"
#include "io/portinterface.h"

#include <QDateTime>

class Bisync;

/// Driver of QUORION cash registers with a fiscal module (the models derive from it). Each
/// command is a short ";"-separated text (one binary read of a tax rate) that a `Bisync`
/// child frames for the port; the register answers with an ACK payload carrying an error
/// code and a status block, with data payloads closed by an EOT, or with a NAK. One command
/// is outstanding at a time: it leaves the base's command list when it is sent and stays in
/// `sentCommand` until its answer. Start-up queries ("F0;3", the eight tax rates, the clock
/// check of a status block) hold receipts back until they are answered.
///
/// Lives in the printer's thread after `start()`; a command queued from another thread is
/// handed to the printer's thread.
class QUORION : public FiscalPrinter, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)
    Q_PROPERTY(int protocolVersion READ protocolVersion WRITE setProtocolVersion NOTIFY protocolVersionChanged)

public:
    Q_INVOKABLE explicit QUORION(QObject *parent = nullptr);

    using FiscalPrinter::printBarCode;

    int protocolVersion() const { return m_protocolVersion; }
    double reportedTotal() const { return m_reportedTotal; }
    int lastZNumber() const { return m_lastZNumber; }
    bool itemsMerged() const { return m_itemsMerged; }
    QByteArray collectedData() const { return m_collectedData; }
    Bisync *bisyncLayer() const { return m_bisync; }

    /// Names that mark a queued command: one that clears what an earlier receipt left open on
    /// the register, and the payment that closes the receipt being printed.
    static const QString kLeftover;
    static const QString kClosing;
    /// The register's error texts by code.
    static QMap<int, QString> errorTable();
    /// The register's code of a fiscal payment type.
    static int paymentCode(int type);
    /// A text fit for a quoted ";" field: ";" becomes ",", a double quote an apostrophe, and
    /// control bytes go.
    static QString field(const QString &text);
    /// The key codes of a text: ";" and the character's code for each character.
    static QByteArray keyPress(const QString &text);
    static QByteArray keyPress(int number);
    /// The number with `round` decimals, trailing zeros cut, "." typed as key 29.
    static QByteArray keyPress(double number, int round);

signals:
    void received(const QByteArray &data) override;
    void sent(const QByteArray &data) override;
    void protocolVersionChanged(int protocolVersion);

public slots:
    void setProtocolVersion(int protocolVersion);

    // Link.
    void read(const QByteArray &data) override;
    qint64 write(const QByteArray &data) override;
    void process(const QByteArray &payload);
    void ack();
    void appendCommand(QByteArray data, unsigned short retry = 1, unsigned short timeout = 2000);
    void rollCall() override;
    void decodeBufferData();

    // The framework's operations.
    void deposit(double amount) override;
    void openDrawer() override;
    void zReport() override;
    void xReportInfo() override;
    void xReport() override;
    void lastReceiptCopy() override;
    void test() override;
    void setDateTime() override;
    void sumReportByDate(QDateTime from, QDateTime to) override;
    void detailReportByDate(QDateTime from, QDateTime to) override;
    void sumReportByNumber(uint from, uint to) override;
    void detailReportByNumber(uint from, uint to) override;
    void displayFPSale(FPSale sale, double total = 0) override;
    void clearDisplay() override;
    void loadReceipt(FPReceipt *receipt) override;
    void deleteAllItems() override;
    void getItem(uint id) override;
    void setItem(FPItem item) override;
    void openReceipt(int rid = 0) override;
    void registerSale(int item, double quantity, double price, double discountPrice = 0,
                      double discountPercent = 0) override;
    void registerPayment(double amount = 0, int type = 0) override;
    void cancelReceipt() override;
    void closeReceipt() override;
    void openTicket() override;
    void printTicketText(QString text) override;
    void closeTicket() override;
    void writeKlenCommand(QString text) override;
    void printKlen(QDateTime from, QDateTime to) override;
    void readKlen(QDateTime from, QDateTime to) override;
    void getTaxRates() override;

    // Further register commands.
    void printBarCode(QString code);
    void displayLine(QString text, int line = 0);
    void setUser(FPUser user);
    void paperFeed();
    void paperCut();
    void subtotal();
    void fullPayment();
    void testExtended();
    void getTaxRate(int index);
    void mergeItems();

private:
    /// Marks of commands whose success must not complete the receipt being printed, or that
    /// close it.
    void queue(const QByteArray &data, unsigned short retry, unsigned short timeout,
               const QString &role = QString());
    static QByteArray paymentData(double amount, int type);
    void flagBit(int bit, bool set);
    void ackAnswer(const QByteArray &payload);
    void decodeStatus(const QByteArray &payload);
    void checkClock(const QByteArray &payload);
    void succeeded();
    void clearLeftover(const QString &state);
    void finishPayment();
    void finishTicket();
    void decodeTaxRate(QByteArray data);
    void decodeItem(const QByteArray &command, const QByteArray &data);
    void decodeSystemReport(const QByteArray &data);
    void quotedCommand(const QByteArray &head, const QString &text, unsigned short retry);
    QString describe(const FiscalPrinterCommand &command) const;

    Bisync *m_bisync = nullptr;
    int m_protocolVersion = 2;
    QDateTime m_answerDeadline;
    int m_resendCount = 0;
    QByteArray m_collectedData;
    double m_reportedTotal = 0;
    int m_lastZNumber = 0;
    bool m_itemsMerged = false;
    /// The receipt number of the last ACK, or -1 when it carried none that can be used.
    qint64 m_answerNumber = -1;
};
