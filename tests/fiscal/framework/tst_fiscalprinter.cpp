// The fiscal printer base: its work step, cancelling, settings and the defaults drivers inherit.
#include "fiscal/framework/fiscalprinter.h"
#include "recordingprinter.h"
#include "core/job.h"
#include "io/command.h"
#include "logcapture.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {
// Makes a receipt owned by parent. The tests append it to receiptQueue themselves, so the queued
// flag is set here by hand; later checks see it cleared on success and on failure.
FPReceipt *receipt(int id, QObject *parent)
{
    auto *r = new FPReceipt(parent);
    r->id = id;
    r->setQueued(true);
    return r;
}
} // namespace

class TestFiscalPrinter : public QObject
{
    Q_OBJECT

private slots:
    // Pins the values a driver gets when its configuration sets nothing, so a changed default
    // shows up here first.
    void defaults()
    {
        RecordingPrinter fp;
        QCOMPARE(fp.receiptTimeout(), 60000);
        QCOMPARE(fp.confirmTimeout(), 20000);
        QCOMPARE(fp.lastReceiptId(), 1);
        QVERIFY(fp.verifyItems() && fp.printEmpty() && fp.canChangePrice());
        QCOMPARE(fp.textSize(), 30);
        QCOMPARE(fp.itemSize(), 26);
        QCOMPARE(fp.itemCount(), 20000);
        QCOMPARE(fp.displaySize(), 20);
        QCOMPARE(fp.pendingInfo, 0);
        QVERIFY(fp.qt_metacast("FiscalPrinter") && fp.qt_metacast("Fiscalizer"));
        // Configuration rows set the settings by name.
        QVERIFY(fp.setProperty("receiptTimeout", 5));
        // setProperty returns true only for a declared property, so reading the value back proves
        // the name is wired to the setting.
        QCOMPARE(fp.receiptTimeout(), 5);
    }

    // Pausing stops the whole step, even the status poll, and leaves the receipt queued. Clearing
    // it lets the next step go on with that same receipt.
    void pausedDoesNothingUntilCleared()
    {
        RecordingPrinter fp;
        fp.receiptQueue << receipt(1, &fp);
        fp.setPaused(true);
        fp.onTimer();
        QVERIFY(fp.calls.isEmpty());
        QCOMPARE(fp.receiptQueue.size(), 1);
        fp.setPaused(false);
        fp.onTimer();
        QCOMPARE(fp.calls, QStringList({ "loadReceipt 1", "rollCall" }));
    }

    // Either kind of pending work holds the receipt back: an entry in commands, or a Command in
    // the queue. Each is tried alone, which is why commands is cleared before the second step.
    void occupiedPrinterOnlyRollsCall()
    {
        RecordingPrinter fp;
        fp.receiptQueue << receipt(1, &fp);
        fp.commands << FiscalPrinterCommand();
        fp.onTimer();
        fp.commands.clear();
        auto *queued = new Command(&fp);
        fp.queue(queued);
        fp.onTimer();
        QCOMPARE(fp.calls, QStringList({ "rollCall", "rollCall" }));
        QCOMPARE(fp.receiptQueue.size(), 1);
    }

    // One step does one thing, in a fixed order: ask for items to verify, then program items, and
    // only then load the receipt. Receipt 7 therefore waits until both item lists are empty, while
    // rollCall closes each step.
    void itemChecksRunBeforeTheNextReceipt()
    {
        RecordingPrinter fp;
        fp.receiptQueue << receipt(7, &fp);
        fp.itemsToVerify.insert(12, nullptr);
        fp.itemsToVerify.insert(5, nullptr);
        fp.itemsToProgram.insert(30, nullptr);

        fp.onTimer();
        // Item 5 goes first although 12 was inserted before it: the lowest number leads.
        QCOMPARE(fp.calls, QStringList({ "getItem 5", "rollCall" }));
        QVERIFY(fp.itemLoadJob);
        QCOMPARE(fp.itemLoadJob->total(), 2);
        QCOMPARE(fp.itemLoadJob->completed(), 0);

        // While an answer is awaited only the progress moves; rollCall still runs.
        fp.calls.clear();
        fp.setWaitingResponse(true);
        // Removing the entry plays the printer's answer. One of two items is left, so progress
        // moves from 0 to 1 although no new request is sent.
        fp.itemsToVerify.remove(5);
        fp.onTimer();
        QCOMPARE(fp.calls, QStringList({ "rollCall" }));
        QCOMPARE(fp.itemLoadJob->completed(), 1);

        fp.calls.clear();
        fp.setWaitingResponse(false);
        fp.itemsToVerify.clear();
        fp.onTimer();
        QCOMPARE(fp.calls, QStringList({ "setItem 30", "rollCall" }));
        QVERIFY(fp.itemProgramJob);
        QVERIFY(!fp.currentReceipt);
        // Guarded pointers, because the step below drops the printer's own pointers to the jobs
        // but deletes them later. These turn null once the deferred deletion has been delivered,
        // which has to be forced here as no event loop is running.
        const QPointer<Job> loading = fp.itemLoadJob, programming = fp.itemProgramJob;

        fp.calls.clear();
        fp.itemsToProgram.clear();
        fp.onTimer();
        QCOMPARE(fp.calls, QStringList({ "loadReceipt 7", "rollCall" }));
        QVERIFY(!fp.itemLoadJob && !fp.itemProgramJob);
        // Both progress records are let go once the checks are done.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!loading && !programming);
    }

    // Follows one fiscal receipt from the queue to its fiscal number. The work step only hands it
    // over and arms the time-out; completion comes separately, and the test plays the driver by
    // calling completeReceipt itself.
    void receiptIsPrintedAndCompleted()
    {
        RecordingPrinter fp;
        fp.setObjectName("fp");
        fp.setLastReceiptId(41);
        FPReceipt *r = receipt(3, &fp);
        fp.receiptQueue << r;
        QSignalSpy working(&fp, &FiscalPrinter::working);
        QSignalSpy ready(&fp, &FiscalPrinter::ready);
        QSignalSpy timeout(&fp, &FiscalPrinter::timeoutStarted);
        QSignalSpy completed(r, &FPReceipt::completed);
        LogCapture log;
        log.setQuiet(true);

        fp.onTimer();
        QCOMPARE(fp.currentReceipt, r);
        QVERIFY(r->isPrinting());
        QVERIFY(fp.busy());
        QCOMPARE(working.count(), 1);
        QCOMPARE(timeout.count(), 1);
        QVERIFY(log.contains(QtDebugMsg, "1  racuna u buffer-u, zapocinjem stampu racuna:  3"));

        fp.completeReceipt(true);
        // The number is taken from lastReceiptId as set above, 41, not from the receipt's own id
        // 3.
        QCOMPARE(r->fiscalId(), 41);
        QVERIFY(!r->isPrinting() && !r->isQueued());
        QCOMPARE(completed.count(), 1);
        QVERIFY(!fp.currentReceipt);
        QVERIFY(log.contains(QtInfoMsg, "Odstampan racun  3 Fiskalni ID 41"));

        // Busy stays until an idle step finds the queue empty.
        QVERIFY(fp.busy());
        fp.onTimer();
        QVERIFY(!fp.busy());
        QCOMPARE(ready.count(), 1);
    }

    // A receipt with fiscal off never reaches loadReceipt; the base builds a text ticket of the
    // set width instead. The total is 2 x 1.50 less the discount of 0.50, so 2.50, and 5.00
    // received leaves 2.50 change. The second sale sets no item, and only its text is printed.
    void nonFiscalReceiptIsPrintedAsTicket()
    {
        RecordingPrinter fp;
        fp.setTextSize(24);
        FPReceipt *r = receipt(8, &fp);
        r->fiscal = false;
        r->returnId = 5;
        FPSale coffee;
        coffee.item = 3;
        coffee.quantity = 2;
        coffee.price = 1.5;
        coffee.discountPrice = 0.5;
        coffee.text = "Kafa";
        FPSale note;
        note.text = "Hvala";
        r->sales << coffee << note;
        FPPayment cash;
        cash.name = "Gotovina";
        cash.received = 5;
        r->payments << cash;
        r->customer.id = 2;
        fp.receiptQueue << r;
        LogCapture log;
        log.setQuiet(true);
        fp.onTimer();
        QCOMPARE(fp.calls, QStringList({ "test", "rollCall" }));
        // The text ticket is still a receipt in progress after the step, just as a fiscal one
        // would be.
        QCOMPARE(fp.currentReceipt, r);
        // The ticket leaves out what only the preview shows: the refund reference and the buyer.
        QCOMPARE(fp.ticketText, QString("Dokument: 8\r\n"
                                        "------------------------\r\n"
                                        "Kafa\r\n"
                                        "         2 x 1.50 = 3.00\r\n"
                                        "                   -0.50\r\n"
                                        "Hvala\r\n"
                                        "------------------------\r\n"
                                        "Ukupno:             2.50\r\n"
                                        "------------------------\r\n"
                                        "Gotovina:           5.00\r\n"
                                        "Kusur:              2.50\r\n"));
    }

    // The preview ends its lines with a bare line feed where the ticket uses carriage return and
    // line feed, and it adds the refund reference, the buyer and the seller. 0.125 x 12345.678 is
    // 1543.20975, shown as 1543.21; the quantity keeps its three decimals. With nothing received
    // the payment reads 0.00 and there is no change line.
    void preview()
    {
        RecordingPrinter fp;
        fp.setTextSize(20);
        FPReceipt r(nullptr);
        r.id = 4;
        r.returnId = 77;
        FPSale sale;
        sale.item = 1;
        sale.quantity = 0.125;
        sale.price = 12345.678;
        sale.text = "Gorivo";
        r.sales << sale;
        FPPayment card;
        card.name = "Kartica";
        r.payments << card;
        r.customer.id = 9;
        r.customer.name = "Firma";
        r.customer.address = "Njegoseva 1";
        r.customer.code = "02000001";
        r.user.id = 1;
        r.user.name = "Ana";
        // A line longer than the width is never cut.
        QCOMPARE(fp.receiptPreview(&r), QString("Dokument: 4 -77)\n"
                                                "--------------------\n"
                                                "Gorivo\n"
                                                "0.125 x 12345.68 = 1543.21\n"
                                                "--------------------\n"
                                                "Ukupno:      1543.21\n"
                                                "--------------------\n"
                                                "Kartica:        0.00\n"
                                                "--------------------\n"
                                                "Kupac: Firma\n"
                                                "Njegoseva 1\n"
                                                "PIB: 02000001\n"
                                                "--------------------\n"
                                                "Prodavac: Ana\n"));
    }

    // The driver completes the receipt while the step is still inside loadReceipt. The base has to
    // notice that currentReceipt is gone before it arms the time-out, or the timer would run with
    // no receipt to guard.
    void receiptCompletedDuringHandOverArmsNoTimeout()
    {
        RecordingPrinter fp;
        fp.receiptQueue << receipt(6, &fp);
        QSignalSpy timeout(&fp, &FiscalPrinter::timeoutStarted);
        LogCapture log;
        log.setQuiet(true);
        fp.completeOnLoad = true;
        fp.onTimer();
        QVERIFY(!fp.currentReceipt);
        QCOMPARE(timeout.count(), 0);
    }

    // Cancelling must work without a current receipt: it reports 0 commands and a missing
    // document, and still clears the wait for an answer, which would otherwise hold up later
    // steps.
    void cancelAllWithNothingPending()
    {
        RecordingPrinter fp;
        fp.setWaitingResponse(true);
        LogCapture log;
        log.setQuiet(true);
        fp.cancelAll();
        QVERIFY(log.contains(QtWarningMsg, "Stampa prekinuta obrisano  0 naredbi"));
        QVERIFY(log.contains(QtWarningMsg, "Racun BEZ DOKUMENTA nije odstampan"));
        QVERIFY(!fp.waitingResponse());
    }

    // Cancelling empties the commands, the queue and the item checks, but of the receipts it fails
    // only the one being printed. Receipts 2 and 3 stay queued for the next steps.
    void cancelAllFailsOnlyTheCurrentReceipt()
    {
        RecordingPrinter fp;
        fp.setLastError("Nema papira");
        FPReceipt *first = receipt(1, &fp);
        fp.receiptQueue << first << receipt(2, &fp) << receipt(3, &fp);
        // Receipt 1 has to become current before the commands and the item check are added, since
        // either would keep a step from loading it.
        fp.onTimer();
        fp.commands << FiscalPrinterCommand() << FiscalPrinterCommand();
        fp.queue(new Command(&fp));
        fp.itemsToVerify.insert(4, nullptr);
        QSignalSpy failed(first, &FPReceipt::failed);
        QSignalSpy itemFailed(&fp, &FiscalPrinter::itemFailed);
        LogCapture log;
        log.setQuiet(true);

        fp.cancelAll();
        // Both stores are counted together: two entries in commands and one queued Command make 3.
        QVERIFY(log.contains(QtWarningMsg, "Stampa prekinuta obrisano  3 naredbi"));
        QVERIFY(fp.commands.isEmpty());
        QCOMPARE(fp.queueSize(), 0);
        QVERIFY(fp.itemsToVerify.isEmpty());
        QCOMPARE(itemFailed.count(), 1);
        QCOMPARE(failed.count(), 1);
        // The receipt takes over the printer's last error as its reason for failing, and keeps
        // fiscal number 0.
        QCOMPARE(first->lastError(), QString("Nema papira"));
        QCOMPARE(first->fiscalId(), 0);
        QVERIFY(!first->isPrinting() && !first->isQueued());
        QCOMPARE(fp.receiptQueue.size(), 2);

        fp.calls.clear();
        fp.onTimer();
        QCOMPARE(fp.calls.first(), QString("loadReceipt 2"));
    }

    void prependLastCommand_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("three") << QStringList({ "A", "B", "C" }) << QStringList({ "C", "A", "B" });
        QTest::newRow("one") << QStringList({ "A" }) << QStringList({ "A" });
        QTest::newRow("none") << QStringList() << QStringList();
    }

    // The last command moves to the front and the others keep their order: A, B, C becomes C, A,
    // B. A list of one or none comes out unchanged.
    void prependLastCommand()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        RecordingPrinter fp;
        for (const QString &name : before) {
            FiscalPrinterCommand c;
            c.name = name;
            fp.commands << c;
        }
        fp.prependLastCommand();
        QStringList names;
        for (const FiscalPrinterCommand &c : fp.commands)
            names << c.name;
        QCOMPARE(names, after);
    }

    // Each piece of printer information has a bit in pendingInfo that is set while its value is
    // empty and cleared once one is known. The three empty values set below add 0x04, 0x08 and
    // 0x10, together 0x1c.
    void printerInformationBits()
    {
        RecordingPrinter fp;
        LogCapture log;
        log.setQuiet(true);
        fp.setVersion("");
        QCOMPARE(fp.pendingInfo, 0x02);
        fp.setVersion("1.0");
        QCOMPARE(fp.pendingInfo, 0);
        fp.setSerialNumber("");
        fp.setVatNumber("");
        fp.setFiscalModuleNumber("");
        QCOMPARE(fp.pendingInfo, 0x1c);

        // A driver without the reading commands clears each bit as it is asked for it.
        fp.pendingInfo = 0xff;
        const char *readers[] = { "getVersion", "getSerialNumber", "getVatNumber", "getFiscalModuleNumber",
                                "getTaxRates", "getPaymentTypes", "getDateTime" };
        for (const char *slot : readers) {
            // Emptied before each call, so the message found afterwards must come from this reader
            // and not from the one before.
            fp.setLastError("");
            QVERIFY(QMetaObject::invokeMethod(&fp, slot));
            QCOMPARE(fp.lastError(), QString("Komanda nije implementirana za ovaj model stampaca"));
        }
        // Seven readers clear seven bits of 0xff, which leaves only the lowest. A reader that left
        // its bit set would show up here.
        QCOMPARE(fp.pendingInfo, 0x01);
    }

    // A header of nothing but line breaks is refused and never sent. Blank lines between texts are
    // kept as they are.
    void header()
    {
        RecordingPrinter fp;
        LogCapture log;
        log.setQuiet(true);
        fp.setHeader("\n\n");
        QVERIFY(fp.header().isEmpty());
        QVERIFY(log.contains(QtCriticalMsg, "Header ne moze biti prazan"));
        QSignalSpy changed(&fp, &FiscalPrinter::headerChanged);
        fp.setHeader("Radnja\n\nPodgorica");
        QCOMPARE(fp.header(), QString("Radnja\n\nPodgorica"));
        QCOMPARE(fp.calls, QStringList({ "sendHeader Radnja\n\nPodgorica" }));
        // Setting the same header again neither sends it nor signals a change, so both counts stay
        // at one.
        fp.setHeader("Radnja\n\nPodgorica");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(fp.calls.size(), 1);
    }

    // RecordingPrinter has no sendFooter of its own, so the base's fallback answers. One call
    // signals two changes, and the footer ends up holding the error text instead of "Hvala".
    void footerWithoutDriverSupport()
    {
        RecordingPrinter fp;
        LogCapture log;
        log.setQuiet(true);
        QSignalSpy changed(&fp, &FiscalPrinter::footerChanged);
        fp.setFooter("Hvala");
        QCOMPARE(fp.footer(), QString("Komanda sendFooter nije implementirana"));
        QCOMPARE(changed.count(), 2);
        QVERIFY(log.contains(QtWarningMsg, "Komanda sendFooter nije implementirana"));
        // An empty footer changes nothing, so the earlier message stays.
        fp.setFooter("");
        QCOMPARE(fp.footer(), QString("Komanda sendFooter nije implementirana"));
    }

    // Covers what the base does for a driver that overrides only the required slots: a withdrawal
    // becomes a negative deposit, sumReport goes on to sumReportByDate, and the sale and payment
    // records are unpacked into plain arguments.
    void inheritedContractDefaults()
    {
        RecordingPrinter fp;
        LogCapture log;
        log.setQuiet(true);
        fp.withdraw(5.0);
        QCOMPARE(fp.deposits, QList<double>({ -5.0 }));
        fp.sumReport(QDateTime(), QDateTime());

        FPSale sale;
        sale.item = 4;
        sale.quantity = 1;
        // The limit lies at half a cent: 1 x 0.004 rounds to 0.00 and is left out with a warning,
        // while 0.005 below still counts as an amount and is registered.
        sale.price = 0.004;
        fp.registerFPSale(sale);
        QVERIFY(log.contains(QtWarningMsg, "Iznos stavke 0, stavka se ne fiskalizuje"));
        sale.price = 0.005;
        fp.registerFPSale(sale);
        FPPayment payment;
        payment.received = 20;
        payment.type = 2;
        fp.registerFPPayment(payment);

        // Called by name with arguments left out, as a configuration row may do. The overrides
        // declare no defaults, so the short forms come from the base, which fills in 0 and then
        // calls the driver.
        QVERIFY(QMetaObject::invokeMethod(&fp, "registerPayment"));
        QVERIFY(QMetaObject::invokeMethod(&fp, "registerPayment", Q_ARG(double, 3)));
        QVERIFY(QMetaObject::invokeMethod(&fp, "openReceipt"));
        QVERIFY(QMetaObject::invokeMethod(&fp, "displayFPSale", Q_ARG(FPSale, sale)));
        QCOMPARE(fp.calls, QStringList({ "sumReportByDate", "registerSale 4 1 0.005", "registerPayment 20 2",
                                         "registerPayment 0 0", "registerPayment 3 0", "openReceipt 0",
                                         "displayFPSale" }));

        // The ticket texts are gathered line by line, each ended with carriage return and line
        // feed, and the whole block is logged.
        fp.openTicket();
        fp.printTicketText("Prva");
        fp.printTicketText("Druga");
        fp.closeTicket();
        QVERIFY(log.contains(QtDebugMsg, "Pripremljen nefiskalni blok\r\nPrva\r\nDruga\r\n"));

        // Unlike the reading commands above, an unsupported logo only logs a warning and leaves
        // the last error empty.
        fp.setLastError("");
        fp.setLogo();
        QVERIFY(fp.lastError().isEmpty());
        QVERIFY(log.contains(QtWarningMsg, "Komanda nije podrzana za ovaj model fiskalnog stampaca"));
    }

    void texts()
    {
        RecordingPrinter fp;
        // Text from the printer ends at the first zero byte, so the 0x42 behind it is dropped.
        QCOMPARE(fp.translate(QByteArray::fromHex("410042")), QString("A"));
        // Text for the printer goes out as UTF-8 by default. The literal is split because the a of
        // "aj" is a hex digit and would be read as part of the escape.
        QCOMPARE(fp.translate(QString("Čaj")), QByteArray("\xc4\x8c" "aj"));
        QVERIFY(fp.validateFiscalRates());

    }

    void commandDebugText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("text");
        // The code is passed as a number and must be written in hexadecimal, between the name and
        // the data.
        QTest::newRow("report") << "Z Report" << 0x7c << QByteArray("Z") << R"("Z Report"" (0x7c) " Podaci: "Z")";
        QTest::newRow("control bytes") << "" << 0x45 << QByteArray("\x01\n") << R"(""" (0x45) " Podaci: "%01%0A")";
        // The percent sign is the one character here that gets escaped, to %25; left bare, it
        // could not be told from an escape.
        QTest::newRow("kept characters") << "s" << 0x4a << QByteArray(":;, #*-+/.?_~aZ9%")
                                         << R"("s"" (0x4a) " Podaci: ":;, #*-+/.?_~aZ9%25")";
    }
    // The drivers log what they send in this form; the stream stays without automatic spaces.
    void commandDebugText()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QByteArray, data);
        QFETCH(QString, text);
        FiscalPrinterCommand c;
        c.name = name;
        c.code = code;
        c.data = data;
        QString written;
        QDebug(&written) << c << "|" << "next";
        QCOMPARE(written, text + "|next");
    }

    // Commands are copied by value when they are put in a list or moved within it, so a change to
    // the copy's data, response or retry count must not reach the source.
    void commandDefaultsAndCopies()
    {
        const FiscalPrinterCommand fresh;
        QCOMPARE(fresh.timeout, quint16(1000));
        QCOMPARE(fresh.retry, quint16(5));
        QVERIFY(fresh.name.isEmpty() && fresh.data.isEmpty() && fresh.response.isEmpty());
        FiscalPrinterCommand source;
        source.data = "abc";
        source.response = "ok";
        FiscalPrinterCommand copy = source;
        copy.data.append('d');
        copy.response.clear();
        copy.retry = 1;
        QCOMPARE(source.data, QByteArray("abc"));
        QCOMPARE(source.response, QByteArray("ok"));
        QCOMPARE(source.retry, quint16(5));
    }

    void dailyClosing()
    {
        RecordingPrinter fp;
        fp.setObjectName("fp");
        LogCapture log;
        log.setQuiet(true);
        QSignalSpy closed(&fp, &FiscalPrinter::zReportCompleted);
        // The first amount has ten significant digits, more than the six a debug stream prints by
        // default, and 0.1 + 0.2 needs seventeen to read back as the same number.
        fp.fiscalClosure(21474836.47, 18);
        fp.fiscalClosure(0.1 + 0.2, 19);
        fp.fiscalClosure(1234.5, 17);
        // The shortest text that reads back as the same number.
        QVERIFY(log.contains(QtInfoMsg, "Z izvjestaj 18 ukupno 21474836.47"));
        QVERIFY(log.contains(QtInfoMsg, "Z izvjestaj 19 ukupno 0.30000000000000004"));
        QVERIFY(log.contains(QtInfoMsg, "Z izvjestaj 17 ukupno 1234.5"));
        // The spy holds one entry per closure. Dropping two leaves the third, whose arguments are
        // the amount first and then the report number.
        closed.removeFirst();
        closed.removeFirst();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().at(0).toDouble(), 1234.5);
        QCOMPARE(closed.first().at(1).toInt(), 17);
    }

    void threadName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("threadName");
        QTest::newRow("named") << "fp" << "fp_thread";
        QTest::newRow("unnamed") << "" << "_thread";
    }

    // Runs in a real printer thread: the work timer starts the receipt and its time-out fails it.
    void threadName()
    {
        QFETCH(QString, name);
        QFETCH(QString, threadName);
        LogCapture log;
        log.setQuiet(true);
        // Created on the heap and without a parent, because it moves to a thread of its own and an
        // object with a parent cannot be moved.
        auto *fp = new RecordingPrinter;
        fp->setObjectName(name);
        fp->setReceiptTimeout(100);
        fp->setLastError("Stampac ne odgovara");
        FPReceipt r(nullptr);
        r.id = 9;
        QSignalSpy failed(&r, &FPReceipt::failed);
        {
            // The queue is shared with the printer's thread once start() has run, so it is filled
            // under the printer's mutex.
            QMutexLocker lock(&fp->mutex);
            fp->receiptQueue << &r;
        }
        fp->start();
        // Fetched while fp still exists; the thread has to be stopped and deleted after the
        // printer is gone.
        QThread *thread = fp->thread();
        QVERIFY(thread != QThread::currentThread());
        QCOMPARE(thread->objectName(), threadName);
        // The driver never completes the receipt, so the time-out of 100 ms has to fail it. 5000
        // ms is only the limit for a slow machine.
        QVERIFY(failed.wait(5000));
        QCOMPARE(r.lastError(), QString("Stampac ne odgovara"));
        QCOMPARE(fp->workTimer->objectName(), QString("WorkTimerFP"));
        QCOMPARE(fp->receiptTimer->objectName(), QString("ReceiptTimerFP"));
        // The printer lives in the other thread, so it is deleted there rather than from here. The
        // order matters: ask for the deletion, end the thread's loop, wait, and only then delete
        // the thread object, since destroying a running QThread aborts the program. Receipt r is
        // on this stack, so the thread must have ended before the function returns.
        QMetaObject::invokeMethod(fp, "deleteLater");
        thread->quit();
        QVERIFY(thread->wait(5000));
        delete thread;
    }
};

// No widgets are needed, but the timers, the posted events and the deferred deletions do need an
// application object.
QTEST_GUILESS_MAIN(TestFiscalPrinter)
#include "tst_fiscalprinter.moc"
