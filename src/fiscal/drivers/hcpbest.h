#pragma once

#include "fiscal/framework/fiscalprinter.h"
#include "io/portinterface.h"

#include <QMap>
#include <QPointer>

class Command;

/// Driver of fiscal cash registers that speak the HCP protocol. Each command is a `Command`
/// in the base's command queue, sent as a frame (02h, or 03h for free text; length; code and
/// data; a 16-bit sum high byte first). The register acknowledges the frame with 06h, may ask
/// to wait with 08h, then answers in a 02h frame (one length byte) or an 01h frame (two) with
/// a status (7Fh and a code) or data, which the driver acknowledges with 06h or rejects with
/// 15h when its sum is wrong. One command is outstanding at a time.
///
/// Lives in the printer's thread after `start()`; a command queued from another thread is
/// handed to the printer's thread.
class HCPBest : public FiscalPrinter, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)

public:
    /// The longest answer payload taken; the 01h form could announce up to 65535 bytes.
    static constexpr int kMaxPayload = 4096;
    /// Names longer than this many UTF-8 bytes are cut at the last whole character.
    static constexpr int kNameBytes = 30;

    Q_INVOKABLE explicit HCPBest(QObject *parent = nullptr);

    /// The frame of one command, as it goes to the register.
    static QByteArray frame(char code, const QByteArray &data);
    /// The 16-bit sum of the bytes.
    static quint16 sum(const QByteArray &bytes);
    /// A little-endian 32-bit number.
    static QByteArray le32(qint64 value);
    /// Milliseconds from 2000-01-01 00:00:00 local time to `when`, 8 bytes little-endian.
    static QByteArray sinceEpoch2000(const QDateTime &when);
    /// The first `most` bytes of UTF-8 text, without splitting a character.
    static QByteArray cutUtf8(const QByteArray &bytes, int most);
    /// A name's UTF-8 bytes without control characters, trimmed and cut to `kNameBytes`
    /// without splitting a character.
    static QByteArray nameBytes(const QString &name);
    /// The code table of the register.
    static QMap<int, QString> codeTable();

    int lengthSize() const { return m_lengthSize; }
    /// The price each item was last programmed at, in cents.
    QMap<int, qint64> programmedPrices() const { return m_programmedPrices; }

signals:
    void received(const QByteArray &data) override;
    void sent(const QByteArray &data) override;

public slots:
    // Link.
    void read(const QByteArray &data) override;
    qint64 write(const QByteArray &data) override;
    void rollCall() override;
    void readChar(char ch);
    void writeCommand(Command *c);
    void writeManualCommand(char waitAck, QByteArray data = QByteArray(), int timeout = 1000, int retry = 5);
    void processResponse();
    QByteArray translateToPrinter(QString text);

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
    void getTaxRates() override;
    void setTaxRates() override;
    void printTicketText(QString text) override;
    void closeTicket() override;

    // Further register commands.
    void printText(QString text);
    void getUser(int id);
    void printConfig();
    void decodeReceiptStatus(QByteArray bytes);
    void decodeTaxRates(QByteArray data);

protected:
    void cancelLeftReceipt() override;

private:
    Command *queueCommand(char code, const QByteArray &data, const QString &name, int timeout, int retry);
    Command *lastQueued();
    void frameComplete();
    void statusAnswer(const Command *c);
    /// Why the receipt cannot be sent as it stands, empty when it can.
    QString receiptError(const FPReceipt *receipt) const;

    int m_lengthSize = 0;
    int m_expectedLength = 0;
    int m_retries = 0;
    QByteArray m_buffer;
    QMap<int, qint64> m_programmedPrices;
    /// The payment that closes the receipt being printed.
    QPointer<Command> m_closing;
    /// The cancel of a receipt that may have been left open, sent ahead of the next one.
    QPointer<Command> m_leftCancel;
};
