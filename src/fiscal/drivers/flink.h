#pragma once

#include "fiscal/framework/fiscalprinter.h"

#include <QElapsedTimer>

/// A fiscal printer driven through the outside FLink program: every command becomes one
/// ".inp" file in the exchange folder, the program answers with a ".in$" file beside it,
/// whose lines are decoded and which then moves to the folder's "Printed" subfolder. One
/// command is in flight at a time: the head of the base's command list, retired by its
/// answer. A file the program takes without answering, or never takes, is given up.
///
/// The work step of the base runs `rollCall` on the printer thread; all driver state lives
/// there. Created by class name from the configuration.
class FLink : public FiscalPrinter
{
    Q_OBJECT
    Q_PROPERTY(QString exchangeDir READ exchangeDir WRITE setExchangeDir NOTIFY exchangeDirChanged)
    Q_PROPERTY(QString fpid READ fpid WRITE setFpid NOTIFY fpidChanged)
    Q_PROPERTY(int answerTimeout READ answerTimeout WRITE setAnswerTimeout NOTIFY answerTimeoutChanged)

public:
    /// Polls without either file after which a taken command counts as lost.
    static constexpr int kLostPolls = 11;

    Q_INVOKABLE explicit FLink(QObject *parent = nullptr);

    QString exchangeDir() const { return m_exchangeDir; }
    QString fpid() const { return m_fpid; }
    int answerTimeout() const { return m_answerTimeout; }
    /// Base name of the command file whose answer is awaited; empty when idle.
    QString pendingName() const { return m_pendingName; }

    /// A text fit for one field of a command file: ";" becomes "," and control bytes go.
    static QString field(const QString &text);

signals:
    void exchangeDirChanged(QString exchangeDir);
    void fpidChanged(QString fpid);
    void answerTimeoutChanged(int answerTimeout);

public slots:
    void setExchangeDir(QString exchangeDir);
    void setFpid(QString fpid);
    void setAnswerTimeout(int answerTimeout);

    void decodeLine(QByteArray line);
    QByteArray translateToPrinter(QByteArray data);
    QByteArray translateFromPrinter(QByteArray data);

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
    void registerFPSale(FPSale sale) override;
    void registerSale(int item, double quantity, double price, double discountPrice = 0,
                      double discountPercent = 0) override;
    void registerPayment(double received = 0, int type = 0) override;
    void cancelReceipt() override;
    void closeReceipt() override;

protected:
    void cancelLeftReceipt() override;

private:
    void queue(const QString &name, char code, const QByteArray &data = QByteArray());
    QString path(const QString &name) const;
    void send();
    void readAnswer(const QString &answerPath);
    void waitForAnswer();
    /// Gives the pending command up: its untaken file is deleted so the program never prints it.
    bool dropUntakenFile();
    void finishPending();
    void giveUp(const QString &error);
    /// True when the answer being decoded belongs to the receipt now printing.
    bool answerOfCurrentReceipt() const;

    QString m_exchangeDir = QStringLiteral(".");
    QString m_fpid = QStringLiteral("1");
    int m_answerTimeout = 60000;

    QString m_pendingName;
    FiscalPrinterCommand m_pendingCommand;
    /// Receipts handed over by `loadReceipt`, counted, and the one each pending command served.
    FPReceipt *m_loadedReceipt = nullptr;
    quint64 m_receiptSerial = 0;
    quint64 m_pendingSerial = 0;
    int m_fileCounter = 0;
    int m_pollCounter = 0;
    QElapsedTimer m_sentAt;
};
