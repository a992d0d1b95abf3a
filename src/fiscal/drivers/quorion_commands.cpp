// The QUORION driver's commands, receipts and the decoding of collected data payloads.
#include "fiscal/drivers/quorion.h"

#include "core/systemclock.h"
#include "fiscal/framework/receiptpaymentgroups.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <functional>

namespace {
// Uses the decimal comma the register expects in amounts: 12.5 gives "12,50". The conversion
// ignores the locale, so the only point to replace is the decimal one.
QByteArray comma2(double amount)
{
    return QByteArray::number(amount, 'f', 2).replace('.', ',');
}

// Adds the quotes only; the text must have been through field() first, or a quote inside it would
// end the field early.
QByteArray quoted(const QString &text)
{
    return '"' + text.toUtf8() + '"';
}

// Runs on the thread the tax model lives on.
void onTaxModel(FiscalTaxModel *model, const std::function<void(FiscalTaxModel *)> &change)
{
    // On the model's own thread the change is done on return; from another thread it is queued and
    // the caller goes on before it is applied. With the model as context, a queued change is
    // dropped if the model is destroyed first.
    QMetaObject::invokeMethod(model, [model, change] { change(model); },
                              model->thread() == QThread::currentThread() ? Qt::DirectConnection
                                                                          : Qt::QueuedConnection);
}
} // namespace

// Texts and key runs.

QString QUORION::field(const QString &text)
{
    // `a;"b"` comes out as `a,'b'`. A second pass changes nothing, which displayLine() relies on.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        if (c == QLatin1Char(';'))
            out += QLatin1Char(',');
        else if (c == QLatin1Char('"'))
            out += QLatin1Char('\'');
        else
            out += c;
    }
    return out;
}

QByteArray QUORION::keyPress(const QString &text)
{
    // "12" gives ";49;50". Each key brings its own leading ";", so a run can be appended straight
    // to a command head. A character above 255 goes as key 0.
    QByteArray keys;
    for (const QChar c : text)
        keys += ';' + QByteArray::number(c.unicode() > 255 ? 0 : c.unicode());
    return keys;
}

QByteArray QUORION::keyPress(int number)
{
    return keyPress(QString::number(number));
}

QByteArray QUORION::keyPress(double number, int round)
{
    QString shown = QString::number(number, 'f', round);
    // Zeros may be cut only behind a point: "100" without decimals has to keep its own. With three
    // decimals, 1.5 goes from "1.500" to "1.5" and is typed ";49;29;53", while "2.000" also loses
    // the bare point.
    if (shown.contains(QLatin1Char('.'))) {
        while (shown.endsWith(QLatin1Char('0')))
            shown.chop(1);
        if (shown.endsWith(QLatin1Char('.')))
            shown.chop(1);
    }
    QByteArray keys;
    for (const QChar c : shown)
        keys += c == QLatin1Char('.') ? QByteArray(";29") : keyPress(QString(c));
    return keys;
}

int QUORION::paymentCode(int type)
{
    // The codes are not the types shifted by one: type 1 maps to 5, while 2 to 4 keep their
    // number. An unknown type gives 0.
    switch (type) {
    case 0: return 1;
    case 1: return 5;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    default: return 0;
    }
}

QByteArray QUORION::paymentData(double amount, int type)
{
    // An amount of zero or less leaves its field empty, which loadReceipt() uses for the rest of
    // the bill: 12.5 of type 1 gives "F2;2;12,50;5", 0 of type 0 gives "F2;2;;1".
    return "F2;2;" + (amount > 0 ? comma2(amount) : QByteArray()) + ';' + QByteArray::number(paymentCode(type));
}

void QUORION::quotedCommand(const QByteArray &head, const QString &text, unsigned short retry)
{
    queue(head + quoted(field(text)), retry, 2000);
}

// Status and reports.

void QUORION::test() { queue("F0", 1, 2000); }
void QUORION::testExtended() { queue("F0;3", 1, 2000); }

void QUORION::xReportInfo()
{
    // The status query is queued ahead of the report query, whose answer decodeSystemReport()
    // turns into xReportCompleted.
    testExtended();
    queue("RSx0000001", 0, 10000);
}

void QUORION::xReport()
{
    xReportInfo();
    queue("F3;1;1", 0, 5000);
}

void QUORION::zReport()
{
    // Queued ahead of the Z report, so the turnover is asked for before the closing command goes
    // out.
    xReportInfo();
    queue("F3;1;0", 0, 10000);
}

void QUORION::sumReportByDate(QDateTime from, QDateTime to)
{
    // Dates go year first here, 5 March 2024 as "240305"; readKlen() sends them day first, as
    // "050324".
    queue("F3;2;" + from.toString("yyMMdd").toLatin1() + ';' + to.toString("yyMMdd").toLatin1(), 0, 5000);
}

void QUORION::detailReportByDate(QDateTime from, QDateTime to)
{
    queue("F3;5;" + from.toString("yyMMdd").toLatin1() + ';' + to.toString("yyMMdd").toLatin1(), 0, 5000);
}

void QUORION::sumReportByNumber(uint from, uint to)
{
    queue("F3;3;" + QByteArray::number(from) + ';' + QByteArray::number(to), 0, 5000);
}

void QUORION::detailReportByNumber(uint from, uint to)
{
    queue("F3;5;" + QByteArray::number(from) + ';' + QByteArray::number(to), 0, 5000);
}

void QUORION::printKlen(QDateTime from, QDateTime to)
{
    queue("F3;5;" + from.toString("yyMMdd").toLatin1() + ';' + to.toString("yyMMdd").toLatin1(), 0, 2000);
}

void QUORION::readKlen(QDateTime from, QDateTime to)
{
    // decodeBufferData() recognises the answer by this command's "RUz120001001", so the two must
    // change together.
    queue("RUz120001001;" + from.toString("ddMMyy").toLatin1() + ';' + to.toString("ddMMyy").toLatin1() + ";0;0", 1,
          60000);
}

void QUORION::writeKlenCommand(QString text)
{
    // The text is a whole command whose ";" separators must survive, so field() is not applied.
    queue(text.toUtf8(), 0, 2000);
}

void QUORION::lastReceiptCopy()
{
    setLastError(QCoreApplication::translate(
        "QUORION", "Funkcija za štampanje duplikata računa ne postoji za ovaj fiskalni štampač"));
}

// Cash, drawer, clock, display, paper.

void QUORION::deposit(double amount)
{
    // The amount is typed in cents without its sign, and the closing key carries the direction:
    // 12.5 gives "U5;1;49;50;53;48;902", and -12.5 the same keys with 901.
    const QString cents = QString::number(std::fabs(amount), 'f', 2).remove(QLatin1Char('.'));
    queue("U5;1" + keyPress(cents) + (amount >= 0 ? ";902" : ";901"), 0, 2000);
}

void QUORION::openDrawer() { queue("F2;11;6;1", 1, 2000); }

void QUORION::setDateTime()
{
    // One clock reading serves both date and time, so the pair cannot straddle midnight.
    const QDateTime now = SystemClock::now();
    queue("U5;1;9" + keyPress(now.toString("ddMMyyyy")) + ";9" + keyPress(now.toString("hhmm")) + ";8", 1, 2000);
}

void QUORION::displayLine(QString text, int line)
{
    quotedCommand(QByteArray("F1;6;2;") + (line == 0 ? "1;" : "2;"), field(text).left(displaySize()), 1);
}

void QUORION::displayFPSale(FPSale sale, double)
{
    const int width = displaySize();
    // The last argument cuts a total wider than the display instead of letting it overflow.
    displayLine(QString::number(sale.total(), 'f', 2).rightJustified(width, QLatin1Char(' '), true), 0);
    displayLine(sale.text.left(width), 1);
}

void QUORION::clearDisplay()
{
    displayLine(QString(), 0);
    displayLine(QString(), 1);
}

void QUORION::paperFeed() { queue("F1;4", 0, 2000); }
void QUORION::paperCut() { queue("F1;5", 1, 2000); }

// Receipts.

void QUORION::setUser(FPUser user)
{
    // The id is folded into 1 to 8: id 0 gives 1, id 7 gives 8, and id 8 shares 1 with id 0.
    quotedCommand("F2;8;" + QByteArray::number((user.id & 7) + 1) + ";;", user.name, 1);
}

void QUORION::printBarCode(QString code)
{
    // Zeros fill short codes on the left, so "123" becomes "0000000000123"; a code longer than 13
    // characters goes uncut.
    queue("F1;7;" + field(code).rightJustified(13, QLatin1Char('0')).toUtf8() + ";3456", 1, 2000);
}

void QUORION::openReceipt(int) { queue("F2;1;0", 1, 2000); }
void QUORION::subtotal() { queue("F2;4", 0, 2000); }
void QUORION::fullPayment() { queue("F2;2;", 0, 2000); }
void QUORION::cancelReceipt() { queue("F2;5;4", 1, 2000); }

void QUORION::closeReceipt()
{
    // The last payment closes the receipt on the register.
}

void QUORION::registerSale(int item, double quantity, double price, double discountPrice, double)
{
    if (item == 0)
        return;
    // Quantity, price in cents and item number are typed as one key run. Two pieces of item 7 at
    // 1.50 give "U5;1;50;2;49;53;48;25;55;10000".
    queue("U5;1" + keyPress(quantity, 3) + ";2" + keyPress(price * 100, 2) + ";25" + keyPress(item) + ";10000", 0, 2000);
    // Without a discount the sale is complete. Quantity and price form the divisor below, so
    // neither may be zero there.
    if (std::fabs(discountPrice) <= 1e-12 || std::fabs(quantity) <= 1e-12 || std::fabs(price) <= 1e-12)
        return;
    // The register takes the percentage of the line, computed from the amount.
    const double percent = std::fabs(discountPrice) / std::fabs(quantity * price) * 100;
    // The sign only picks discount or surcharge; the percentage itself is always positive. The
    // command names no item, so it is queued directly behind its sale.
    const QByteArray kind = discountPrice > 0 ? "1;\"Popust\";" : "2;\"Dodatak\";";
    // The percentage goes in hundredths: 0.30 off 2 x 1.50 is 10.00 percent, sent as "1000".
    queue("F2;6;;" + kind + QByteArray::number(percent, 'f', 2).replace(".", "") + ";;46", 0, 2000);
}

void QUORION::registerPayment(double amount, int type)
{
    // Queued without a role, so this payment is not marked as the closing one, unlike the last
    // payment in loadReceipt().
    queue(paymentData(amount, type), 0, 10000);
}

void QUORION::loadReceipt(FPReceipt *receipt)
{
    // Opened as a sale, a refund would print as one.
    if (refuseRefund(receipt))
        return;
    test();
    setUser(receipt->user);
    printBarCode(QString::number(receipt->id));
    openReceipt();
    for (const FPSale &sale : receipt->sales)
        registerFPSale(sale);
    // Highest type first; the lowest takes the rest of the bill when nothing is given back.
    const ReceiptPaymentGroups payments(receipt->payments);
    if (payments.isEmpty()) {
        // The register closes a receipt only with a payment.
        queue("F2;2;", 0, 2000, kClosing);
        return;
    }
    for (const ReceiptPaymentGroups::Group &group : payments.inPrinterOrder()) {
        // With 10.00 of type 0, 5.00 of type 1 and no change, "F2;2;5,00;5" goes first, then
        // "F2;2;;1" marked as closing. When change is given, the last payment carries its real
        // amount.
        const bool rest = group.last && payments.givesNoChange();
        queue(paymentData(rest ? 0 : group.amount, group.type), 0, 10000, group.last ? kClosing : QString());
    }
}

void QUORION::openTicket()
{
    FiscalPrinter::openTicket();
    queue("F1;1", 1, 2000);
}

void QUORION::printTicketText(QString text)
{
    FiscalPrinter::printTicketText(text);
    quotedCommand("F1;3;", text, 0);
}

void QUORION::closeTicket()
{
    FiscalPrinter::closeTicket();
    queue("F1;2", 1, 2000);
}

// Items and tax rates.

void QUORION::getItem(uint id)
{
    if (QThread::currentThread() != thread()) {
        // Whether the item file is merged is known in the printer's thread.
        QMetaObject::invokeMethod(this, [this, id] { getItem(id); }, Qt::QueuedConnection);
        return;
    }
    // The merge has to be queued ahead of the read. Until the flag is set, each read brings its
    // own merge.
    if (!m_itemsMerged)
        mergeItems();
    queue("D10000;" + QByteArray::number(id), 1, 2000);
}

void QUORION::setItem(FPItem item)
{
    // Tax groups count from 1 on the register, and decodeItem() takes the 1 off again. Item 7
    // "Kafa" with tax 1 at 1.5 gives `U10000;7;"Kafa";;2;;;1,50`.
    queue("U10000;" + QByteArray::number(item.id) + ';' + quoted(field(item.name)) + ";;"
              + QByteArray::number(item.tax + 1) + ";;;" + comma2(item.price),
          0, 10000);
}

void QUORION::mergeItems() { queue("CPM", 0, 10000); }

void QUORION::deleteAllItems()
{
    qWarning().noquote() << objectName() << "Pokrenuto brisanje artikala";
    FiscalPrinter::deleteAllItems();
    queue("CPX", 0, 10000);
}

void QUORION::getTaxRate(int index)
{
    // The index goes as one raw byte counted from 1, so 0 asks for 1 and 7 for 8.
    // decodeBufferData() matches the first four bytes.
    QByteArray read("PR\x01\x04\x01", 5);
    read += char(index + 1);
    read += char(0x01);
    queue(read, 1, 2000);
}

void QUORION::getTaxRates()
{
    // The model is emptied before the reads are queued, because each answer adds its own rate.
    onTaxModel(&taxModel, [](FiscalTaxModel *model) { model->clear(); });
    for (int index = 0; index < 8; ++index)
        getTaxRate(index);
}

// Collected data payloads.

void QUORION::decodeBufferData()
{
    qDebug().noquote() << objectName() << "Obrada prikupljenih podataka";
    // The payload is decoded by the command that asked for it, so this must run while that command
    // is still in `sentCommand`.
    const QByteArray current = sentCommand.data;
    QByteArray data = m_collectedData;
    // Emptied before decoding, so that anything the decoders' signals set off finds no old data.
    m_collectedData.clear();
    if (current.startsWith("PR")) {
        if (current.startsWith(QByteArray("PR\x01\x04", 4)))
            decodeTaxRate(data);
        else if (current.startsWith(QByteArray("PR\x01\xF4", 4)))
            qCritical().noquote() << objectName() << "Procitaj artikal " << QString::fromLatin1(data.toHex());
        else
            qCritical().noquote() << objectName() << "Komanda programiranja " << QString::fromLatin1(data.toHex());
    } else if (current.startsWith("D10000;")) {
        decodeItem(current, data);
    } else if (current.startsWith("RS")) {
        decodeSystemReport(data);
    } else if (current.startsWith("RUz120001001")) {
        emit receivedKlen(QString::fromUtf8(data));
    } else {
        qCritical().noquote() << objectName() << "Nepoznato pitanje buffer data" << QString::fromUtf8(data);
    }
}

void QUORION::decodeTaxRate(QByteArray data)
{
    // The line feed that closed the payload is no part of the record.
    if (data.endsWith('\n'))
        data.chop(1);
    int index = -1;
    quint32 rate = 0;
    if (data.size() > 5) {
        // Byte 5 holds the index counted from 1. Zero, a value with the top bit set and a payload
        // too short to have the byte all end below zero and are rejected below.
        index = int(qint8(data.at(5))) - 1;
        // Three bytes, lowest first: D0 07 00 makes 2000, which is 20.00 percent.
        const QByteArray bytes = data.mid(33, 3);
        for (int i = bytes.size() - 1; i >= 0; --i)
            rate = (rate << 8) | quint8(bytes.at(i));
    }
    const double percent = rate / 100.0;
    qDebug().noquote() << objectName() << "Tax " << index << percent;
    if (index < 0) {
        qWarning().noquote() << objectName() << "Poreska stopa bez indeksa odbacena";
        return;
    }
    onTaxModel(&taxModel, [index, percent](FiscalTaxModel *model) {
        model->insert(index, percent, QString());
        model->resetModel();
    });
    // Index 7 is the last of the eight rates getTaxRates() asks for, so its answer lowers the
    // flag.
    if (index > 6)
        flagBit(0x20, false);
}

void QUORION::decodeItem(const QByteArray &current, const QByteArray &data)
{
    const QList<QByteArray> fields = data.split(';');
    // The id asked for comes from the command, "D10000;42" giving 42, and is checked against the
    // one in the answer.
    const uint requested = current.split(';').value(1).toUInt();
    FPItem read;
    read.id = fields.value(1).trimmed().toUInt();
    // `"Kafa"` loses its opening quote here and its closing one in the chop below; anything from a
    // NUL on is dropped in between.
    QByteArray name = fields.value(2).mid(1);
    const int zero = name.indexOf('\0');
    if (zero >= 0)
        name.truncate(zero);
    read.name = QString::fromUtf8(name);
    read.name.chop(1);
    read.tax = fields.value(4).trimmed().toInt() - 1;
    read.price = QString::fromUtf8(fields.value(7)).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    // value() yields an empty field for a missing one, so a short record parses without failing;
    // the size check keeps it from passing as an item with price 0.
    if (read.id == requested && fields.size() > 7) {
        itemReceived(read);
        return;
    }
    if (read.id == requested)
        qWarning().noquote() << objectName() << "Nepotpun zapis artikla " << requested;
    else if (read.id != 0)
        qWarning().noquote() << objectName() << "Izvrseno citanje jednog " << requested << "artikla stigao drugi..."
                             << read.id << read.name;
    // A read that failed is still answered, with an item that holds only the requested id. An
    // answer with id 0 gets here without a warning.
    FPItem missing;
    missing.id = requested;
    itemReceived(missing);
}

void QUORION::decodeSystemReport(const QByteArray &data)
{
    const QString name = objectName();
    for (const QByteArray &line : data.split('\n')) {
        qDebug().noquote() << name << "linija sistemskog izvjestaja " << QString::fromUtf8(line);
        if (!line.startsWith("1;1;1;1;1;"))
            continue;
        // The turnover is the ninth field, with a decimal comma: "123,45" is read as 123.45.
        const QList<QByteArray> fields = line.split(';');
        if (fields.size() <= 8) {
            qCritical().noquote() << name << "Nema dovoljno podataka za promet";
            continue;
        }
        m_reportedTotal = QString::fromUtf8(fields.at(8)).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        qInfo().noquote() << name << "Promet " << QString::number(m_reportedTotal, 'f', 2);
        // Emitted for each matching line; a report without one emits nothing and keeps the former
        // total.
        emit xReportCompleted(m_reportedTotal);
    }
}
