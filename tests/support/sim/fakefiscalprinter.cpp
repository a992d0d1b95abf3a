#include "fakefiscalprinter.h"

#include "core/job.h"
#include "core/object.h"
#include "core/systemclock.h"

#include <QEventLoop>
#include <QTimer>

namespace {
// Percent-encoded fields keep the line free of line breaks and keep tabs apart from text.
const QByteArray kKept(" ,.-_:/;");
constexpr int kDefaultTimeoutMs = 1000;
} // namespace

FakeFiscalPrinter::FakeFiscalPrinter(QObject *parent)
    : FiscalPrinter(parent)
{
    // Until the device has answered a status, told its tax number and its rates, receipts wait.
    pendingInfo = 0x01 | 0x08 | 0x20;
}

void FakeFiscalPrinter::registerClass()
{
    Object::addMetaObject(&FakeFiscalPrinter::staticMetaObject);
}

QList<FakeFiscalPrinter::Call> FakeFiscalPrinter::calls() const
{
    QMutexLocker lock(&m_callsLock);
    return m_calls;
}

QStringList FakeFiscalPrinter::callNames() const
{
    QStringList names;
    for (const Call &call : calls())
        names << call.slot;
    return names;
}

void FakeFiscalPrinter::clearCalls()
{
    QMutexLocker lock(&m_callsLock);
    m_calls.clear();
}

void FakeFiscalPrinter::record(const char *slot, const QVariantList &arguments)
{
    QMutexLocker lock(&m_callsLock);
    m_calls.append({ QString::fromLatin1(slot), arguments, QThread::currentThread() });
}

QByteArray FakeFiscalPrinter::fields(const QStringList &values)
{
    return values.join('\t').toUtf8();
}

QString FakeFiscalPrinter::number(double value)
{
    return FiscalPrinter::shortest(value);
}

void FakeFiscalPrinter::queue(Code code, const QStringList &values, const QString &name, quint16 timeout)
{
    QMutexLocker lock(&mutex);
    command.name = name;
    command.timeout = timeout;
    command.code = code;
    command.data = fields(values);
    command.closes = code == Close;
    commands.append(command);
}

qint64 FakeFiscalPrinter::write(const QByteArray &data)
{
    emit sent(data);
    return data.size();
}

void FakeFiscalPrinter::transmit(int sequence, const FiscalPrinterCommand &cmd)
{
    emit sent(QByteArray::number(sequence) + ' ' + char(cmd.code) + ' ' + cmd.data.toPercentEncoding(kKept) + '\n');
}

// The send step: resends or gives up on an unanswered command, sends the next one, or asks
// for the information the printer still lacks.
void FakeFiscalPrinter::rollCall()
{
    if (m_request)
        return;
    int missing = 0;
    {
        QMutexLocker lock(&mutex);
        if (m_inFlight && commands.isEmpty())
            m_inFlight = false; // cancelled meanwhile
        if (m_inFlight) {
            if (SystemClock::currentMSecsSinceEpoch() < m_deadline)
                return;
            commandUnanswered();
            if (++m_attempts > sentCommand.retry) {
                m_inFlight = false;
                giveUp(QStringLiteral("Fiskalni stampac ne odgovara na komandu"));
                return;
            }
            qWarning() << objectName() << "Ponavljam komandu" << sentCommand;
            m_deadline = SystemClock::currentMSecsSinceEpoch() + (sentCommand.timeout ? sentCommand.timeout : kDefaultTimeoutMs);
            transmit(m_sentSequence, sentCommand);
            return;
        }
        if (!commands.isEmpty()) {
            sentCommand = commands.first();
            m_sentSequence = ++m_sequence;
            m_attempts = 0;
            m_inFlight = true;
            setWaitingResponse(true);
            m_deadline = SystemClock::currentMSecsSinceEpoch() + (sentCommand.timeout ? sentCommand.timeout : kDefaultTimeoutMs);
            qDebug() << objectName() << "Saljem komandu" << sentCommand;
            commandSent(sentCommand);
            transmit(m_sentSequence, sentCommand);
            return;
        }
        missing = pendingInfo;
    }
    // Outside the lock: the tax number is a waiting request with a loop of its own.
    if (missing)
        requestInfo(missing);
}

void FakeFiscalPrinter::requestInfo(int missing)
{
    if (missing & 0x01)
        test();
    else if (missing & 0x08)
        getVatNumber();
    else if (missing & 0x20)
        getTaxRates();
    else if (missing & 0x02)
        getVersion();
    else if (missing & 0x04)
        getSerialNumber();
    else if (missing & 0x10)
        getFiscalModuleNumber();
    else if (missing & 0x40)
        getPaymentTypes();
    else if (missing & 0x80)
        getDateTime();
}

void FakeFiscalPrinter::giveUp(const QString &error)
{
    setLastError(error);
    cancelAll();
}

void FakeFiscalPrinter::read(const QByteArray &data)
{
    emit received(data);
    m_input += data;
    for (int end = m_input.indexOf('\n'); end >= 0; end = m_input.indexOf('\n')) {
        const QByteArray line = m_input.left(end);
        m_input.remove(0, end + 1);
        const QList<QByteArray> parts = line.split(' ');
        bool numbered = false;
        const int sequence = parts.value(0).toInt(&numbered);
        const QByteArray status = parts.value(1);
        if (!numbered || parts.size() < 2 || (status != "OK" && status != "ERR")) {
            qWarning() << objectName() << "Neispravan odgovor fiskalnog stampaca, zanemarujem" << line;
            continue;
        }
        const QByteArray rest = line.mid(parts.at(0).size() + status.size() + 2);
        onAnswer(sequence, status == "OK", QByteArray::fromPercentEncoding(rest), line);
    }
    // A line that never ends is no answer; what piles up without a line break is dropped.
    if (m_input.size() > 65536) {
        qWarning() << objectName() << "Odgovor bez kraja reda, odbacujem" << m_input.size() << "bajtova";
        m_input.clear();
    }
}

void FakeFiscalPrinter::onAnswer(int sequence, bool ok, const QByteArray &data, const QByteArray &line)
{
    if (m_request && sequence == m_requestSequence) {
        if (ok)
            m_request->response = data;
        else
            setLastError(QStringLiteral("Fiskalni stampac odbio komandu: ") + QString::fromUtf8(data));
        m_requestAnswered = ok;
        if (m_requestLoop)
            m_requestLoop->quit();
        return;
    }
    FiscalPrinterCommand answered;
    {
        QMutexLocker lock(&mutex);
        if (!m_inFlight || sequence != m_sentSequence || commands.isEmpty()) {
            qWarning() << objectName() << "Odgovor na nepoznatu komandu, zanemarujem" << line;
            return;
        }
        answered = commands.takeFirst();
        m_inFlight = false;
        setWaitingResponse(false);
    }
    // A line of the command's sequence, taken or refused, answers it.
    receiptAnswered();
    handle(answered, ok, data);
    emit fastRollCall();
}

void FakeFiscalPrinter::handle(const FiscalPrinterCommand &cmd, bool ok, const QByteArray &data)
{
    const QString text = QString::fromUtf8(data);
    const QStringList values = text.split('\t');
    if (cmd.code == WriteItem) {
        itemProgrammed(cmd.data.split('\t').value(0).toInt(), ok);
        return;
    }
    if (!ok) {
        receiptRefused(QStringLiteral("Fiskalni stampac odbio komandu %1: %2").arg(QChar(cmd.code)).arg(text));
        cancelAll();
        return;
    }
    bool valid = true;
    switch (cmd.code) {
    case Status: {
        QMutexLocker lock(&mutex);
        pendingInfo &= ~0x01;
        break;
    }
    case Close: {
        // The device took the close, so the receipt is printed even when its number cannot
        // be read: it must never be printed again.
        bool numbered = false;
        const int receiptNumber = text.toInt(&numbered);
        if (!numbered || receiptNumber <= 0) {
            qWarning() << objectName() << "Racun odstampan, broj racuna nepoznat:" << text;
            setLastReceiptId(-2);
        } else {
            setLastReceiptId(receiptNumber);
        }
        completeReceipt(true);
        break;
    }
    case XReport:
    case XInfo: {
        const double total = text.toDouble(&valid);
        if (valid)
            emit xReportCompleted(total);
        break;
    }
    case ZReport: {
        bool numbered = false;
        const double total = values.value(0).toDouble(&valid);
        const int number = values.value(1).toInt(&numbered);
        valid = valid && numbered;
        if (valid)
            fiscalClosure(total, number);
        break;
    }
    case TaxRates: {
        QList<double> rates;
        for (const QString &value : values) {
            bool rate = false;
            rates << value.toDouble(&rate);
            valid = valid && rate;
        }
        if (!valid)
            break;
        // The table belongs to the GUI thread, which reads its rows before each receipt.
        QMetaObject::invokeMethod(&taxModel, [this, rates] { taxModel.setTaxList(rates); });
        QMutexLocker lock(&mutex);
        pendingInfo &= ~0x20;
        break;
    }
    case ReadItem: {
        FPItem item;
        item.id = quint32(cmd.data.toInt());
        if (values.size() >= 4) {
            item.name = values.at(1);
            item.tax = values.at(2).toInt();
            item.price = values.at(3).toDouble();
        }
        itemReceived(item);
        break;
    }
    case TicketClose: {
        // A receipt printed as a ticket is done once the ticket is.
        QMutexLocker lock(&mutex);
        if (currentReceipt && !currentReceipt->fiscal)
            completeReceipt(true);
        break;
    }
    case ReadHeader:
        emit headerChanged(text);
        break;
    case Journal:
        for (const QString &line : values)
            emit receivedKlen(line + QLatin1Char('\n'));
        break;
    case ReadFooter:
        emit footerChanged(text);
        break;
    default:
        break;
    }
    if (!valid)
        giveUp(QStringLiteral("Neispravan odgovor fiskalnog stampaca na komandu %1: %2").arg(QChar(cmd.code)).arg(text));
}

// Contract slots.

void FakeFiscalPrinter::deposit(double amount)
{
    record("deposit", { amount });
    queue(Money, { number(amount) }, QStringLiteral("Polog"));
}

void FakeFiscalPrinter::openDrawer()
{
    record("openDrawer");
    queue(Drawer);
}

void FakeFiscalPrinter::zReport()
{
    record("zReport");
    // The closing takes its time on a real device.
    queue(ZReport, {}, QStringLiteral("Z Report"), 60000);
}

void FakeFiscalPrinter::xReportInfo()
{
    record("xReportInfo");
    queue(XInfo, {}, QStringLiteral("X Info"));
}

void FakeFiscalPrinter::xReport()
{
    record("xReport");
    queue(XReport, {}, QStringLiteral("X Report"));
}

void FakeFiscalPrinter::lastReceiptCopy()
{
    record("lastReceiptCopy");
    queue(Copy);
}

void FakeFiscalPrinter::test()
{
    record("test");
    queue(Status);
}

void FakeFiscalPrinter::setDateTime()
{
    record("setDateTime");
    queue(Clock, { SystemClock::now().toString(Qt::ISODate) });
}

void FakeFiscalPrinter::sumReportByDate(QDateTime from, QDateTime to)
{
    record("sumReportByDate", { from, to });
    queue(Report, { "sd", from.toString(Qt::ISODate), to.toString(Qt::ISODate) });
}

void FakeFiscalPrinter::detailReportByDate(QDateTime from, QDateTime to)
{
    record("detailReportByDate", { from, to });
    queue(Report, { "dd", from.toString(Qt::ISODate), to.toString(Qt::ISODate) });
}

void FakeFiscalPrinter::sumReportByNumber(uint from, uint to)
{
    record("sumReportByNumber", { from, to });
    queue(Report, { "sn", QString::number(from), QString::number(to) });
}

void FakeFiscalPrinter::detailReportByNumber(uint from, uint to)
{
    record("detailReportByNumber", { from, to });
    queue(Report, { "dn", QString::number(from), QString::number(to) });
}

void FakeFiscalPrinter::displayFPSale(FPSale sale, double total)
{
    record("displayFPSale", { sale.text, total });
    queue(Display, { sale.text, number(total) });
}

void FakeFiscalPrinter::clearDisplay()
{
    record("clearDisplay");
    queue(ClearDisplay);
}

void FakeFiscalPrinter::loadReceipt(FPReceipt *receipt)
{
    record("loadReceipt", { receipt->id });
    openReceipt(receipt->id);
    for (const FPSale &sale : qAsConst(receipt->sales))
        registerFPSale(sale);
    for (const FPPayment &payment : qAsConst(receipt->payments))
        registerFPPayment(payment);
    closeReceipt();
}

void FakeFiscalPrinter::cancelLeftReceipt()
{
    cancelReceipt();
}

void FakeFiscalPrinter::deleteAllItems()
{
    FiscalPrinter::deleteAllItems();
    record("deleteAllItems");
    queue(EraseItems);
}

void FakeFiscalPrinter::getItem(uint id)
{
    record("getItem", { id });
    queue(ReadItem, { QString::number(id) });
}

void FakeFiscalPrinter::setItem(FPItem fpitem)
{
    record("setItem", { fpitem.id, fpitem.name });
    queue(WriteItem, { QString::number(fpitem.id), fpitem.name, QString::number(fpitem.tax), number(fpitem.price) },
          QStringLiteral("Programiranje artikla ") + fpitem.name);
}

void FakeFiscalPrinter::openReceipt(int rid)
{
    record("openReceipt", { rid });
    queue(Open, { QString::number(rid) });
}

void FakeFiscalPrinter::registerSale(int item, double quantity, double price, double discountPrice,
                                     double discountPercent)
{
    record("registerSale", { item, quantity, price, discountPrice, discountPercent });
    queue(Sale, { QString::number(item), number(quantity), number(price), number(discountPrice), number(discountPercent) });
}

void FakeFiscalPrinter::registerPayment(double received, int type)
{
    record("registerPayment", { received, type });
    queue(Pay, { number(received), QString::number(type) });
}

void FakeFiscalPrinter::cancelReceipt()
{
    record("cancelReceipt");
    queue(Cancel);
}

void FakeFiscalPrinter::closeReceipt()
{
    record("closeReceipt");
    queue(Close);
}

void FakeFiscalPrinter::openTicket()
{
    FiscalPrinter::openTicket();
    record("openTicket");
    queue(TicketOpen);
}

void FakeFiscalPrinter::printTicketText(QString tekst)
{
    FiscalPrinter::printTicketText(tekst);
    record("printTicketText", { tekst });
    queue(TicketLine, { tekst });
}

void FakeFiscalPrinter::closeTicket()
{
    FiscalPrinter::closeTicket();
    record("closeTicket");
    queue(TicketClose);
}

void FakeFiscalPrinter::getTaxRates()
{
    record("getTaxRates");
    queue(TaxRates);
}

void FakeFiscalPrinter::setTaxRates()
{
    record("setTaxRates");
    withFiscalRates([this](const QMap<int, double> &rates) {
        QStringList values;
        const int last = rates.isEmpty() ? -1 : rates.lastKey();
        for (int group = 0; group <= last; ++group)
            values << shortest(rates.value(group));
        queue(WriteTaxRates, values);
    });
}

void FakeFiscalPrinter::readKlen(QDateTime from, QDateTime to)
{
    record("readKlen", { from, to });
    queue(Journal);
}

void FakeFiscalPrinter::sendHeader(QString text)
{
    record("sendHeader", { text });
    queue(Header, { text });
}

void FakeFiscalPrinter::sendFooter(QString text)
{
    record("sendFooter", { text });
    queue(Footer, { text });
}

void FakeFiscalPrinter::getHeader()
{
    record("getHeader");
    queue(ReadHeader);
}

void FakeFiscalPrinter::getFooter()
{
    record("getFooter");
    queue(ReadFooter);
}

void FakeFiscalPrinter::barCode(QString code, char type)
{
    record("barCode", { code, QVariant::fromValue(type) });
    queue(BarCode, { code, QString(QChar(type)) });
}

// Sent outside the command list; the caller needs the answer at once and waits for it here.
void FakeFiscalPrinter::getVatNumber()
{
    record("getVatNumber");
    FiscalPrinterCommand request;
    request.name = QStringLiteral("Poreski broj");
    request.code = VatNumber;
    request.timeout = 0;
    bool busyLine = false;
    {
        QMutexLocker lock(&mutex);
        busyLine = m_inFlight || m_request;
    }
    if (busyLine) {
        auto *job = new Job(request.name);
        job->setTotal(1);
        job->setErrorCount(1);
        job->setLastError(QString::fromUtf8("Komanda nije izvršena, čeka se odgovor od prethodne komande"));
        job->finish();
        return;
    }
    if (request.timeout == 0)
        request.timeout = kDefaultTimeoutMs;
    QEventLoop loop;
    m_request = &request;
    m_requestLoop = &loop;
    m_requestAnswered = false;
    m_requestSequence = ++m_sequence;
    const qint64 deadline = SystemClock::currentMSecsSinceEpoch() + request.timeout;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, &loop, [&loop, deadline] {
        if (SystemClock::currentMSecsSinceEpoch() >= deadline)
            loop.quit();
    });
    watch.start();
    transmit(m_requestSequence, request);
    loop.exec();
    m_request = nullptr;
    m_requestLoop = nullptr;
    if (!m_requestAnswered) {
        setLastError(QString::fromUtf8("Isteklo vrijeme predviđeno za komandu ") + request.name);
        return;
    }
    setVatNumber(QString::fromUtf8(request.response));
}
