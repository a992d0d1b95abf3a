#pragma once

#include "fiscal/framework/fiscalizer.h"
#include "fiscal/framework/fiscalprintercommand.h"
#include "fiscal/framework/fiscaltaxmodel.h"
#include "fiscal/framework/fpjournalreceipt.h"
#include "fiscal/framework/fpreceipt.h"
#include "io/commandprocessor.h"

#include <atomic>
#include <QDateTime>
#include <QMap>
#include <QPair>
#include <QRecursiveMutex>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <functional>

class Item;
class Job;
class QTimer;

/// The base of every fiscal printer driver. Created in the GUI thread by the configuration;
/// `start()` moves it into a thread of its own, where a 50 ms work step hands receipts and item
/// checks to the driver and calls its `rollCall`. The state both threads touch (command lists,
/// receipt queue, current receipt, item maps, `pendingInfo`, status maps) is guarded by `mutex`.
/// `printReceipt`, `fiscalize`, the item check requests and the report questions run in the
/// GUI thread; drivers answer in the printer thread.
class FiscalPrinter : public Fiscalizer, public CommandProcessor
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(QString header READ header WRITE setHeader NOTIFY headerChanged)
    Q_PROPERTY(QString footer READ footer WRITE setFooter NOTIFY footerChanged)
    Q_PROPERTY(int receiptTimeout READ receiptTimeout WRITE setReceiptTimeout NOTIFY receiptTimeoutChanged)
    Q_PROPERTY(bool confirm READ confirm WRITE setConfirm NOTIFY confirmChanged)
    Q_PROPERTY(int confirmTimeout READ confirmTimeout WRITE setConfirmTimeout NOTIFY confirmTimeoutChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(bool verifyItems READ verifyItems WRITE setVerifyItems NOTIFY verifyItemsChanged)
    Q_PROPERTY(bool printEmpty READ printEmpty WRITE setPrintEmpty NOTIFY printEmptyChanged)
    Q_PROPERTY(int printBarCode READ printBarCode WRITE setPrintBarCode NOTIFY printBarCodeChanged)
    Q_PROPERTY(int textSize READ textSize WRITE setTextSize NOTIFY textSizeChanged)
    Q_PROPERTY(int itemSize READ itemSize WRITE setItemSize NOTIFY itemSizeChanged)
    Q_PROPERTY(int itemCount READ itemCount WRITE setItemCount NOTIFY itemCountChanged)
    Q_PROPERTY(int displaySize READ displaySize WRITE setDisplaySize NOTIFY displaySizeChanged)
    Q_PROPERTY(bool waitingResponse READ waitingResponse WRITE setWaitingResponse NOTIFY waitingResponseChanged)
    Q_PROPERTY(QString serialNumber READ serialNumber WRITE setSerialNumber NOTIFY serialNumberChanged)
    Q_PROPERTY(QString vatNumber READ vatNumber WRITE setVatNumber NOTIFY vatNumberChanged)
    Q_PROPERTY(QString fiscalModuleNumber READ fiscalModuleNumber WRITE setFiscalModuleNumber NOTIFY fiscalModuleNumberChanged)
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY versionChanged)
    Q_PROPERTY(int lastReceiptId READ lastReceiptId WRITE setLastReceiptId NOTIFY lastReceiptIdChanged)
    Q_PROPERTY(bool canChangePrice READ canChangePrice WRITE setCanChangePrice NOTIFY canChangePriceChanged)
    Q_PROPERTY(int discountFormat READ discountFormat WRITE setDiscountFormat NOTIFY discountFormatChanged)
    Q_PROPERTY(bool isConnected READ isConnected WRITE setIsConnected NOTIFY isConnectedChanged)

public:
    explicit FiscalPrinter(QObject *parent = nullptr);
    ~FiscalPrinter() override;

    bool busy() const { return m_busy; }
    QString header() const { return m_header; }
    QString footer() const { return m_footer; }
    int receiptTimeout() const { return m_receiptTimeout; }
    bool confirm() const { return m_confirm; }
    int confirmTimeout() const { return m_confirmTimeout; }
    bool paused() const { return m_paused; }
    bool verifyItems() const { return m_verifyItems; }
    bool printEmpty() const { return m_printEmpty; }
    int printBarCode() const { return m_printBarCode; }
    int textSize() const { return m_textSize; }
    int itemSize() const { return m_itemSize; }
    int itemCount() const { return m_itemCount; }
    int displaySize() const { return m_displaySize; }
    bool waitingResponse() const { return m_waitingResponse; }
    QString serialNumber() const { return m_serialNumber; }
    QString vatNumber() const { return m_vatNumber; }
    QString fiscalModuleNumber() const { return m_fiscalModuleNumber; }
    QString version() const { return m_version; }
    int lastReceiptId() const { return m_lastReceiptId; }
    bool canChangePrice() const { return m_canChangePrice; }
    int discountFormat() const { return m_discountFormat; }
    bool isConnected() const { return m_isConnected; }

    /// Guards the state shared by the GUI thread and the printer thread.
    mutable QRecursiveMutex mutex;

    QMap<int, QString> statusNames;
    QMap<int, QVariant> statusValues;
    QMap<int, QString> errorTexts;
    QTimer *receiptTimer = nullptr;
    QTimer *workTimer = nullptr;
    FiscalPrinterCommand command;
    FiscalPrinterCommand sentCommand;
    QList<FiscalPrinterCommand> commands;
    QList<FPReceipt *> receiptQueue;
    FPReceipt *currentReceipt = nullptr;
    /// Printer information still to be read; while any bit is set the printer is not initialised.
    int pendingInfo = 0;
    QString ticketText;
    QMap<int, Item *> itemsToVerify;
    QMap<int, Item *> itemsToProgram;
    QMap<int, FPItem> verifiedItems;
    QMap<int, FPItem> failedItems;
    /// The printer's view of each item waiting for a check, by fiscal number, built from the
    /// catalogue record in the thread that asked for the check: the printer thread works
    /// from it and never reads catalogue records, which the GUI thread may be changing.
    QMap<int, FPItem> requestedItems;
    int itemErrors = 0;
    Job *itemLoadJob = nullptr;
    Job *itemProgramJob = nullptr;
    /// The tax groups read from this printer; filled by the driver. No parent.
    FiscalTaxModel taxModel;

signals:
    void busyChanged(bool busy);
    void timeoutStarted();
    void itemVerified(Item *item);
    void itemFailed(Item *item);
    void fastRollCall();
    void statusChanged();
    void working();
    void ready();
    void receivedKlen(QString text);
    void zReportCompleted(double total, int number);
    void xReportCompleted(double total);
    /// A command went unanswered after the printer had answered (or since the start); from
    /// the printer's thread.
    void lineSilent();
    /// The printer answered again after `lineSilent`; from the printer's thread.
    void lineAnswered();
    /// Emitted only when another object triggers it by name.
    void error();
    void headerChanged(QString header);
    void footerChanged(QString footer);
    void receiptTimeoutChanged(int receiptTimeout);
    void confirmChanged(bool confirm);
    void confirmTimeoutChanged(int confirmTimeout);
    void pausedChanged(bool paused);
    void verifyItemsChanged(bool verifyItems);
    void printEmptyChanged(bool printEmpty);
    void printBarCodeChanged(int printBarCode);
    void textSizeChanged(int textSize);
    void itemSizeChanged(int itemSize);
    void itemCountChanged(int itemCount);
    void displaySizeChanged(int displaySize);
    void waitingResponseChanged(bool waitingResponse);
    void serialNumberChanged(QString serialNumber);
    void vatNumberChanged(QString vatNumber);
    void fiscalModuleNumberChanged(QString fiscalModuleNumber);
    void versionChanged(QString version);
    void lastReceiptIdChanged(int lastReceiptId);
    void canChangePriceChanged(bool canChangePrice);
    void discountFormatChanged(int discountFormat);
    void isConnectedChanged(bool isConnected);

public slots:
    /// Ends the wait `fiscalize` is in, as if its time had run out: a receipt the printer never
    /// answered fails as unprinted. GUI thread.
    void stopWaiting();
    /// The operator's cancel of what the printer does: a fiscal receipt it is printing is
    /// cancelled on the printer (the driver's `cancelReceipt`), other work is dropped
    /// (`cancelAll`). Any thread; runs in the printer's.
    void cancelPrinting();
    /// Fiscalises a saved document by its type: a cash deposit, a withdrawal or a receipt;
    /// waits in a local event loop for the printer, then stores the fiscal id on the document.
    void fiscalize(Document *document) override;
    void withdraw(double amount) override;
    void sumReport(QDateTime from, QDateTime to) override;

    // The driver contract, in slot order.
    virtual void rollCall() = 0;
    virtual void zReport() = 0;
    virtual void xReportInfo() = 0;
    virtual void xReport() = 0;
    virtual void lastReceiptCopy() = 0;
    virtual void test() = 0;
    virtual void setDateTime() = 0;
    virtual void sumReportByDate(QDateTime from, QDateTime to) = 0;
    virtual void detailReportByDate(QDateTime from, QDateTime to) = 0;
    virtual void sumReportByNumber(uint from, uint to) = 0;
    virtual void detailReportByNumber(uint from, uint to) = 0;
    virtual void displayFPSale(FPSale sale, double total = 0) = 0;
    virtual void clearDisplay() = 0;
    virtual void loadReceipt(FPReceipt *receipt) = 0;
    /// Forgets which items the printer held; drivers erase the device memory after calling it.
    virtual void deleteAllItems();
    virtual void getItem(uint id) = 0;
    virtual void setItem(FPItem fpitem) = 0;
    virtual void openReceipt(int rid = 0) = 0;
    virtual void registerFPSale(FPSale fps);
    virtual void registerSale(int item, double quantity, double price, double discountPrice = 0,
                              double discountPercent = 0) = 0;
    virtual void registerFPPayment(FPPayment fpp);
    virtual void registerPayment(double received = 0, int type = 0) = 0;
    virtual void cancelReceipt() = 0;
    virtual void closeReceipt() = 0;
    virtual void openTicket();
    virtual void printTicketText(QString tekst);
    virtual void closeTicket();
    virtual void writeKlenCommand(QString command);
    virtual void printKlen(QDateTime from, QDateTime to);
    virtual void readKlen(QDateTime from, QDateTime to);
    virtual void getFiscalModuleNumber();
    virtual void getSerialNumber();
    virtual void getVersion();
    virtual void getVatNumber();
    virtual void getTaxRates();
    virtual void getPaymentTypes();
    virtual void getDateTime();
    virtual void setTaxRate(int id, double value);
    virtual void setTaxRates();
    virtual void setLogo();
    /// The printer's view of a catalogue item, as item verification programs it: its fiscal
    /// number, price, tax group and fiscal name cut to `itemSize`. Called in the GUI thread.
    virtual FPItem fpItem(Item *item);
    virtual void sendHeader(QString text);
    virtual void sendFooter(QString text);
    virtual void getHeader();
    virtual void getFooter();

    /// The receipt laid out as text, each line ending in "\n", for the log.
    QString receiptPreview(FPReceipt *r);
    /// Prints a non-fiscal receipt as a ticket through the ticket slots.
    void loadReceiptEstimate(FPReceipt *receipt);

    /// Fills `fpReceipt` from the document: its lines, payments, operator and the fiscal
    /// number of the document it returns; asks for a check of every item on it.
    void documentToReceipt(Document *fpDocument, FPReceipt *fpReceipt, bool fiscal);
    /// Checks the receipt and queues it for the printer thread, or fails it at once; the
    /// outcome comes as the receipt's completed() or failed().
    void printReceipt(FPReceipt *receipt);
    /// Asks the operator, then runs the Z report. GUI thread only.
    void zReportUser();
    /// Asks the operator, then prints or only reads the X report. GUI thread only.
    void xReportUser();
    /// Gives the closed, unnumbered documents `documentIds` the numbers of receipts the
    /// printer printed for them while the program was stopped before it could store them;
    /// returns the ids numbered so. GUI thread only; waits for the journal.
    /// `journalRead`, when given, tells whether the journal was read and the documents were
    /// looked for in it (false, for one, when none of them can own a receipt of it).
    QList<int> recoverReceipts(const QList<int> &documentIds, bool *journalRead = nullptr);
    /// Whether the document is among those a journal match now running may number. Any
    /// thread.
    static bool inJournalMatch(int documentId);
    /// Reads the journal between the two moments, line by line, and waits until it is read:
    /// false when the printer did not finish within `boundMs`. GUI thread only. With
    /// `lastReceipt`, the read ends once that receipt has been read.
    bool readJournal(const QDateTime &from, const QDateTime &to, QStringList *lines, int boundMs, int lastReceipt = 0);
    /// The span of the journal to ask a printer for, in its wall time (local time): where the
    /// clocks changed between `from` and `to`, the wall times of the two ends no longer run
    /// in order (an autumn hour repeats, a spring hour is skipped), so the span then runs
    /// from an hour before `from` to an hour after `to`, which holds the whole span whichever
    /// way the printer's clock followed the change.
    static QPair<QDateTime, QDateTime> journalWallSpan(const QDateTime &from, const QDateTime &to);
    /// The fiscal receipts in the journal lines, in the order printed; none when the
    /// driver cannot read receipts from its journal.
    virtual QList<FPJournalReceipt> journalReceipts(const QStringList &lines) const;
    /// Whether `journalReceipts` can find receipts in this printer's journal.
    virtual bool journalHoldsReceipts() const;
    /// Where the printer is reached, for the cashier: the device of the port the
    /// configuration sends its bytes to; empty when none is found. GUI thread only.
    virtual QString lineName() const;
    /// Whether `readCashInOut` can ask this printer for the cash it booked in and out since
    /// its last Z report, by which a deposit or withdrawal sent again is judged. Printers
    /// that cannot tell leave it to the cashier and the printer's own report.
    virtual bool readsCashInOut() const { return false; }
    /// Asks the printer for the cash booked in (`in`) and out (`out`) since its last Z
    /// report, in whole units, and waits for the answer; false when the driver cannot ask
    /// or the printer gave no readable answer (then `lastError` says so).
    virtual bool readCashInOut(double *in, double *out)
    {
        Q_UNUSED(in)
        Q_UNUSED(out)
        return false;
    }
    /// Requests a check of one catalogue item against the printer's item memory.
    void verifyItem(Item *item);
    void verifyItemId(int id);
    /// Requests a check of every catalogue item with a price.
    void verifyAllItems();
    /// The driver's answer to getItem: the item as the printer holds it.
    void itemReceived(FPItem fpitem);
    /// The driver's answer to setItem.
    void itemProgrammed(int fpid, bool success);

    /// Opens this printer's control panel, bound to it. GUI thread only.
    void createForm();
    void start();
    void selfInit();
    void onTimer();
    void startTimeout();
    void cancelAll();
    void prependLastCommand();
    void completeReceipt(bool success);
    void fiscalClosure(double total, int number);
    /// Reports the outcome of one item check.
    void notifyItemVerified(Item *item, bool success);
    void verifyItemsFromFile();
    void defineStatus(int id, QString name, QVariant value);
    void clearStatusValues();
    QByteArray translate(QString text);
    QString translate(QByteArray data);
    bool validateFiscalRates();

    void setBusy(bool busy);
    void setHeader(QString header);
    void setFooter(QString footer);
    void setReceiptTimeout(int receiptTimeout);
    void setConfirm(bool confirm);
    void setConfirmTimeout(int confirmTimeout);
    void setPaused(bool paused);
    void setVerifyItems(bool verifyItems);
    void setPrintEmpty(bool printEmpty);
    void setPrintBarCode(int printBarCode);
    void setTextSize(int textSize);
    void setItemSize(int itemSize);
    void setItemCount(int itemCount);
    void setDisplaySize(int displaySize);
    void setWaitingResponse(bool waitingResponse);
    void setSerialNumber(const QString &serialNumber);
    void setVatNumber(const QString &vatNumber);
    void setFiscalModuleNumber(const QString &fiscalModuleNumber);
    void setVersion(const QString &version);
    void setLastReceiptId(int lastReceiptId);
    void setCanChangePrice(bool canChangePrice);
    void setDiscountFormat(int discountFormat);
    void setIsConnected(bool isConnected);

public:
    /// The shortest text that reads back as the same number.
    static QString shortest(double value);
    /// Why the receipt's amounts cannot be sent, empty when they can: an amount that is no
    /// number or lies beyond what a printer takes in signed 32-bit cents.
    static QString amountError(const FPReceipt *receipt);

protected:
    void notImplemented();
    /// Called by the driver, in the printer's thread, for every valid answer of the printer
    /// to one of its commands (what counts is the driver's to say; never a refusal of the
    /// frame, a busy or a keep-alive byte): the receipt being printed counts as answered,
    /// so a wait given up on it counts it as printed with its number unknown.
    void receiptAnswered();
    /// Called by the driver, in the printer's thread, when a command's answer did not come in
    /// its time: the first of a row tells the cashier the printer is silent.
    void commandUnanswered();
    /// Called by the driver, in the printer's thread, for an answer of the printer that says
    /// the command in flight was not carried out (before it gives up on the receipt): the
    /// receipt went no further than that command, and `reason`, the printer's, is the
    /// cashier's.
    void receiptRefused(const QString &reason);
    /// Called by the driver, in the printer's thread, each time it puts a command on the line
    /// (a resend too): once the receipt's closing command (`FiscalPrinterCommand::closes`)
    /// has gone out, a receipt that fails may have been printed, and once it went out again
    /// a refusal may answer a close the printer carried out the first time.
    void commandSent(const FiscalPrinterCommand &sent);
    /// Called before a fiscal receipt is handed over when the one before it failed after the
    /// printer had answered it: the printer may still hold that one open, and would refuse
    /// the new one's opening. A driver whose start of a receipt does not find and cancel an
    /// open receipt itself (as the Datecs, Tremol and QUORION status checks do) cancels it
    /// here, so that a refusal of this cancel does not fail the new receipt; one that has no
    /// cancel refuses the new receipt while the printer holds one open. Printer thread,
    /// under the mutex.
    virtual void cancelLeftReceipt();
    /// For a driver whose commands are not `FiscalPrinterCommand`s (the core command queue):
    /// the receipt's closing command is queued, and, later, it has gone out.
    void receiptCloseQueued();
    void receiptCloseSent();
    /// For a driver whose printer is not driven with a refund receipt: a refund is refused
    /// rather than printed as a sale. The receipt fails with a message for the cashier and
    /// nothing is sent. True when `receipt` is a refund and was refused.
    bool refuseRefund(FPReceipt *receipt);
    /// Hands `then` the rate of each fiscal group as the catalogue's tax table maps them.
    /// The table lives on the GUI thread and is read there; `then` runs in the printer's
    /// thread, at once when both are the same, otherwise queued (never blocking either).
    void withFiscalRates(const std::function<void(const QMap<int, double> &)> &then);

private:
    void setPendingBit(int bit, bool set);
    /// Empties both command queues, the command in flight with them.
    void dropCommands();
    /// The receipt time-out: what the receipt failed of is said, then all work is dropped.
    void receiptTimedOut();
    /// Ends a fiscal receipt the operator cancelled once its cancel is done: nothing left
    /// to send or awaited. Under the mutex, in the printer's thread.
    void finishCancel();
    /// The fiscal id a failed receipt leaves its document with, decided from what the
    /// printer said of it, and the reason given (the printer's last error).
    int failedReceiptVerdict(FPReceipt *receipt, Document *document, bool loaded);
    /// For a receipt whose close went out and was not answered as carried out: the number
    /// the journal shows it printed with, 0 when the journal was read and does not hold it,
    /// kFiscalNumberUnknown when it could not be read or the printer keeps none.
    int journalVerdict(Document *document);
    void itemPhase(Job *&job, const QString &name, int entries);
    void receiptPhase();
    void fiscalizeReceipt(Document *document);
    /// What became of a receipt whose wait ran out; `Ended`: the printer is letting go of it
    /// before its close went out.
    enum class Abandoned { Withdrawn, Finished, LeftToPrinter, Unanswered, Ended };
    Abandoned abandon(FPReceipt *receipt, int documentId);
    void awaitLateAnswer(FPReceipt *receipt, int documentId);
    /// The failure of a receipt the printer never answered, naming its port.
    QString silentPrinterError() const;
    /// The printer's serial number, read first where the journal match needs it.
    QString deviceIdentity();
    /// Writes the printer's serial into the document's fiscal row, before it is printed.
    void markDevice(Document *document);
    /// For a document whose receipt went to a silent printer: the journal match first.
    /// False when the receipt must not print now (found in the journal, or the journal
    /// could not be read).
    bool matchJournalFirst(Document *document);
    /// Documents whose receipt went to the printer and was never answered, in this run.
    QSet<int> m_journalFirst;
    /// The last fiscal receipt failed after the printer had answered it; printer thread.
    bool m_receiptLeftOpen = false;
    /// Set by `stopWaiting`, read by the wait; both in the GUI thread.
    bool m_stopWaiting = false;
    /// Whether the last command went unanswered; written by the printer's thread, read by
    /// the GUI thread when a wait runs out.
    std::atomic<bool> m_lineSilent{false};
    /// How long fiscalize waits for the printer, in milliseconds.
    int fiscalizeWaitMs() const;
    bool isIdle();
    /// Runs a local event loop until `done`, at most `boundMs` (`fiscalizeWaitMs()` when -1).
    /// `done` is checked every 10 ms, and at once whenever the check that `wakeOn` is given
    /// runs: it connects the signals that end the wait to that check, with the context
    /// object it is given (gone, and the connections with it, when the wait ends).
    using WakeOn = std::function<void(QObject *context, const std::function<void()> &check)>;
    bool waitUntil(const std::function<bool()> &done, int boundMs = -1, const WakeOn &wakeOn = nullptr);
    enum class Answer { Print, Skip, Refuse };
    Answer askToPrint(const FPReceipt *receipt);
    void programItem(int fiscalId, Item *item, const FPItem &view);
    QStringList receiptLines(const FPReceipt *receipt, bool preview) const;

    bool m_busy = false;
    QString m_header;
    QString m_footer;
    int m_receiptTimeout = 60000;
    bool m_confirm = false;
    int m_confirmTimeout = 20000;
    bool m_paused = false;
    bool m_verifyItems = true;
    bool m_printEmpty = true;
    int m_printBarCode = 0;
    int m_textSize = 30;
    int m_itemSize = 26;
    int m_itemCount = 20000;
    int m_displaySize = 20;
    bool m_waitingResponse = false;
    QString m_serialNumber;
    QString m_vatNumber;
    QString m_fiscalModuleNumber;
    QString m_version;
    int m_lastReceiptId = 1;
    bool m_canChangePrice = true;
    int m_discountFormat = 0;
    bool m_isConnected = false;
};

QDebug operator<<(QDebug debug, const FiscalPrinterCommand &command);
