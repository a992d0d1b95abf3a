#pragma once

#include "fiscal/framework/fiscalprinter.h"
#include "io/portinterface.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

/// Driver of the fiscal Epson TM-T81F on a byte-stream port. Every command goes out in one
/// frame (AA 55 00, SEQ, CMD, LEN, data, CHK, the bytes from SEQ on summing to 0 mod 256);
/// the printer answers with a frame carrying the same SEQ and, unless it reports itself busy
/// (71h) or in error (6Fh), the same CMD. One command is outstanding at a time: the head of
/// the base's command list, which only its own answer or `cancelAll` removes. Bytes outside
/// frames are the printer's electronic-journal text, handed on through `receivedKlen`.
///
/// Lives in the printer's thread after `start()`; the link state is touched there only, so
/// every operation called from another thread runs there, the caller waiting until it has
/// queued its commands.
class EpsonTMT81F : public FiscalPrinter, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)
    Q_PROPERTY(int ignoreChecksum READ ignoreChecksum WRITE setIgnoreChecksum NOTIFY ignoreChecksumChanged)
    Q_PROPERTY(int reportTimeout READ reportTimeout WRITE setReportTimeout NOTIFY reportTimeoutChanged)

public:
    /// A frame holds at most this many data bytes (LEN is one byte).
    static constexpr int kMaxData = 255;

    Q_INVOKABLE explicit EpsonTMT81F(QObject *parent = nullptr);

    int ignoreChecksum() const { return m_ignoreChecksum; }
    int reportTimeout() const { return m_reportTimeout; }

    /// CHK of the bytes from SEQ to the end of the data.
    static quint8 checksum(const QByteArray &body);
    static QByteArray frame(quint8 seq, quint8 cmd, const QByteArray &data);
    /// Value × scale rounded to the nearest integer, halves upwards.
    static qint64 scaled(double value, int scale);
    /// The operator record of `lineNumber`, `id` and `name` shortened to 16 characters.
    static QByteArray operatorRecordOf(quint16 line, uint id, const QString &name);
    /// The name shortened the way the printer's 16-character operator field takes it.
    static QString shortName(QString name);
    /// Date written with `pattern`, packed two digits to a byte.
    static QByteArray bcd(const QString &digits);

    /// Queues a copy of `command` at the back, or ahead of the waiting ones (behind the
    /// one whose answer is awaited). Data too long for a frame is refused.
    bool addCommand(const FiscalPrinterCommand &command, bool front = false);
    void popustIznos(double amount);
    void popustPosto(double percent);

    // Link state; read by tests, touched only on the printer thread.
    quint8 brojac = 1;
    QByteArray lastPacket;
    /// The command being sent and awaited (not the base processor's `Command`).
    FiscalPrinterCommand currentCommand;
    int retriesLeft = 0;
    QDateTime deadline;
    /// When the X/Z report now awaited was first sent.
    QDateTime reportStarted;
    bool printerBusy = false;
    QByteArray rxBuffer;
    QDateTime lastRxTime;
    QByteArray klenBuffer;
    int crcErrors = 0;
    QByteArray sentCodes;

    // Answer state.
    QByteArray lastAnswer;
    QString pib;
    double xReportTotal = 0;
    int lastZNumber = 0;
    QByteArray operatorAnswer;
    QByteArray operatorRecord;
    quint16 lineNumber = 3;

signals:
    void received(const QByteArray &data) override;
    void sent(const QByteArray &data) override;
    void ignoreChecksumChanged(int ignoreChecksum);
    void reportTimeoutChanged(int reportTimeout);

public slots:
    void setIgnoreChecksum(int ignoreChecksum);
    void setReportTimeout(int reportTimeout);

    // Link.
    void read(const QByteArray &chunk) override;
    qint64 write(const QByteArray &data) override;
    void writeCommand(uchar cmd, QByteArray data);
    void rollCall() override;
    void brojacSledeci();
    void emptyRX();

    // Printer commands.
    void getStatus();
    void logoutOperater();
    void loginOperater(uint id, QString name);
    void setOperater(uint id, QString name);
    void getDatum();
    void getItemGlobal(uint id);
    void getOperater();
    void getReceiptInfo();
    void displayText(QString text);
    void setDST(bool on);
    void printLogo();
    void printReceiptText(QString tekst);
    void getPrinterModel();
    void getId();
    void getPIB();
    void depositPayment(double amount, int type);
    QString translate(QString data);
    void popust(int, double);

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
    void setTaxRates() override;
    FPItem fpItem(Item *item) override;

protected:
    void cancelLeftReceipt() override;

private:
    enum class Ending { Complete, Cancel, Wait };
    /// The name of the receipt status asked for before a receipt that may find one left open.
    static constexpr const char *kLeftCheck = "Provjera zaostalog racuna";

    /// True when the call was handed to the printer thread (and, with `wait`, has run there);
    /// the caller then returns.
    bool elsewhere(std::function<void()> call, bool wait = true);
    void queue(int code, const QByteArray &data, int timeout, int retry, bool front = false);
    QByteArray textData(const QString &text, int width, bool pad) const;
    void journal(const QByteArray &bytes);
    void takeFrame(const QByteArray &frame, bool tolerated);
    void obradiPaket(const QByteArray &frame, bool tolerated);
    Ending dispatch(quint8 cmd, const QByteArray &data, bool tolerated);
    Ending receiptStatus(const QByteArray &data, bool tolerated);
    /// The answer to the status asked by `cancelLeftReceipt`.
    Ending leftReceiptStatus(const QByteArray &data, bool tolerated);
    Ending errorReport(const QByteArray &data);
    Ending dataAnswer(quint8 cmd, const QByteArray &data, bool tolerated, bool *handled);
    bool isEcho(const QByteArray &frame);
    void finishCommand();
    void cancel();
    void decodeOperator(const QByteArray &data);
    void decodeItem(const QByteArray &data);
    void decodeXRecord(const QByteArray &data);
    void decodeReportDone(const QByteArray &data, bool tolerated);
    void decodeClock(const QByteArray &data);
    void mergePayments(const FPReceipt *receipt);

    int m_ignoreChecksum = 0;
    int m_reportTimeout = 300000;
    /// Whether the line has been seen echoing what the driver sends, and how often the frame
    /// now awaited was sent and came back.
    bool m_echoingLine = false;
    int m_packetSends = 0;
    int m_packetEchoes = 0;
    /// When the printer first reported itself busy with the frame now awaited.
    QDateTime m_busySince;
    /// The day totals last read came in a damaged frame: a Z report then reports no closure.
    bool m_reportUncertain = false;
};
