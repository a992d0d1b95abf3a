#pragma once

#include "fiscal/framework/fiscalprinter.h"
#include "io/portinterface.h"

#include <QMutex>
#include <QThread>
#include <QVariantList>

class QEventLoop;

/// A fiscal printer driver for tests, speaking a plain line protocol to
/// `FakeFiscalPrinterDevice`: each command goes out as "<seq> <code> <data>\n" (the code one
/// character, the data's tab-separated fields percent-encoded) and is answered by
/// "<seq> OK <data>\n" or "<seq> ERR <text>\n". Wired like a real driver (port `received` to
/// `read`, `sent` to the port's `write`) and started with start(). Every contract slot queues
/// commands and is recorded with its arguments and thread. Commands are resent after their
/// `timeout` up to `retry` times; deadlines read SystemClock. The tax number is read as a
/// waiting request. An answer with another sequence number is logged and ignored.
class FakeFiscalPrinter : public FiscalPrinter, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)

public:
    Q_INVOKABLE explicit FakeFiscalPrinter(QObject *parent = nullptr);

    /// One call of a contract slot.
    struct Call
    {
        QString slot;
        QVariantList arguments;
        QThread *thread = nullptr;
    };
    QList<Call> calls() const;
    QStringList callNames() const;
    /// Forgets the calls so far, such as the status check a starting printer makes by itself.
    void clearCalls();
    /// Makes the class creatable by its name.
    static void registerClass();
    /// As when a command has just gone unanswered; in the printer's thread.
    void markLineSilent() { commandUnanswered(); }

    /// Command codes on the wire.
    enum Code : char {
        Status = 'T', Open = 'O', Sale = 'S', Pay = 'P', Close = 'C', Cancel = 'N', XReport = 'X', XInfo = 'x',
        ZReport = 'Z', Copy = 'L', Clock = 'Q', TaxRates = 'R', VatNumber = 'V', ReadItem = 'G', WriteItem = 'W',
        EraseItems = 'D', Money = 'M', Drawer = 'K', Header = 'H', Footer = 'F', ReadHeader = 'h', ReadFooter = 'f',
        Display = 'E', ClearDisplay = 'e', BarCode = 'B', TicketOpen = 'o', TicketLine = 'l', TicketClose = 'c',
        Report = 'r', Journal = 'J', WriteTaxRates = 'U'
    };

signals:
    void received(const QByteArray &data) override;
    void sent(const QByteArray &data) override;

public slots:
    void read(const QByteArray &data) override;
    qint64 write(const QByteArray &data) override;

    void deposit(double amount) override;
    void openDrawer() override;
    void rollCall() override;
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
    /// The device takes a cancel with no receipt open, so the cancel goes out as it is.
    void cancelLeftReceipt() override;
    void deleteAllItems() override;
    void getItem(uint id) override;
    void setItem(FPItem fpitem) override;
    void openReceipt(int rid = 0) override;
    void registerSale(int item, double quantity, double price, double discountPrice = 0,
                      double discountPercent = 0) override;
    void registerPayment(double received = 0, int type = 0) override;
    void cancelReceipt() override;
    void closeReceipt() override;
    void openTicket() override;
    void printTicketText(QString tekst) override;
    void closeTicket() override;
    void getVatNumber() override;
    void getTaxRates() override;
    /// Programs the rates of the catalogue's fiscal map, group by group from A.
    void setTaxRates() override;
    /// Reads the device's journal; each line arrives as a piece of `receivedKlen`.
    void readKlen(QDateTime from, QDateTime to) override;
    void sendHeader(QString text) override;
    void sendFooter(QString text) override;
    void getHeader() override;
    void getFooter() override;
    /// Prints a barcode of `type`, as the Datecs driver offers it.
    void barCode(QString code, char type);

public:
    /// The wire form of a command's fields.
    static QByteArray fields(const QStringList &values);
    static QString number(double value);

private:
    void record(const char *slot, const QVariantList &arguments = QVariantList());
    void queue(Code code, const QStringList &values = QStringList(), const QString &name = QString(),
               quint16 timeout = 1000);
    void transmit(int sequence, const FiscalPrinterCommand &command);
    void requestInfo(int missing);
    void onAnswer(int sequence, bool ok, const QByteArray &data, const QByteArray &line);
    void handle(const FiscalPrinterCommand &command, bool ok, const QByteArray &data);
    void giveUp(const QString &error);

    mutable QMutex m_callsLock;
    QList<Call> m_calls;
    QByteArray m_input;
    int m_sequence = 0;
    int m_sentSequence = 0;
    bool m_inFlight = false;
    int m_attempts = 0;
    qint64 m_deadline = 0;
    // The waiting request: its record and sequence number while its local loop runs.
    FiscalPrinterCommand *m_request = nullptr;
    int m_requestSequence = 0;
    bool m_requestAnswered = false;
    QEventLoop *m_requestLoop = nullptr;
};
