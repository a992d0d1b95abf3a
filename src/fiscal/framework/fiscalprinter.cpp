#include "fiscal/framework/fiscalprinter.h"

#include "core/job.h"
#include "fiscal/framework/fiscalprinterform.h"
#include "fiscal/framework/fiscalwaitbar.h"
#include "io/command.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/tax.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/fiscalclosuremodel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

FiscalPrinter::FiscalPrinter(QObject *parent)
    : Fiscalizer(parent)
{
}

FiscalPrinter::~FiscalPrinter() = default;

void FiscalPrinter::notImplemented()
{
    setLastError(QCoreApplication::translate("FiscalPrinter", "Komanda nije implementirana za ovaj model stampaca"));
}

void FiscalPrinter::setPendingBit(int bit, bool set)
{
    QMutexLocker lock(&mutex);
    if (set)
        pendingInfo |= bit;
    else
        pendingInfo &= ~bit;
}

// Contract defaults.

void FiscalPrinter::withdraw(double amount)
{
    deposit(-amount);
}

void FiscalPrinter::sumReport(QDateTime from, QDateTime to)
{
    sumReportByDate(from, to);
}

void FiscalPrinter::registerFPSale(FPSale fps)
{
    if (qFuzzyCompare(fps.total() + 1, 1.0)) {
        qWarning() << "Iznos stavke 0, stavka se ne fiskalizuje " << fps.text;
        return;
    }
    registerSale(fps.item, fps.quantity, fps.price, fps.discountPrice, fps.discountPercent);
}

void FiscalPrinter::registerFPPayment(FPPayment fpp)
{
    registerPayment(fpp.received, fpp.type);
}

void FiscalPrinter::openTicket()
{
    ticketText.clear();
}

void FiscalPrinter::printTicketText(QString tekst)
{
    ticketText += tekst + "\r\n";
}

void FiscalPrinter::closeTicket()
{
    qDebug().noquote() << objectName() << "Pripremljen nefiskalni blok\r\n" + ticketText;
}

void FiscalPrinter::writeKlenCommand(QString) { notImplemented(); }
void FiscalPrinter::printKlen(QDateTime, QDateTime) { notImplemented(); }
void FiscalPrinter::readKlen(QDateTime, QDateTime) { notImplemented(); }
void FiscalPrinter::getFiscalModuleNumber() { setPendingBit(0x10, false); notImplemented(); }
void FiscalPrinter::getSerialNumber() { setPendingBit(0x04, false); notImplemented(); }
void FiscalPrinter::getVersion() { setPendingBit(0x02, false); notImplemented(); }
void FiscalPrinter::getVatNumber() { setPendingBit(0x08, false); notImplemented(); }
void FiscalPrinter::getTaxRates() { setPendingBit(0x20, false); notImplemented(); }
void FiscalPrinter::getPaymentTypes() { setPendingBit(0x40, false); notImplemented(); }
void FiscalPrinter::getDateTime() { setPendingBit(0x80, false); notImplemented(); }
void FiscalPrinter::setTaxRate(int, double) { notImplemented(); }
void FiscalPrinter::setTaxRates() { notImplemented(); }
void FiscalPrinter::getHeader() { notImplemented(); }
void FiscalPrinter::getFooter() { notImplemented(); }

void FiscalPrinter::setLogo()
{
    qWarning() << objectName() << "Komanda nije podrzana za ovaj model fiskalnog stampaca";
}

void FiscalPrinter::sendHeader(QString)
{
    qWarning() << objectName() << "Komanda sendHeader nije implementirana, zaglavlje nije poslato stampacu";
}

void FiscalPrinter::sendFooter(QString)
{
    m_footer = "Komanda sendFooter nije implementirana";
    qWarning() << objectName() << m_footer;
    emit footerChanged(m_footer);
}

void FiscalPrinter::cancelLeftReceipt()
{
}

void FiscalPrinter::deleteAllItems()
{
    QMutexLocker lock(&mutex);
    verifiedItems.clear();
    failedItems.clear();
}

FPItem FiscalPrinter::fpItem(Item *item)
{
    FPItem view;
    if (!item)
        return view;
    view.id = quint32(item->fiscalId());
    view.price = item->price();
    const Tax *tax = item->tax();
    view.tax = tax ? tax->fiscalId() : item->taxId();
    view.name = item->fiscalName().left(itemSize());
    return view;
}

void FiscalPrinter::withFiscalRates(const std::function<void(const QMap<int, double> &)> &then)
{
    QCoreApplication *app = QCoreApplication::instance();
    QPointer<FiscalPrinter> printer(this);
    const auto read = [printer, then] {
        if (!printer)
            return;
        const QMap<int, double> rates = TaxModel::instance()->fiscalMap;
        if (QThread::currentThread() == printer->thread())
            then(rates);
        else
            QMetaObject::invokeMethod(printer, [then, rates] { then(rates); }, Qt::QueuedConnection);
    };
    if (!app || QThread::currentThread() == app->thread())
        read();
    else
        QMetaObject::invokeMethod(app, read, Qt::QueuedConnection);
}

// Thread and work step.

void FiscalPrinter::createForm()
{
    qDebug() << objectName() << "Kreiram formu za fiskalni";
    auto *form = new FiscalPrinterForm();
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->connectPrinter(this);
    form->show();
}

void FiscalPrinter::start()
{
    // The bar lives in the GUI thread, where the cashier waits; a program without windows
    // has none.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        new FiscalWaitBar(this);
    auto *thread = new QThread();
    thread->setObjectName(objectName() + "_thread");
    is("QThread", thread);
    connect(thread, &QThread::started, this, &FiscalPrinter::selfInit);
    moveToThread(thread);
    // Automatic connections: the reports reach the fiscal days in the GUI thread.
    FiscalClosureModel *days = FiscalClosureModel::instance();
    connect(this, &FiscalPrinter::xReportCompleted, days, &FiscalClosureModel::updateCurrent);
    connect(this, &FiscalPrinter::zReportCompleted, days, &FiscalClosureModel::closeCurrent);
    thread->start();
    thread->setPriority(QThread::HighPriority);
}

void FiscalPrinter::selfInit()
{
    setPaused(false);
    {
        QMutexLocker lock(&mutex);
        currentReceipt = nullptr;
    }
    receiptTimer = new QTimer(this);
    receiptTimer->setObjectName("ReceiptTimerFP");
    receiptTimer->setSingleShot(true);
    connect(this, &FiscalPrinter::timeoutStarted, receiptTimer, qOverload<>(&QTimer::start));
    connect(receiptTimer, &QTimer::timeout, this, &FiscalPrinter::receiptTimedOut);

    workTimer = new QTimer(this);
    workTimer->setObjectName("WorkTimerFP");
    workTimer->setInterval(50);
    connect(workTimer, &QTimer::timeout, this, &FiscalPrinter::onTimer);
    connect(this, &FiscalPrinter::fastRollCall, this, &FiscalPrinter::onTimer);
    connect(this, &FiscalPrinter::fastRollCall, workTimer, qOverload<>(&QTimer::start));
    workTimer->start();
}

void FiscalPrinter::itemPhase(Job *&job, const QString &name, int entries)
{
    if (!job) {
        job = new Job(name);
        job->setTotal(entries);
    }
    if (job->total() < entries)
        job->setTotal(entries);
    job->setCompleted(job->total() - entries);
}

void FiscalPrinter::onTimer()
{
    if (paused())
        return;
    {
        QMutexLocker lock(&mutex);
        finishCancel();
        const bool occupied = !commands.isEmpty() || queueSize() > 0 || currentReceipt;
        if (!occupied) {
            if (!itemsToVerify.isEmpty()) {
                itemPhase(itemLoadJob, QString::fromUtf8("Učitavanje artikala sa štampača"), itemsToVerify.size());
                if (!waitingResponse()) {
                    const int id = itemsToVerify.firstKey();
                    qDebug() << objectName() << "Provjera artikla (getItem)" << id;
                    getItem(uint(id));
                }
            } else if (!itemsToProgram.isEmpty()) {
                itemPhase(itemProgramJob, "Programiranje izimijenjenih/novih artikala ", itemsToProgram.size());
                if (!waitingResponse()) {
                    const int id = itemsToProgram.firstKey();
                    FPItem item = requestedItems.value(id);
                    item.id = quint32(id);
                    qDebug() << objectName() << "Programiranje artikla  (setItem)" << id;
                    setItem(item);
                }
            } else {
                receiptPhase();
            }
        }
    }
    rollCall();
}

void FiscalPrinter::receiptPhase()
{
    for (Job **job : { &itemLoadJob, &itemProgramJob }) {
        if (*job) {
            (*job)->finish();
            (*job)->release();
        }
        *job = nullptr;
    }
    if (receiptQueue.isEmpty()) {
        setBusy(false);
        return;
    }
    currentReceipt = receiptQueue.takeFirst();
    currentReceipt->setPrinting(true);
    qDebug() << objectName() << receiptQueue.size() + 1 << " racuna u buffer-u, zapocinjem stampu racuna: "
             << currentReceipt->id;
    setBusy(true);
    if (currentReceipt->fiscal && m_receiptLeftOpen) {
        m_receiptLeftOpen = false;
        cancelLeftReceipt();
    }
    if (currentReceipt->fiscal)
        loadReceipt(currentReceipt);
    else
        loadReceiptEstimate(currentReceipt);
    // A driver that finished the receipt during the hand-over leaves nothing to time out; a
    // time-out armed now would cancel whatever the printer does next.
    if (!currentReceipt)
        return;
    for (const FiscalPrinterCommand &queued : qAsConst(commands)) {
        if (queued.closes) {
            currentReceipt->mark(FPReceipt::CloseMarked);
            break;
        }
    }
    startTimeout();
}

QStringList FiscalPrinter::receiptLines(const FPReceipt *receipt, bool preview) const
{
    const int width = textSize();
    const QString separator(width, '-');
    const auto money = [](double amount) { return QString::number(amount, 'f', 2); };
    QStringList lines;
    QString title = "Dokument: " + QString::number(receipt->id);
    if (preview && receipt->returnId != 0)
        title += " -" + QString::number(receipt->returnId) + ")";
    lines << title << separator;
    for (const FPSale &sale : receipt->sales) {
        lines << sale.text;
        if (sale.item == 0)
            continue;
        lines << (QString::number(sale.quantity, 'g', 6) + " x " + money(sale.price) + " = "
                  + money(sale.totalNoDiscount()))
                     .rightJustified(width);
        if (sale.discount() != 0)
            lines << money(-sale.discount()).rightJustified(width);
    }
    lines << separator << "Ukupno: " + money(receipt->salesSum()).rightJustified(width - 8) << separator;
    for (const FPPayment &payment : receipt->payments) {
        const QString prefix = payment.name + ": ";
        lines << prefix + money(payment.received).rightJustified(width - prefix.size());
    }
    const double change = receipt->paymentsSum() - receipt->salesSum();
    if (change > 0.001)
        lines << "Kusur: " + money(change).rightJustified(width - 7);
    if (preview && receipt->customer.id != 0) {
        lines << separator << "Kupac: " + receipt->customer.name << receipt->customer.address
              << "PIB: " + receipt->customer.code;
    }
    if (preview && receipt->user.id != 0)
        lines << separator << "Prodavac: " + receipt->user.name;
    return lines;
}

QString FiscalPrinter::receiptPreview(FPReceipt *r)
{
    QString text;
    for (const QString &line : receiptLines(r, true))
        text += line + "\n";
    return text;
}

void FiscalPrinter::loadReceiptEstimate(FPReceipt *receipt)
{
    test();
    openTicket();
    for (const QString &line : receiptLines(receipt, false))
        printTicketText(line);
    closeTicket();
}

void FiscalPrinter::startTimeout()
{
    if (receiptTimeout() <= 0)
        return;
    if (receiptTimer)
        receiptTimer->setInterval(receiptTimeout());
    emit timeoutStarted();
    qDebug() << objectName() << "Pokrenut timeout za stampu racuna" << receiptTimeout();
}

void FiscalPrinter::cancelAll()
{
    QMutexLocker lock(&mutex);
    qWarning() << "Stampa prekinuta obrisano " << commands.size() + queueSize() << "naredbi";
    dropCommands();
    for (QMap<int, Item *> *items : { &itemsToVerify, &itemsToProgram }) {
        while (!items->isEmpty()) {
            const int id = items->firstKey();
            requestedItems.remove(id);
            notifyItemVerified(items->take(id), false);
        }
    }
    completeReceipt(false);
    setWaitingResponse(false);
}

void FiscalPrinter::dropCommands()
{
    QMutexLocker lock(&mutex);
    commands.clear();
    delete currentCommand;
    currentCommand = nullptr;
    for (nextCommand(); currentCommand; nextCommand()) {
        delete currentCommand;
        currentCommand = nullptr;
    }
}

void FiscalPrinter::receiptTimedOut()
{
    // A printer that answered nothing wrong leaves no error of its own: the cashier is still
    // told why the receipt failed.
    if (lastError().isEmpty())
        noteLastError(QCoreApplication::translate("FiscalPrinter", "Isteklo vrijeme za stampu racuna"));
    cancelAll();
}

void FiscalPrinter::cancelPrinting()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &FiscalPrinter::cancelPrinting, Qt::QueuedConnection);
        return;
    }
    QMutexLocker lock(&mutex);
    FPReceipt *receipt = currentReceipt;
    // A receipt nothing of which was answered has printed nothing: dropped, as all other work.
    if (!receipt || !receipt->fiscal || !receipt->isAnswered() || receipt->has(FPReceipt::CancelAsked)) {
        cancelAll();
        return;
    }
    qWarning() << objectName() << "Otkazujem racun u stampi" << receipt->id;
    receipt->mark(FPReceipt::CancelAsked);
    // The receipt's commands still to go are dropped and the one in flight given up (its
    // answer, should it come, is no longer awaited); the printer is then told to cancel.
    dropCommands();
    setWaitingResponse(false);
    cancelReceipt();
    // A driver that has no cancel leaves the receipt to what the printer did of it.
    if (commands.isEmpty() && queueSize() == 0) {
        setLastError(QCoreApplication::translate("FiscalPrinter", "Stampac ne podrzava otkazivanje racuna"));
        cancelAll();
    }
}

void FiscalPrinter::finishCancel()
{
    FPReceipt *receipt = currentReceipt;
    if (!receipt || !receipt->has(FPReceipt::CancelAsked) || !commands.isEmpty() || queueSize() > 0
        || waitingResponse())
        return;
    // The cancel was answered as carried out (a refusal or no answer ends in `cancelAll`,
    // which fails the receipt first).
    receipt->mark(FPReceipt::Cancelled);
    noteLastError(QCoreApplication::translate("FiscalPrinter", "Racun otkazan, nije odstampan"));
    completeReceipt(false);
}

void FiscalPrinter::prependLastCommand()
{
    QMutexLocker lock(&mutex);
    if (commands.size() > 1)
        commands.prepend(commands.takeLast());
}

void FiscalPrinter::completeReceipt(bool success)
{
    if (receiptTimer)
        receiptTimer->stop();
    QMutexLocker lock(&mutex);
    FPReceipt *receipt = currentReceipt;
    if (!receipt) {
        if (success)
            qWarning() << objectName() << "Odstampan racun blok BEZ DOKUMENTA";
        else
            qWarning() << objectName() << "Racun BEZ DOKUMENTA nije odstampan ";
        return;
    }
    currentReceipt = nullptr;
    if (receipt->fiscal)
        m_receiptLeftOpen = !success && receipt->isAnswered() && !receipt->has(FPReceipt::Cancelled);
    if (success) {
        if (receipt->fiscal) {
            qInfo() << objectName() << "Odstampan racun " << receipt->id << "Fiskalni ID" << lastReceiptId();
            receipt->setFiscalId(lastReceiptId());
        }
        receipt->setPrinting(false);
        receipt->setQueued(false);
        receipt->notifyCompleted();
        return;
    }
    qWarning().noquote() << QCoreApplication::translate("FiscalPrinter", "Racun nije odstampan %1").arg(receipt->id);
    receipt->setLastError(lastError());
    receipt->setFiscalId(0);
    receipt->setPrinting(false);
    receipt->setQueued(false);
    receipt->notifyFailed();
}

void FiscalPrinter::fiscalClosure(double total, int number)
{
    qInfo() << objectName() << QString("Z izvjestaj %1 ukupno %2").arg(number).arg(shortest(total));
    emit zReportCompleted(total, number);
}

QString FiscalPrinter::shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void FiscalPrinter::notifyItemVerified(Item *item, bool success)
{
    QMutexLocker lock(&mutex);
    if (success) {
        emit itemVerified(item);
    } else {
        emit itemFailed(item);
        ++itemErrors;
    }
    if (!itemsToVerify.isEmpty() || !itemsToProgram.isEmpty())
        return;
    if (itemErrors <= 0)
        qInfo() << objectName() << "Verifikacija artikala zavrsena uspjesno";
    else
        qCritical() << objectName() << "Verifikacija artikala zavrsena, broj gresaka: " << itemErrors;
    itemErrors = 0;
}

void FiscalPrinter::verifyItemsFromFile()
{
}

// Status entries.

void FiscalPrinter::defineStatus(int id, QString name, QVariant value)
{
    QMutexLocker lock(&mutex);
    statusNames.insert(id, name);
    statusValues.insert(id, value);
}

void FiscalPrinter::clearStatusValues()
{
    QMutexLocker lock(&mutex);
    for (QVariant &value : statusValues)
        value = QVariant();
}

QByteArray FiscalPrinter::translate(QString text)
{
    return text.toUtf8();
}

QString FiscalPrinter::translate(QByteArray data)
{
    const int end = data.indexOf('\0');
    return QString::fromUtf8(end < 0 ? data : data.left(end));
}

bool FiscalPrinter::validateFiscalRates()
{
    return true;
}

// Properties.

void FiscalPrinter::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy) {
        qDebug() << objectName() << "Fiskalni stampac zauzet, blokirano dodavanje komandi";
        emit working();
    } else {
        qDebug() << objectName() << "Fiskalni stampac slobodan za novi racun";
        emit ready();
    }
    emit busyChanged(busy);
}

void FiscalPrinter::setHeader(QString header)
{
    if (header.split("\n", Qt::SkipEmptyParts).isEmpty()) {
        qCritical() << objectName() << "Header ne moze biti prazan";
        return;
    }
    if (m_header == header)
        return;
    m_header = header;
    emit headerChanged(header);
    sendHeader(header);
}

void FiscalPrinter::setFooter(QString footer)
{
    if (m_footer == footer)
        return;
    m_footer = footer;
    emit footerChanged(footer);
    sendFooter(footer);
}

void FiscalPrinter::setReceiptTimeout(int receiptTimeout)
{
    if (m_receiptTimeout == receiptTimeout)
        return;
    m_receiptTimeout = receiptTimeout;
    emit receiptTimeoutChanged(receiptTimeout);
}

void FiscalPrinter::setConfirm(bool confirm)
{
    if (m_confirm == confirm)
        return;
    m_confirm = confirm;
    emit confirmChanged(confirm);
}

void FiscalPrinter::setConfirmTimeout(int confirmTimeout)
{
    if (m_confirmTimeout == confirmTimeout)
        return;
    m_confirmTimeout = confirmTimeout;
    emit confirmTimeoutChanged(confirmTimeout);
}

void FiscalPrinter::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    emit pausedChanged(paused);
}

void FiscalPrinter::setVerifyItems(bool verifyItems)
{
    if (m_verifyItems == verifyItems)
        return;
    m_verifyItems = verifyItems;
    emit verifyItemsChanged(verifyItems);
}

void FiscalPrinter::setPrintEmpty(bool printEmpty)
{
    if (m_printEmpty == printEmpty)
        return;
    m_printEmpty = printEmpty;
    emit printEmptyChanged(printEmpty);
}

void FiscalPrinter::setPrintBarCode(int printBarCode)
{
    if (m_printBarCode == printBarCode)
        return;
    m_printBarCode = printBarCode;
    emit printBarCodeChanged(printBarCode);
}

void FiscalPrinter::setTextSize(int textSize)
{
    if (m_textSize == textSize)
        return;
    m_textSize = textSize;
    emit textSizeChanged(textSize);
}

void FiscalPrinter::setItemSize(int itemSize)
{
    if (m_itemSize == itemSize)
        return;
    m_itemSize = itemSize;
    emit itemSizeChanged(itemSize);
}

void FiscalPrinter::setItemCount(int itemCount)
{
    if (m_itemCount == itemCount)
        return;
    m_itemCount = itemCount;
    emit itemCountChanged(itemCount);
}

void FiscalPrinter::setDisplaySize(int displaySize)
{
    if (m_displaySize == displaySize)
        return;
    m_displaySize = displaySize;
    emit displaySizeChanged(displaySize);
}

void FiscalPrinter::setWaitingResponse(bool waitingResponse)
{
    if (m_waitingResponse == waitingResponse)
        return;
    m_waitingResponse = waitingResponse;
    emit waitingResponseChanged(waitingResponse);
}

void FiscalPrinter::setSerialNumber(const QString &serialNumber)
{
    setPendingBit(0x04, serialNumber.isEmpty());
    if (m_serialNumber == serialNumber)
        return;
    m_serialNumber = serialNumber;
    emit serialNumberChanged(serialNumber);
}

void FiscalPrinter::setVatNumber(const QString &vatNumber)
{
    setPendingBit(0x08, vatNumber.isEmpty());
    if (m_vatNumber == vatNumber)
        return;
    m_vatNumber = vatNumber;
    emit vatNumberChanged(vatNumber);
}

void FiscalPrinter::setFiscalModuleNumber(const QString &fiscalModuleNumber)
{
    setPendingBit(0x10, fiscalModuleNumber.isEmpty());
    if (m_fiscalModuleNumber == fiscalModuleNumber)
        return;
    m_fiscalModuleNumber = fiscalModuleNumber;
    emit fiscalModuleNumberChanged(fiscalModuleNumber);
}

void FiscalPrinter::setVersion(const QString &version)
{
    setPendingBit(0x02, version.isEmpty());
    if (m_version == version)
        return;
    m_version = version;
    emit versionChanged(version);
}

void FiscalPrinter::setLastReceiptId(int lastReceiptId)
{
    if (m_lastReceiptId == lastReceiptId)
        return;
    m_lastReceiptId = lastReceiptId;
    emit lastReceiptIdChanged(lastReceiptId);
}

void FiscalPrinter::setCanChangePrice(bool canChangePrice)
{
    if (m_canChangePrice == canChangePrice)
        return;
    m_canChangePrice = canChangePrice;
    emit canChangePriceChanged(canChangePrice);
}

void FiscalPrinter::setDiscountFormat(int discountFormat)
{
    if (m_discountFormat == discountFormat)
        return;
    m_discountFormat = discountFormat;
    emit discountFormatChanged(discountFormat);
}

void FiscalPrinter::setIsConnected(bool isConnected)
{
    if (m_isConnected == isConnected)
        return;
    m_isConnected = isConnected;
    emit isConnectedChanged(isConnected);
}

// The drivers' "Saljem komandu" lines: quoted name, quoted code, then the data percent-encoded
// and quoted. The stream is left without automatic spaces.
QDebug operator<<(QDebug debug, const FiscalPrinterCommand &command)
{
    debug.nospace() << command.name << QStringLiteral(" (0x%1) ").arg(command.code, 0, 16) << " Podaci: "
                    << command.data.toPercentEncoding(":;, #*-+/.?_");
    return debug;
}
