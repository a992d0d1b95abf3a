#pragma once

#include "fiscal/framework/fiscalprinter.h"
#include "io/portinterface.h"

#include <QDateTime>
#include <QList>

#include <functional>

class QTimer;

/// Driver of the Datecs family of serial fiscal printers (the models derive from it). Each
/// command goes out as one frame (01h, LEN, SEQ, CMD, data, 05h, four-nibble sum, 03h) and
/// the next waits for the answer whose SEQ matches; the answer's six status bytes become
/// the base's status entries. The framework's operations queue commands on the base's
/// command list, the roll call sends its first one, and `readResponse` completes, keeps or
/// corrects the queue by the answer. A receipt completes on its own close answer only.
///
/// Configured object: created in the GUI thread, moved into the printer thread by
/// `start()`; the port's `received` reaches `read` queued. The command list is touched
/// under the base's mutex, so the framework's operations may be called from any thread;
/// `getResponse` and the operations built on it run in the printer thread and block
/// their caller until the answer or the command's time-out. Every receive state belongs
/// to the object, so printers of one kind run side by side on separate ports.
class Datecs : public FiscalPrinter, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)
    Q_PROPERTY(QString country READ country WRITE setCountry NOTIFY countryChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(int maxResends READ maxResends WRITE setMaxResends NOTIFY maxResendsChanged)

public:
    /// The receive buffer; a well-formed answer is at most `kMaxAnswer` bytes long.
    static constexpr int kBufferSize = 256;
    static constexpr int kMaxAnswer = 229;
    /// The most data one command frame can carry (LEN FFh).
    static constexpr int kMaxData = 219;
    static constexpr qint64 kAnswerMs = 5000;
    static constexpr qint64 kSynMs = 2500;
    /// Rounds of status recovery, and of operator-name rewriting, before giving up.
    static constexpr int kRecoveryRounds = 3;
    static constexpr int kTicketLineSize = 46;
    static constexpr int kHeaderLineSize = 36;
    static constexpr int kOperatorNameSize = 24;

    Q_INVOKABLE explicit Datecs(QObject *parent = nullptr);

    QString country() const { return m_country; }
    QString password() const { return m_password; }
    int maxResends() const { return m_maxResends; }

    quint8 sequence() const { return m_sequence; }
    int operatorNumber() const { return m_operatorNumber; }
    QString operatorFullName() const { return m_operatorFullName; }
    /// A text made fit for a command: control bytes dropped and, in a field other than the
    /// command's last, the command's separators replaced by spaces.
    static QString field(const QString &text, bool last = false);
    /// The sum of `bytes` as four bytes 30h plus a nibble, most significant first.
    static QByteArray checksum(const QByteArray &bytes);
    /// The log form of a command; the data of the commands that carry the operator password
    /// is left out.
    static QString describe(const FiscalPrinterCommand &command);

signals:
    void received(const QByteArray &data) override;
    void sent(const QByteArray &data) override;
    void countryChanged(QString country);
    void passwordChanged(QString password);
    void maxResendsChanged(int maxResends);
    void responseReceived();

public slots:
    // Port side.
    void read(const QByteArray &data) override;
    qint64 write(const QByteArray &data) override;
    /// Frames and sends a command; `resend` when it is the unanswered one sent again, which
    /// keeps its sequence. Called by name with a code and data, it sends a new command.
    void writeCommand(char code, const QByteArray &data, bool resend = false);
    void readChar(quint8 ch);
    void getResponse(FiscalPrinterCommand *command);
    void simulateResponse(int code = 107, const QString &data = QStringLiteral("F"),
                          const QString &status = QStringLiteral("808080ecc0fa"));
    void testStatus(const QByteArray &hex);
    void getPIB();

    // Status, encoding and settings.
    void setStatus(const QByteArray &status);
    virtual QByteArray translateToPrinter(QString text);
    virtual QString translateFromPrinter(QByteArray data);
    virtual FPItem decodeItem(QByteArray data);
    virtual void sendCustomer(FPCustomer customer);
    virtual void setCountry(QString country);
    /// Refused, with a log line, unless it is the model's number of digits.
    void setPassword(QString password);
    void setMaxResends(int maxResends);
    void getHeaderFooter();
    void subtotal();

    // The framework's operations.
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
    void printKlen(QDateTime from, QDateTime to) override;
    void readKlen(QDateTime from, QDateTime to) override;
    /// A fiscal receipt in the journal runs from "FISKALNI RACUN" to its "BF" line, which
    /// carries its number; its "UKUPNO" line carries the total.
    QList<FPJournalReceipt> journalReceipts(const QStringList &lines) const override;
    bool journalHoldsReceipts() const override { return true; }
    /// Reads the serial number from the diagnostic information ('Z'), waiting for it.
    void getSerialNumber() override;
    void getTaxRates() override;
    void setTaxRates() override;
    void setLogo() override;
    void sendHeader(QString text) override;
    void sendFooter(QString text) override;
    void getHeader() override;
    void getFooter() override;
    /// 'F' without an amount books nothing and answers the cash sums since the last Z.
    bool readsCashInOut() const override { return true; }
    bool readCashInOut(double *in, double *out) override;

    // Further Datecs commands.
    void printReceiptText(QString text);
    void barCode(QString code, char type);
    void monthReport();
    void fiscalStatus();
    void paperCut();
    void paperAdvance(int lines);
    void setBarcodeHeight(int height);
    void sendHeaderFooterLine(int line, QString text);
    /// Queues the logo rows of `image`; false, sending nothing, for a null image.
    bool sendLogo(const QImage &image);
    void writeLogoLine(int line, QByteArray data);
    void readUserInfo(int id);
    void writeUserInfo(int id, QString name);
    void readKlenNext();
    void readReceiptInfo();
    void displayLine(QString text, int flag);

    /// Decodes one answer to the command last written.
    void readResponse(uchar code, QByteArray data);

protected:
    enum class Place { Back, Front };
    /// Queues a copy of the command template with `code` and `data` (UTF-8 text).
    void queue(char code, const QByteArray &data = QByteArray(), Place place = Place::Back,
               const QString &name = QString());
    /// Queues `code` and `data` in front of the queue as a correction the printer needs
    /// before the waiting commands; it completes no receipt.
    void queueCorrection(char code, const QByteArray &data = QByteArray());
    virtual int passwordDigits() const { return 4; }
    /// How many tax groups `setTaxRates` writes.
    virtual int taxGroups() const { return 8; }
    virtual QByteArray deleteAllData() const;
    /// Whether the model can print a refund; the others refuse it before sending.
    virtual bool printsRefunds() const { return false; }
    void setOperatorNumber(int number) { m_operatorNumber = number; }
    bool statusBit(int id) const;
    static QString amount(double value) { return QString::number(value, 'f', 2); }
    static QString quantity(double value) { return QString::number(value, 'f', 3); }

private:
    /// Runs `work` in the printer's thread and returns when it has run; called there, at once.
    /// The caller's own thread keeps its events flowing meanwhile (the port's, when it lives
    /// there), so the printer's exchange can complete.
    void runInPrinterThread(const std::function<void()> &work);
    void checkFrame();
    void completePlain();
    void completeKept();
    void removeFront();
    void answerTest();
    void answerReceiptInfo(const QByteArray &data);
    void answerItems(const QByteArray &data);
    void answerOperatorName(const QByteArray &data);
    void answerJournal(const QByteArray &data);
    void answerCash(const QByteArray &data);
    void answerClose(const QByteArray &data);
    void answerPayment(const QByteArray &data);
    void answerReport(const QByteArray &data);
    void answerDailySums(const QByteArray &data);
    void answerTaxRates(const QByteArray &data);
    bool frontIsCorrection() const;
    void giveUp(const QString &error);

    QString m_country = QStringLiteral("ME");
    QString m_password;
    int m_maxResends = 12;

    /// The sequence after `sequence`: 0x20 to 0x7E, round.
    static quint8 nextSequence(quint8 sequence);
    quint8 m_sequence = 0x20;
    /// Whether the last command sent has had no answer of its sequence.
    bool m_sentUnanswered = false;
    quint8 m_lastAnswerSequence = 0x20;
    QByteArray m_buffer;
    bool m_primam = false;
    int m_nakCount = 0;
    int m_sends = 0;
    QDateTime m_answerDeadline;
    FiscalPrinterCommand *m_pendingCommand = nullptr;
    QTimer *m_responseTimer = nullptr;
    bool m_wake = false;

    int m_operatorNumber = 1;
    QString m_operatorName;
    QString m_operatorText;
    QString m_operatorFullName;
    int m_testRounds = 0;
    int m_nameRounds = 0;
};
