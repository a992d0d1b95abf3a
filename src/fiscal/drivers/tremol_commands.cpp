// The Tremol command set: every operation queues its command; the receipt sequence.
#include "fiscal/drivers/tremol.h"

#include "core/systemclock.h"
#include "fiscal/framework/receiptpaymentgroups.h"

#include <QCoreApplication>

namespace {
QString f2(double value, int width = 0)
{
    // A zero is written without a sign whatever produced it.
    if (qFuzzyIsNull(value))
        value = 0;
    return QString::number(value, 'f', 2).rightJustified(width, '0');
}

QString f3(double value)
{
    return QString::number(value, 'f', 3);
}

QString n(qint64 value, int width = 0)
{
    return QString::number(value).rightJustified(width, '0');
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

QString ddMMyy(const QDateTime &t)
{
    return t.toString(QStringLiteral("ddMMyy"));
}

QString dateName(const QDateTime &t)
{
    return t.date().toString(Qt::TextDate);
}
} // namespace

void Tremol::test()
{
    int bits = 0;
    {
        QMutexLocker lock(&mutex);
        bits = pendingInfo;
    }
    qDebug().noquote() << objectName() << "Flags " << QString::number(bits, 2);
    queue(0x20, QByteArray(), 1000, 0, tr("Test"));
}

void Tremol::getVersion() { queue(0x21, QByteArray(), 1000, 1, tr("Get version 0x21")); }
void Tremol::printDiagnostic() { queue(0x22, QByteArray(), 1000, 0, tr("Print Diagnostic")); }
void Tremol::clearDisplay() { queue(0x24, QByteArray(), 1000, 5, tr("Clear display")); }

void Tremol::displayLine(QString text, int line)
{
    text = field(text);
    queue(0x25 + (line == 1 ? 1 : 0), utf8(text), 1000, 1, tr("Ddisplay Line %1 text %2").arg(line).arg(text));
}

void Tremol::openDrawer() { queue(0x2A, QByteArray(), 1000, 0, tr("Open Drawer")); }

void Tremol::openTicket()
{
    FiscalPrinter::openTicket();
    queue(0x2E, utf8("1;" + m_operatorPassword), 1000, 1, tr("Open Ticket Receipt"));
}

void Tremol::closeTicket()
{
    FiscalPrinter::closeTicket();
    queue(0x2F, QByteArray(), 1000, 1, tr("Close Ticket"));
}

void Tremol::openReceiptUser(int userId)
{
    // The password is filled in when the command leaves (see rollCall): the operator query
    // answered in front of it may teach a new one.
    const int number = operatorNumber(userId);
    queue(0x30, utf8(n(number) + ';' + passwordOf(number) + ";0;1;2"), 1000, 1,
          tr("Open receipt for user %1").arg(userId));
}

void Tremol::sellPosItem(QString name, int tax_group, double price, double quantity, double discount)
{
    QString data = field(name).leftJustified(36) + ';' + QChar('1' + tax_group) + ';' + f2(price) + '*' + f3(quantity);
    if (discount != 0)
        data += ':' + f2(-discount);
    queue(0x31, utf8(data), 1000, 1,
          tr("Sell Pos Item %1, tax %2, price, %3, quantity %4, discount %5")
              .arg(field(name)).arg(tax_group).arg(price).arg(quantity).arg(discount));
}

void Tremol::registerSale(int item, double quantity, double price, double discountPrice, double discountPercent)
{
    if (m_checkItemPrice == 2)
        setItemPrice(item, price);
    const double percent = (quantity == 0 || price == 0) ? 0 : -discountPrice / quantity / price * 100;
    QString data = '+' + n(item, 5) + '*' + f3(quantity);
    data += discountFormat() == 1 ? ',' + f2(percent) : ':' + f2(-discountPrice);
    queue(0x32, utf8(data), 1000, 1,
          tr("Register Sale for item: %1, quantity %2, price %3, discount %4 (percent %5)")
              .arg(item).arg(quantity).arg(price).arg(discountPrice).arg(discountPercent));
    // The percentage line belongs to discounted lines only.
    if (discountFormat() == 0 && !qFuzzyIsNull(discountPrice))
        printTicketText("Popust u procentu " + f2(percent) + '%');
}

void Tremol::registerPayment(double received, int type)
{
    static const char kTypes[] = {'0', '3', '2', '1', '4'};
    QString data;
    if (type >= 0 && type < 5)
        data += QChar(kTypes[type]);
    data += ";1;";
    data += received != 0 ? f2(received, 10) : QStringLiteral("\"");
    data += ";1";
    queue(0x35, utf8(data), 2000, 1, tr("Register payment type %1, amount %2").arg(type).arg(received));
}

void Tremol::registerFullCashPayment() { queue(0x35, "0;1;\";1", 2000, 1, tr("Register Full Cash Payment")); }

void Tremol::registerCashPayment(double amount)
{
    queue(0x35, utf8("0;1;" + f2(amount, 10) + ";1"), 2000, 1, tr("Register Cash Payment, amount %1").arg(amount));
}

void Tremol::printTicketText(QString tekst)
{
    FiscalPrinter::printTicketText(tekst);
    tekst = field(tekst);
    const QString cut = tekst.left(textSize());
    if (cut.size() < tekst.size())
        qDebug().noquote() << tekst << " trimmed " << cut << textSize();
    queue(0x37, utf8(cut), 1000, 0, tr("Print Ticket Text"));
}

void Tremol::closeReceipt()
{
    QMutexLocker lock(&mutex);
    queue(0x38, QByteArray(), 1000, 3, tr("Close Receipt"));
    commands.last().closes = true;
}

void Tremol::cancelReceipt()
{
    queue(m_cancelReceiptCode, QByteArray(), 1000, 1, tr("Cancel Receipt"));
}

void Tremol::lastReceiptCopy() { queue(0x3A, "X", 1000, 0, tr("Last Receipt Copy 0x3A")); }

void Tremol::deposit(double value)
{
    if (value == 0) {
        qWarning().noquote() << objectName()
                             << QString::fromUtf8("Ajde da vidimo šta će da se desi kada uneses depozit 0... mmm... ništa");
        return;
    }
    QString data = "1;" + m_operatorPassword + ";0";
    data += value > 0 ? ';' + f2(value, 10) : ";-" + f2(-value, 9);
    queue(0x3B, utf8(data), 1000, 0, tr("Deposit value %1").arg(value));
}

void Tremol::setTaxRates()
{
    withFiscalRates([this](const QMap<int, double> &rates) {
        QString data = m_password;
        for (int group = 0; group < 6; ++group)
            data += ';' + f2(rates.value(group, 0)) + '%';
        data += ";-1.00%;-1.00%";
        queue(0x42, utf8(data), 10000, 0, tr("Set Tax rates"));
        getTaxRates();
    });
}

void Tremol::setTaxRate(int id, double value)
{
    FiscalPrinter::setTaxRate(id, value);
}

void Tremol::setDateTime()
{
    flagBit(0x80, false);
    flagBit(0x01, true);
    queue(0x48, utf8(SystemClock::now().toString(QStringLiteral("dd-MM-yy HH:mm:ss"))), 20000, 0,
          tr("Set Date Time"), Place::Front);
}

void Tremol::setUser(int fpid, QString name, QString pass)
{
    name = field(name);
    queue(0x4A, utf8(n(fpid) + ';' + name.leftJustified(20) + ';' + pass), 1000, 0,
          QStringLiteral("%1 %2").arg(fpid).arg(name), Place::Front);
}

void Tremol::setFPUser(FPUser user)
{
    setUser(operatorNumber(user.id), user.name, m_operatorPassword);
}

void Tremol::setItem(int id, QString name, int tax_group, double price)
{
    const QString t = field(translate(name));
    QByteArray data = utf8(n(id, 5) + ';' + t.leftJustified(20, ' ', true) + ';' + f2(price, 10) + ';'
                           + QChar('1' + tax_group) + ';');
    data += char(0x81);
    data += utf8(";;" + t.mid(20, 12).leftJustified(12, ' ', true) + ';');
    queue(0x4B, data, 1000, 0, tr("Set Item %1 %2, tax group %3, price %4").arg(id).arg(t).arg(tax_group).arg(price),
          Place::Front);
}

void Tremol::setItem(FPItem item)
{
    setItem(int(item.id), item.name, item.tax, item.price);
}

void Tremol::setItemPrice(int id, double price)
{
    queue(0x4B, utf8(n(id, 5) + ';' + QString(20, ' ') + ';' + f2(price, 10) + ";@"), 5000, 1,
          tr("Set price %1 for item %2").arg(price).arg(id));
}

void Tremol::deleteAllItems()
{
    qWarning() << "Pokrenuto brisanje artikala";
    {
        QMutexLocker lock(&mutex);
        verifiedItems.clear();
    }
    queue(0x4B, utf8(n(0, 5) + ';' + m_deleteAllPassword.leftJustified(20) + ';' + f2(1, 10) + ";$"), 1000, 1,
          tr("Delete All Items"), Place::Front);
}

void Tremol::printBarcode(QString barcode)
{
    barcode = field(barcode);
    queue(0x51, utf8("P;4;" + n(barcode.size()) + ';' + barcode), 1000, 1, tr("Print Barcode %1").arg(barcode));
}

void Tremol::getSerialNumber() { queue(0x60, QByteArray(), 1000, 1, tr("Get Serial Number")); }
void Tremol::getVatNumber() { queue(0x61, QByteArray(), 1000, 1, tr("Get Vat/FM Number")); }
void Tremol::getFiscalModuleNumber() { getVatNumber(); }
void Tremol::getTaxRates() { queue(0x62, QByteArray(), 1000, 0, tr("Get Tax Rates")); }
void Tremol::getPaymentTypes() { queue(0x64, QByteArray(), 1000, 0, tr("Get Payments")); }
void Tremol::getDateTime() { queue(0x68, QByteArray(), 1000, 0, tr("Get Date Time")); }
void Tremol::getUser(int id) { queue(0x6A, utf8(n(operatorNumber(id))), 1000, 0, tr("Get User %1 Info").arg(id)); }
void Tremol::getItem(uint id) { queue(0x6B, utf8(n(id, 5)), 1000, 0, tr("Get Item %1").arg(id), Place::Front); }
void Tremol::xReportSumByTax() { queue(0x6D, QByteArray(), 1000, 0, tr("X Report Sum By Tax")); }
void Tremol::zReportInfo() { queue(0x6E, "5", 1000, 1, tr("Z Report Info")); }

void Tremol::getReceiptNumber()
{
    QString name;
    {
        QMutexLocker lock(&mutex);
        name = command.name;
    }
    queue(0x71, QByteArray(), 3000, 1, name);
}

void Tremol::detailReportByNumber(uint from, uint to)
{
    queue(0x78, utf8(n(from) + ';' + n(to)), 1000, 0, tr("Detail Report by number from %1 to %2").arg(from).arg(to));
}

void Tremol::sumReportByNumber(uint from, uint to)
{
    queue(0x79, utf8(n(from) + ';' + n(to)), 1000, 0, tr("Sum Report by number from %1 to %2").arg(from).arg(to));
}

void Tremol::detailReportByDate(QDateTime from, QDateTime to)
{
    queue(0x7A, utf8(ddMMyy(from) + ';' + ddMMyy(to)), 1000, 0,
          tr("Detail Report by date from %1 to %2").arg(dateName(from), dateName(to)));
}

void Tremol::sumReportByDate(QDateTime from, QDateTime to)
{
    queue(0x7B, utf8(ddMMyy(from) + ';' + ddMMyy(to)), 1000, 0,
          tr("Sum Report by date from %1 to %2").arg(dateName(from), dateName(to)));
}

void Tremol::xReport()
{
    xReportSumByTax();
    queue(0x7C, "X", 1000, 0, tr("X Report"));
}

void Tremol::zReport()
{
    zReportInfo();
    xReportSumByTax();
    queue(0x7C, "Z", 60000, 0, tr("Z Report"));
}

void Tremol::xReportInfo()
{
    zReportInfo();
    xReportSumByTax();
}

void Tremol::printKlen(QDateTime from, QDateTime to)
{
    queue(0x7C, utf8("J1;D;" + ddMMyy(from) + ';' + ddMMyy(to)), 1000, 0,
          tr("Print Electronic Journal from %1 to %2").arg(dateName(from), dateName(to)));
}

void Tremol::readKlen(QDateTime from, QDateTime to)
{
    queue(0x7C, utf8("J0;D;" + ddMMyy(from) + ';' + ddMMyy(to)), 1000, 1,
          tr("Read Electronic Journal from %1 to %2").arg(dateName(from), dateName(to)));
}

void Tremol::readKlenNumber(int first, int last)
{
    queue(0x7C, utf8("J0;N;" + n(first) + ';' + n(last)), 1000, 1,
          tr("Read Klen Number, first %1, last %2").arg(first).arg(last));
}

void Tremol::displayFPSale(FPSale sale, double)
{
    const int size = displaySize();
    displayLine(f2(sale.total()).rightJustified(size, ' ', true), 0);
    displayLine(translate(sale.text).left(size).leftJustified(size), 1);
}

FPItem Tremol::fpItem(Item *item)
{
    FPItem view = FiscalPrinter::fpItem(item);
    view.name = translate(view.name);
    return view;
}

void Tremol::openReceipt(int) {}

void Tremol::loadReceipt(FPReceipt *receipt)
{
    // Opened as a sale, a refund would print as one.
    if (refuseRefund(receipt))
        return;
    const double sum = receipt->salesSum();
    if (sum <= 0 && !printEmpty()) {
        qWarning() << objectName() << "Iznos na racunu " << sum << ", stampa preskocena";
        completeReceipt(true);
        return;
    }
    // Until the printer tells this receipt's number, it is unknown.
    setLastReceiptId(kFiscalNumberUnknown);
    int first = 0;
    {
        QMutexLocker lock(&mutex);
        first = commands.size();
    }
    test();
    getUser(receipt->user.id);
    printBarcode(n(receipt->id, 5));
    if (m_checkItemPrice == 1) {
        for (const FPSale &sale : receipt->sales)
            setItemPrice(sale.item, sale.price);
    }
    openReceiptUser(receipt->user.id);
    for (const FPSale &sale : receipt->sales)
        registerFPSale(sale);
    // The lowest type takes the rest of the bill when nothing is given back.
    const ReceiptPaymentGroups payments(receipt->payments);
    for (const ReceiptPaymentGroups::Group &group : payments.inPrinterOrder())
        registerPayment(group.last && payments.givesNoChange() ? 0 : group.amount, group.type);
    getReceiptNumber();
    closeReceipt();
    QMutexLocker lock(&mutex);
    for (int i = first; i < commands.size(); ++i) {
        const FiscalPrinterCommand &c = commands.at(i);
        const bool secret = c.code == 0x30 || c.code == 0x2E || c.code == 0x3B || c.code == 0x42 || c.code == 0x4A;
        qDebug().noquote() << QString::number(c.code, 16) << (secret ? QByteArray() : c.data) << c.code
                           << (secret ? QByteArray() : c.data.toHex(' '));
    }
}
