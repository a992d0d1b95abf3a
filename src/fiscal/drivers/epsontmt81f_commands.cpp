// The Epson TM-T81F's requests: each operation's command code, data, time-out and retries,
// the receipt sequence with its payment merging, the journal requests and the text forms.
#include "fiscal/drivers/epsontmt81f.h"

#include "core/systemclock.h"
#include "fiscal/framework/receiptpaymentgroups.h"
#include "trade/catalogue/taxmodel.h"

#include <QMap>
#include <QtEndian>

#include <algorithm>

namespace {
QByteArray be(quint64 value, int size)
{
    QByteArray out(size, '\0');
    for (int i = size - 1; i >= 0; --i) {
        out[i] = char(value & 0xFF);
        value >>= 8;
    }
    return out;
}

// A signed amount in hundredths on 5 bytes, two's complement.
QByteArray amount5(double amount)
{
    return be(quint64(EpsonTMT81F::scaled(amount, 100)), 5);
}

QByteArray be4(qint64 value)
{
    return be(quint64(value), 4);
}

// Control characters make no sense in printed or displayed text.
QString printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            out += c;
    }
    return out;
}

QString general(double value)
{
    return QString::number(value, 'g', 6);
}
} // namespace

bool EpsonTMT81F::addCommand(const FiscalPrinterCommand &command, bool front)
{
    if (command.data.size() > kMaxData) {
        qCritical().noquote() << objectName() << "Komanda" << QString::number(quint8(command.code), 16)
                              << "odbijena, podaci ne staju u paket:" << command.data.size() << "bajtova";
        return false;
    }
    QMutexLocker lock(&mutex);
    if (!front) {
        commands.append(command);
    } else if (waitingResponse() && !commands.isEmpty()) {
        qDebug() << "komanda se ubacije nakon obrade odgovora od tekuce komande, koji je brise iz liste";
        commands.insert(1, command);
    } else {
        commands.prepend(command);
    }
    return true;
}

void EpsonTMT81F::queue(int code, const QByteArray &data, int timeout, int retry, bool front)
{
    FiscalPrinterCommand command;
    command.code = code;
    command.data = data;
    command.timeout = quint16(timeout);
    command.retry = quint16(retry);
    addCommand(command, front);
}

QByteArray EpsonTMT81F::bcd(const QString &digits)
{
    return QByteArray::fromHex(digits.toLatin1());
}

QString EpsonTMT81F::shortName(QString name)
{
    while (name.size() > 16) {
        QStringList words = name.split(' ', Qt::SkipEmptyParts);
        if (words.size() > 1) {
            const int last = words.size() - 1;
            const QString joined = words.at(last - 1).left(1) + "." + words.at(last);
            words.removeAt(last);
            words[last - 1] = joined;
            name = words.join(' ');
        } else {
            name = words.value(0).left(16);
        }
    }
    return name;
}

QByteArray EpsonTMT81F::operatorRecordOf(quint16 line, uint id, const QString &name)
{
    const QString shortened = shortName(name);
    return be(line, 2) + shortened.toUtf8() + QByteArray(std::max(0, 16 - int(shortened.size())), ' ')
        + be(id & 0xFFFF, 2);
}

QByteArray EpsonTMT81F::textData(const QString &text, int width, bool pad) const
{
    QString line = printable(text);
    if (pad)
        line = line.leftJustified(width, ' ');
    else
        line = line.leftJustified(width, ' ', true);
    return line.toUtf8();
}

// Requests.

void EpsonTMT81F::getId()
{
    if (elsewhere([this] { getId(); }))
        return;
    queue(0x10, {}, 2000, 0);
}

void EpsonTMT81F::printLogo()
{
    if (elsewhere([this] { printLogo(); }))
        return;
    queue(0x13, {}, 2000, 0);
}

void EpsonTMT81F::depositPayment(double amount, int type)
{
    if (elsewhere([this, amount, type] { depositPayment(amount, type); }))
        return;
    queue(0x14, QByteArray(1, char(type & 7)) + amount5(amount), 2000, 0);
}

void EpsonTMT81F::getPIB()
{
    if (elsewhere([this] { getPIB(); }))
        return;
    queue(0x15, {}, 2000, 0);
}

void EpsonTMT81F::openTicket()
{
    if (elsewhere([this] { openTicket(); }))
        return;
    FiscalPrinter::openTicket();
    queue(0x18, {}, 2000, 0);
}

void EpsonTMT81F::getTaxRates()
{
    if (elsewhere([this] { getTaxRates(); }))
        return;
    queue(0x19, {}, 2000, 0);
}

void EpsonTMT81F::getOperater()
{
    if (elsewhere([this] { getOperater(); }))
        return;
    queue(0x1A, QByteArray(1, '\0'), 2000, 1);
}

void EpsonTMT81F::detailReportByNumber(uint from, uint to)
{
    if (elsewhere([this, from, to] { detailReportByNumber(from, to); }))
        return;
    queue(0x1C, be4(from) + be4(to), 10000, 0);
}

void EpsonTMT81F::sumReportByNumber(uint from, uint to)
{
    if (elsewhere([this, from, to] { sumReportByNumber(from, to); }))
        return;
    queue(0x1D, be4(from) + be4(to), 10000, 0);
}

void EpsonTMT81F::detailReportByDate(QDateTime from, QDateTime to)
{
    if (elsewhere([this, from, to] { detailReportByDate(from, to); }))
        return;
    queue(0x1E, bcd(from.toString("ddMMyy") + "00") + bcd(to.toString("ddMMyy") + "00"), 10000, 0);
}

void EpsonTMT81F::sumReportByDate(QDateTime from, QDateTime to)
{
    if (elsewhere([this, from, to] { sumReportByDate(from, to); }))
        return;
    queue(0x1F, bcd(from.toString("ddMMyy") + "00") + bcd(to.toString("ddMMyy") + "00"), 10000, 0);
}

void EpsonTMT81F::setItem(FPItem item)
{
    if (elsewhere([this, item] { setItem(item); }))
        return;
    const QString name = translate(item.name).left(40);
    const QByteArray data = be4(item.id) + be4(scaled(item.price, 100)) + char(quint8(item.tax + 1)) + name.toUtf8()
        + QByteArray(40 - name.size(), ' ') + be4(1000);
    queue(0x20, data, 5000, 1, true);
}

void EpsonTMT81F::getItem(uint id)
{
    if (elsewhere([this, id] { getItem(id); }))
        return;
    queue(0x22, be4(id), 2000, 0);
}

void EpsonTMT81F::xReportInfo()
{
    if (elsewhere([this] { xReportInfo(); }))
        return;
    queue(0x23, {}, 2000, 0);
}

void EpsonTMT81F::displayText(QString text)
{
    if (elsewhere([this, text] { displayText(text); }))
        return;
    queue(0x29, textData(text, displaySize(), false), 2000, 0);
}

void EpsonTMT81F::loginOperater(uint id, QString name)
{
    if (elsewhere([this, id, name] { loginOperater(id, name); }))
        return;
    operatorRecord = operatorRecordOf(lineNumber, id, name);
}

void EpsonTMT81F::logoutOperater()
{
    if (elsewhere([this] { logoutOperater(); }))
        return;
    operatorRecord.clear();
}

void EpsonTMT81F::setOperater(uint id, QString name)
{
    if (elsewhere([this, id, name] { setOperater(id, name); }))
        return;
    loginOperater(id, name);
    queue(0x2A, operatorRecord, 2000, 1);
}

void EpsonTMT81F::getReceiptInfo()
{
    if (elsewhere([this] { getReceiptInfo(); }))
        return;
    queue(0x2C, {}, 200, 100);
}

void EpsonTMT81F::openReceipt(int)
{
    if (elsewhere([this] { openReceipt(); }))
        return;
    queue(0x2D, {}, 2000, 0);
}

void EpsonTMT81F::printReceiptText(QString tekst)
{
    if (elsewhere([this, tekst] { printReceiptText(tekst); }))
        return;
    QString text = printable(tekst).leftJustified(textSize(), ' ');
    // One byte for the sub-command, the rest for the text.
    if (text.toUtf8().size() > kMaxData - 1) {
        qWarning().noquote() << objectName() << "Tekst predug za jedan paket, skracen:" << text;
        while (text.toUtf8().size() > kMaxData - 1)
            text.chop(1);
    }
    queue(0x2E, char(0x01) + text.toUtf8(), 2000, 0);
}

void EpsonTMT81F::printTicketText(QString text)
{
    if (elsewhere([this, text] { printTicketText(text); }))
        return;
    FiscalPrinter::printTicketText(text);
    printReceiptText(text);
}

void EpsonTMT81F::registerSale(int item, double quantity, double price, double discountPrice, double discountPercent)
{
    if (elsewhere([=] { registerSale(item, quantity, price, discountPrice, discountPercent); }))
        return;
    QByteArray data = char(0x02) + be4(item) + be4(scaled(quantity, 1000));
    if (price != 0)
        data += QByteArray(2, '\0') + be4(scaled(price, 100));
    queue(0x2E, data, 5000, 0);
    if (discountPercent != 0)
        popustPosto(discountPercent);
    else if (discountPrice != 0)
        popustIznos(discountPrice);
}

void EpsonTMT81F::popustIznos(double amount)
{
    const QByteArray data = amount > 0 ? char(0x04) + be4(scaled(amount, 100)) : char(0x03) + be4(scaled(-amount, 100));
    queue(0x2E, data, 2000, 5);
}

void EpsonTMT81F::popustPosto(double percent)
{
    // The sub-code carries the sign, the field the magnitude in hundredths of a percent.
    const char code = percent >= 0 ? 0x05 : 0x06;
    queue(0x2E, code + be4(scaled(std::abs(percent), 100)), 2000, 5);
}

void EpsonTMT81F::popust(int, double)
{
}

void EpsonTMT81F::registerPayment(double amount, int type)
{
    if (elsewhere([this, amount, type] { registerPayment(amount, type); }))
        return;
    queue(0x2E, char(0x09 + (type & 7)) + amount5(amount), 2000, 5);
}

void EpsonTMT81F::cancelReceipt()
{
}

void EpsonTMT81F::closeReceipt()
{
}

// The printer's protocol, as this driver knows it, has no cancel of a fiscal receipt. A
// receipt left open is found in the receipt status before the next one opens, and the next
// one is refused rather than printed into it: the cashier cancels the old one on the printer.
void EpsonTMT81F::cancelLeftReceipt()
{
    FiscalPrinterCommand check;
    check.name = QString::fromLatin1(kLeftCheck);
    check.code = 0x2C;
    check.timeout = 200;
    check.retry = 100;
    addCommand(check);
}

void EpsonTMT81F::closeTicket()
{
    if (elsewhere([this] { closeTicket(); }))
        return;
    FiscalPrinter::closeTicket();
    queue(0x2F, {}, 2000, 3);
}

void EpsonTMT81F::openDrawer()
{
    if (elsewhere([this] { openDrawer(); }))
        return;
    queue(0x31, {}, 2000, 0);
}

void EpsonTMT81F::xReport()
{
    if (elsewhere([this] { xReport(); }))
        return;
    xReportInfo();
    queue(0x33, QByteArray(2, '\0'), 10000, 0);
}

void EpsonTMT81F::zReport()
{
    if (elsewhere([this] { zReport(); }))
        return;
    xReportInfo();
    queue(0x33, QByteArray(2, char(0xFF)), 10000, 0);
}

void EpsonTMT81F::deleteAllItems()
{
    if (elsewhere([this] { deleteAllItems(); }))
        return;
    qWarning() << objectName() << "Pokrenuto brisanje artikala";
    FiscalPrinter::deleteAllItems();
    queue(0x34, QByteArray::fromHex("00000002"), 5000, 0);
}

void EpsonTMT81F::setTaxRates()
{
    if (elsewhere([this] { setTaxRates(); }))
        return;
    if (pib.isEmpty()) {
        qCritical() << objectName() << "pib nije bio ucitan, pokusajte opet";
        getPIB();
        return;
    }
    const QMap<int, double> rates = TaxModel::instance()->fiscalMap;
    QByteArray data(2, char(0xFF));
    for (int group = 0; group < 6; ++group)
        data += rates.contains(group) ? be(quint64(scaled(rates.value(group), 100)), 2) : QByteArray(2, '\0');
    data += QByteArray(6, char(0xFF));
    data += pib.rightJustified(13, ' ').toUtf8();
    queue(0x36, data, 30000, 0);
    getTaxRates();
}

void EpsonTMT81F::setDST(bool on)
{
    if (elsewhere([this, on] { setDST(on); }))
        return;
    queue(0x39, QByteArray(2, on ? char(0xFF) : '\0'), 2000, 0, true);
}

void EpsonTMT81F::getPrinterModel()
{
    if (elsewhere([this] { getPrinterModel(); }))
        return;
    queue(0x3C, {}, 2000, 0);
}

void EpsonTMT81F::setDateTime()
{
    if (elsewhere([this] { setDateTime(); }))
        return;
    const QDateTime now = SystemClock::now();
    const char weekday = char(now.date().dayOfWeek() % 7 + 1);
    queue(0x3D, bcd(now.toString("ddMMyy")) + weekday + bcd(now.toString("mmHH")), 2000, 0);
}

void EpsonTMT81F::getDatum()
{
    if (elsewhere([this] { getDatum(); }))
        return;
    queue(0x3E, {}, 2000, 0, true);
}

void EpsonTMT81F::lastReceiptCopy()
{
    if (elsewhere([this] { lastReceiptCopy(); }))
        return;
    queue(0x51, {}, 2000, 0);
}

void EpsonTMT81F::getStatus()
{
    if (elsewhere([this] { getStatus(); }))
        return;
    queue(0x70, {}, 2000, 1);
}

void EpsonTMT81F::deposit(double amount)
{
    depositPayment(amount, 1);
}

void EpsonTMT81F::test()
{
    getStatus();
}

void EpsonTMT81F::clearDisplay()
{
    displayText(QString(displaySize(), ' '));
}

// The electronic journal: plain text outside frames.

void EpsonTMT81F::journal(const QByteArray &bytes)
{
    if (elsewhere([this, bytes] { journal(bytes); }))
        return;
    qDebug().noquote() << objectName() << " -> " << bytes;
    write(bytes);
}

void EpsonTMT81F::writeKlenCommand(QString text)
{
    // A line break inside would make more than one journal command.
    text.remove('\r');
    text.remove('\n');
    journal("\r\n" + text.toUtf8() + "\r\n");
}

void EpsonTMT81F::printKlen(QDateTime from, QDateTime to)
{
    journal("\r\nKLEN " + from.toString("yyyy-MM-ddTHH:mm:ss ").toUtf8() + to.toString("yyyy-MM-ddTHH:mm:ss").toUtf8()
            + "\r\n");
}

void EpsonTMT81F::readKlen(QDateTime from, QDateTime to)
{
    journal("\r\nSKLEN " + from.toString("yyyy-MM-ddTHH:mm:ss ").toUtf8() + to.toString("yyyy-MM-ddTHH:mm:ss").toUtf8()
            + "\r\n");
}

// Text.

QString EpsonTMT81F::translate(QString data)
{
    static const char *const pairs[][2] = {
        { "č", "c" },  { "ć", "c" }, { "Č", "C" }, { "Ć", "C" }, { "Đ", "Dj" }, { "€", "EUR" },
        { "đ", "dj" }, { "Ž", "Z" }, { "ž", "z" }, { "Š", "S" }, { "š", "s" },
    };
    QString text = data;
    for (const auto &pair : pairs)
        text.replace(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
    const QString replaced = text;
    QByteArray bytes = text.left(40).toLatin1();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QString out = QString::fromUtf8(bytes);
    for (QChar &c : out) {
        if (!(c.isLetter() || c.isDigit() || c.isPunct() || c.isSpace()))
            c = '?';
    }
    qDebug().noquote() << objectName() << replaced << " -> " << out;
    return out;
}

FPItem EpsonTMT81F::fpItem(Item *item)
{
    FPItem view = FiscalPrinter::fpItem(item);
    view.name = translate(view.name).left(40);
    return view;
}

void EpsonTMT81F::displayFPSale(FPSale sale, double)
{
    if (elsewhere([this, sale] { displayFPSale(sale); }))
        return;
    const int width = displaySize();
    QString line(width, ' ');
    const QString text = translate(sale.text);
    line.replace(0, text.size(), text);
    const QString price = " " + QString::number(sale.price, 'f', 2);
    const int at = std::max(0, width - int(price.size()));
    line.replace(at, price.size(), price);
    displayText(line);
}

// The receipt.

void EpsonTMT81F::loadReceipt(FPReceipt *receipt)
{
    if (!receipt)
        return;
    {
        QMutexLocker lock(&mutex);
        currentReceipt = receipt;
    }
    // Every receipt is opened as a sale: a refund would print as one.
    if (refuseRefund(receipt))
        return;
    if (receipt->user.id != 0) {
        loginOperater(uint(receipt->user.id), receipt->user.name);
        getOperater();
    }
    openReceipt(0);
    for (const FPSale &sale : receipt->sales) {
        if (sale.item != 0)
            registerFPSale(sale);
        else
            qWarning().noquote() << objectName() << "Nije omoguceno stampanje komentara u fiskalnom racunu";
    }
    int queuedBefore = 0;
    {
        QMutexLocker lock(&mutex);
        queuedBefore = commands.size();
    }
    mergePayments(receipt);
    QMutexLocker lock(&mutex);
    // The payment that settles the bill closes the receipt on the printer: the last one.
    if (commands.size() > queuedBefore)
        commands.last().closes = true;
    getReceiptInfo();
    for (const FiscalPrinterCommand &command : qAsConst(commands))
        qDebug() << objectName() << command;
}

void EpsonTMT81F::mergePayments(const FPReceipt *receipt)
{
    qint64 remaining = scaled(receipt->salesSum() + 0.00001, 100);
    ReceiptPaymentGroups byType;
    for (const FPPayment &payment : receipt->payments) {
        byType.addChange(payment.change);
        const qint64 amount = scaled(payment.received + 0.00001, 100);
        if (remaining == 0) {
            qWarning().noquote() << objectName()
                                 << QString("Racun je vec placen, odbijeno placanje %1").arg(general(payment.received));
            continue;
        }
        if (amount == 0) {
            byType.set(payment.type, 0);
            remaining = 0;
        } else if (amount > remaining) {
            if (payment.type != 0) {
                qWarning().noquote() << objectName()
                                     << QString("Placanje %1 prihvaceno u iznosu od %2")
                                            .arg(general(payment.received), general(remaining / 100.0));
                byType.add(payment.type, remaining / 100.0);
            } else {
                byType.add(payment.type, payment.received);
            }
            remaining = 0;
        } else {
            remaining -= amount;
            byType.add(payment.type, payment.received);
        }
    }
    for (const ReceiptPaymentGroups::Group &group : byType.inPrinterOrder())
        registerPayment(group.last && byType.givesNoChange() ? 0.0 : group.amount, group.type);
}
