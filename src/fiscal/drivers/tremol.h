#pragma once

#include "fiscal/framework/fiscalprinter.h"
#include "io/portinterface.h"

#include <QDateTime>
#include <QMap>

/// Driver of the Tremol fiscal printers (the models derive from it). Each command goes out
/// in one frame (02h, LEN, NBL, CMD, data, two checksum characters, 0Ah); the printer answers
/// with a data frame carrying the same NBL and code, an acknowledgement with two error
/// characters, or a single NAK or RETRY byte. One command is outstanding at a time: the first
/// of the base's command list, which its answer removes. Start-up queries run while the list
/// is empty and hold receipts back until they are answered.
///
/// Lives in the printer's thread after `start()`; every command operation runs there.
class Tremol : public FiscalPrinter, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString operatorPassword READ operatorPassword WRITE setOperatorPassword NOTIFY operatorPasswordChanged)
    Q_PROPERTY(QString deleteAllPassword READ deleteAllPassword WRITE setDeleteAllPassword NOTIFY deleteAllPasswordChanged)
    Q_PROPERTY(int checkItemPrice READ checkItemPrice WRITE setCheckItemPrice NOTIFY checkItemPriceChanged)
    Q_PROPERTY(int cancelReceiptCode READ cancelReceiptCode WRITE setCancelReceiptCode NOTIFY cancelReceiptCodeChanged)

public:
    /// The longest frame either side sends: LEN FFh gives 220 data bytes.
    static constexpr int kMaxFrame = 262;
    static constexpr int kMaxData = 0xFF - 0x23;

    Q_INVOKABLE explicit Tremol(QObject *parent = nullptr);

    QString password() const { return m_password; }
    QString operatorPassword() const { return m_operatorPassword; }
    QString deleteAllPassword() const { return m_deleteAllPassword; }
    int checkItemPrice() const { return m_checkItemPrice; }
    int cancelReceiptCode() const { return m_cancelReceiptCode; }

    quint8 sequenceNumber() const { return m_sequenceNumber; }
    double reportedTotal() const { return m_reportedTotal; }
    int lastZNumber() const { return m_lastZNumber; }
    QMap<int, QString> operatorPasswords() const { return m_operatorPasswords; }

    /// The two checksum characters of `bytes` (XOR, one nibble each plus 30h).
    static QByteArray checksum(const QByteArray &bytes);
    /// A frame as the host sends it.
    static QByteArray frame(quint8 nbl, quint8 code, const QByteArray &data);
    /// The operator number of a user id: 1 to 20.
    static int operatorNumber(int userId);
    /// A text fit for a ";"-separated field of a frame: ";" becomes "," and control bytes go.
    static QString field(const QString &text);
    /// The log form of a command; the data of those carrying a password is left out.
    static QString describe(const FiscalPrinterCommand &command);

signals:
    void received(const QByteArray &data) override;
    void sent(const QByteArray &data) override;
    void passwordChanged(QString password);
    void operatorPasswordChanged(QString password);
    void deleteAllPasswordChanged(QString password);
    void checkItemPriceChanged(int checkItemPrice);
    void cancelReceiptCodeChanged(int code);

public slots:
    // Settings: a password of the wrong form is refused with a log line that does not show it.
    void setPassword(QString password);
    void setOperatorPassword(QString password);
    void setDeleteAllPassword(QString password);
    void setCheckItemPrice(int checkItemPrice);
    void setCancelReceiptCode(int code);

    // Link.
    qint64 write(const QByteArray &data) override;
    void read(const QByteArray &data) override;
    void readChar(unsigned char byte);
    void writeCommand(char command, QByteArray data = QByteArray(), bool increment = true, int timeout = 1000,
                      QString name = QStringLiteral("manual command"));
    void writeHexCommand(QString command, QString data);
    void rollCall() override;
    void decode(unsigned char command, QByteArray data);
    void decodeStatus(QByteArray status);
    void decodeErrorStatus(unsigned char errorFPR, unsigned char errorCMD);

    // Answers.
    void decodeDateTime(QByteArray data);
    void decodeXReportSumByTax(QByteArray data);
    void decodeZReportInfo(QByteArray data);
    void decodePayments(QByteArray data);
    void decodeTaxRates(QByteArray data);
    void decodeItem(QByteArray data);
    void decodeUser(QByteArray data);
    void decodeFiscalReport(QByteArray data);
    QString translate(QString data);

    // The framework's operations.
    void deposit(double value) override;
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
    void registerPayment(double received = 0, int type = 0) override;
    void cancelReceipt() override;
    void closeReceipt() override;
    void openTicket() override;
    void printTicketText(QString tekst) override;
    void closeTicket() override;
    void printKlen(QDateTime from, QDateTime to) override;
    void readKlen(QDateTime from, QDateTime to) override;
    void getFiscalModuleNumber() override;
    void getSerialNumber() override;
    void getVersion() override;
    void getVatNumber() override;
    void getTaxRates() override;
    void getPaymentTypes() override;
    void getDateTime() override;
    void setTaxRate(int id, double value) override;
    void setTaxRates() override;
    FPItem fpItem(Item *item) override;

    // Further Tremol commands.
    void printDiagnostic();
    void displayLine(QString text, int line = 0);
    void openReceiptUser(int userId = 1);
    void sellPosItem(QString name, int tax_group, double price, double quantity, double discount = 0);
    void registerFullCashPayment();
    void registerCashPayment(double amount);
    void setUser(int fpid, QString name, QString pass);
    void setFPUser(FPUser user);
    void setItem(int id, QString name, int tax_group = 0, double price = 1);
    void setItemPrice(int id, double price);
    void printBarcode(QString barcode);
    void getUser(int id);
    void xReportSumByTax();
    void zReportInfo();
    void getReceiptNumber();
    void readKlenNumber(int first, int last);

private:
    enum class Place { End, Front };
    void queue(int code, const QByteArray &data, int timeout, int retry, const QString &name,
               Place place = Place::End);
    void processFrame(const QByteArray &frame);
    void finishCommand();
    QString passwordOf(int number) const;
    void flagBit(int bit, bool set);

    QString m_password;
    QString m_operatorPassword;
    QString m_deleteAllPassword;
    int m_checkItemPrice = 2;
    int m_cancelReceiptCode = 0x39;

    quint8 m_sequenceNumber = 0x1F;
    QDateTime m_answerDeadline;
    int m_resendCount = 0;
    int m_nakCount = 0;
    double m_reportedTotal = 0;
    int m_lastZNumber = 0;
    QMap<int, QString> m_operatorPasswords;
    QByteArray m_frameBuffer;
    QByteArray m_receiveBuffer;
    bool m_overlong = false;
};
