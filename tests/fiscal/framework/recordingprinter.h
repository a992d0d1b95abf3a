/*
 * Stands in for a real driver: the slots the tests watch append their name, often with arguments,
 * to one list and reach no device. A test lets the base run a step and compares the list with what
 * it expects, so entries keep the order of the calls. Amounts passed to deposit go to a list of
 * their own, and the X and Z report slots also note their thread. Slots with an empty body leave
 * no trace, so a test cannot tell whether they ran.
 */
#pragma once

#include "fiscal/framework/fiscalprinter.h"

#include <QStringList>
#include <QThread>

#include <atomic>


/// A fiscal printer driver for tests that records which contract slots the base called.
class RecordingPrinter : public FiscalPrinter
{
    Q_OBJECT
public:
    using FiscalPrinter::FiscalPrinter;
    QStringList calls;
    // Signed amounts: a withdrawal reaches a driver as a deposit below zero.
    QList<double> deposits;
    /// The thread the last X or Z report ran in.
    std::atomic<QThread *> reportThread { nullptr };
    /// Finishes each receipt within loadReceipt, as a driver without a slow link may.
    bool completeOnLoad = false;

    void fiscalize(Document *) override {}
    void deposit(double amount) override { deposits << amount; }
    void openDrawer() override {}
    void rollCall() override { calls << "rollCall"; }
    void zReport() override { calls << "zReport"; reportThread = QThread::currentThread(); }
    void xReportInfo() override { calls << "xReportInfo"; reportThread = QThread::currentThread(); }
    void xReport() override { calls << "xReport"; reportThread = QThread::currentThread(); }
    void lastReceiptCopy() override {}
    void test() override { calls << "test"; }
    void setDateTime() override {}
    void sumReportByDate(QDateTime, QDateTime) override { calls << "sumReportByDate"; }
    void detailReportByDate(QDateTime, QDateTime) override {}
    void sumReportByNumber(uint, uint) override {}
    void detailReportByNumber(uint, uint) override {}
    void displayFPSale(FPSale, double) override { calls << "displayFPSale"; }
    void clearDisplay() override {}
    void loadReceipt(FPReceipt *receipt) override
    {
        calls << QString("loadReceipt %1").arg(receipt->id);
        // Runs inside the base's own work step, so the receipt is already finished when
        // loadReceipt returns to it.
        if (completeOnLoad)
            completeReceipt(true);
    }
    void getItem(uint id) override { calls << QString("getItem %1").arg(id); }
    void setItem(FPItem fpitem) override { calls << QString("setItem %1").arg(fpitem.id); }
    void openReceipt(int rid) override { calls << QString("openReceipt %1").arg(rid); }
    void registerSale(int item, double quantity, double price, double, double) override
    {
        // The last two arguments are not recorded, so a wrong value there goes unnoticed.
        calls << QString("registerSale %1 %2 %3").arg(item).arg(quantity).arg(price);
    }
    void registerPayment(double received, int type) override
    {
        calls << QString("registerPayment %1 %2").arg(received).arg(type);
    }
    void cancelReceipt() override {}
    void closeReceipt() override {}
    void sendHeader(QString text) override { calls << "sendHeader " + text; }
};
