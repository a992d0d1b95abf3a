// The HCP driver's commands: receipts, items, tax rates, reports, clock and free text.
#include "fiscal/drivers/hcpbest.h"

#include "core/money.h"
#include "core/systemclock.h"
#include "io/command.h"

#include <QThread>
#include <QtEndian>

namespace {
const QDateTime kEpoch2000(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);

// The printer's amounts in whole cents, halves upward.
qint64 cents(double amount)
{
    return Money::halfUp(amount * 100);
}

QString withoutControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            out += c;
    }
    return out;
}
} // namespace

QByteArray HCPBest::le32(qint64 value)
{
    const qint32 v = qToLittleEndian(qint32(value));
    return QByteArray(reinterpret_cast<const char *>(&v), 4);
}

QByteArray HCPBest::sinceEpoch2000(const QDateTime &when)
{
    const qint64 v = qToLittleEndian(kEpoch2000.msecsTo(when));
    return QByteArray(reinterpret_cast<const char *>(&v), 8);
}

QByteArray HCPBest::cutUtf8(const QByteArray &bytes, int most)
{
    if (bytes.size() <= most)
        return bytes;
    // Back to the start of the character the cut would split (continuation bytes are 10xxxxxx).
    int cut = most;
    while (cut > 0 && (quint8(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    return bytes.left(cut);
}

QByteArray HCPBest::nameBytes(const QString &name)
{
    return cutUtf8(withoutControls(name).trimmed().toUtf8(), kNameBytes);
}

// Clock, reports, tests.

void HCPBest::setDateTime()
{
    queueCommand(0x01, sinceEpoch2000(SystemClock::now()), QStringLiteral("Postavljanje datuma i vremena"), 1000, 0);
}

void HCPBest::test()
{
    queueCommand(0x38, QByteArray(), QStringLiteral("Test (uzmi stanje racuna)"), 1000, 5);
}

void HCPBest::printConfig()
{
    queueCommand(0x70, QByteArray(1, '\0'), QStringLiteral("Test veze"), 1000, 5);
}

void HCPBest::zReport()
{
    queueCommand(0x58, QByteArray(), QStringLiteral("Dnevni izvjestaj"), 10000, 0);
}

void HCPBest::xReport()
{
    queueCommand(0x59, QByteArray(), QStringLiteral("Presjek stanja"), 10000, 0);
}

void HCPBest::xReportInfo()
{
    xReport();
}

void HCPBest::sumReportByDate(QDateTime from, QDateTime to)
{
    queueCommand(0x5A, sinceEpoch2000(from) + sinceEpoch2000(to), QStringLiteral("Periodicni izvjestaj po datumu"),
                 10000, 0);
}

void HCPBest::detailReportByDate(QDateTime from, QDateTime to)
{
    sumReportByDate(from, to);
}

void HCPBest::printText(QString text)
{
    // The length byte counts the 00h in front, the code, 00h FFh and the text.
    queueCommand(0x1A, QByteArray("\x00\xFF", 2) + cutUtf8(translateToPrinter(withoutControls(text)), 0xFF - 4),
                 QStringLiteral("Stampaj tekst"), 10000, 0);
}

void HCPBest::getUser(int id)
{
    queueCommand(0x24, QByteArray(), QStringLiteral("Citanje kasira ") + QString::number(id), 1000, 0);
}

void HCPBest::decodeReceiptStatus(QByteArray bytes)
{
    qDebug().noquote() << objectName() << "//TODO Analiziraj stanje racuna" << QString::fromLatin1(bytes.toHex(' '));
}

// What this register does not have.

void HCPBest::lastReceiptCopy() {}
void HCPBest::deposit(double) {}
void HCPBest::openDrawer() {}
void HCPBest::sumReportByNumber(uint, uint) {}
void HCPBest::detailReportByNumber(uint, uint) {}
void HCPBest::displayFPSale(FPSale, double) {}
void HCPBest::clearDisplay() {}
void HCPBest::setTaxRates() {}
void HCPBest::openReceipt(int) {}
void HCPBest::closeReceipt() {}

// A receipt that is not fiscal goes out as free text, line by line; its last line closes it.

void HCPBest::printTicketText(QString text)
{
    FiscalPrinter::printTicketText(text);
    printText(text);
}

void HCPBest::closeTicket()
{
    FiscalPrinter::closeTicket();
    m_closing = lastQueued();
}

// Items and tax rates.

void HCPBest::getItem(uint id)
{
    // The register cannot be asked: every item counts as missing and is programmed.
    FPItem missing;
    missing.id = id;
    itemReceived(missing);
}

void HCPBest::setItem(FPItem item)
{
    const QByteArray name = nameBytes(item.name);
    QByteArray data = le32(item.id);
    data += QByteArray(8, char(0xFF));
    data += name;
    data += '\0';
    data += char(item.tax * 16);
    data += le32(cents(item.price));
    queueCommand(0x0C, data, QStringLiteral("Programiranje artikla %1 %2").arg(item.id).arg(QString::fromUtf8(name)), 1000,
                 0);
}

void HCPBest::deleteAllItems()
{
    if (QThread::currentThread() != thread()) {
        // The programmed prices belong to the printer's thread.
        QMetaObject::invokeMethod(this, [this] { deleteAllItems(); }, Qt::QueuedConnection);
        return;
    }
    FiscalPrinter::deleteAllItems();
    m_programmedPrices.clear();
    queueCommand(0x0E, QByteArray(), QStringLiteral("Brisanje svih artikala"), 10000, 0);
}

void HCPBest::getTaxRates()
{
    queueCommand(0x20, QByteArray(), QStringLiteral("Citanje poreskih stopa"), 1000, 5);
}

void HCPBest::decodeTaxRates(QByteArray data)
{
    QList<double> rates;
    // Only the rates whose two bytes came.
    for (int j = 0; j < 5 && 2 * j + 1 < data.size(); ++j) {
        const double rate = (quint8(data.at(2 * j)) | quint8(data.at(2 * j + 1)) << 8) / 100.0;
        qDebug().noquote() << objectName() << "Tax id" << j << rate;
        rates << rate;
    }
    if (rates.size() < 5)
        qWarning().noquote() << objectName() << "Odgovor sa poreskim stopama je kratak:" << data.size() << "bajtova";
    FiscalTaxModel *model = &taxModel;
    QMetaObject::invokeMethod(model, [model, rates] { model->setTaxList(rates); },
                              model->thread() == QThread::currentThread() ? Qt::DirectConnection
                                                                          : Qt::QueuedConnection);
    qInfo().noquote() << objectName() << (currentCommand ? currentCommand->name() : QString()) << " Uspjesno";
}

// Receipts.

void HCPBest::registerSale(int item, double quantity, double, double, double)
{
    queueCommand(0x30, le32(item) + le32(Money::halfUp(quantity * 1000)), QStringLiteral("Prodaja artikla"), 10000, 0);
}

void HCPBest::cancelReceipt()
{
    queueCommand(0x30, QByteArray("\xFF\x00\x00\x00\xE8\x03\x00\x00", 8), QStringLiteral("Otkazi racun"), 10000, 0);
}

// A receipt left open takes the next one's sales as its own. The register's receipt state
// (its answer to 38h) is not read, so the cancel goes out whenever one may be open: with none
// open the register refuses it with "receipt not started", which the next receipt ignores.
void HCPBest::cancelLeftReceipt()
{
    qWarning().noquote() << objectName() << "Ponistavam racun koji je mozda ostao otvoren na kasi";
    cancelReceipt();
    m_leftCancel = lastQueued();
}

void HCPBest::registerPayment(double amount, int type)
{
    const char kind = type == 3 ? 2 : type == 4 ? 3 : 1;
    queueCommand(0x33, le32(cents(amount)) + kind, QStringLiteral("Placanje"), 10000, 0);
}

Command *HCPBest::lastQueued()
{
    QMutexLocker lock(&mutex);
    return m_queue.isEmpty() ? nullptr : m_queue.last();
}

QString HCPBest::receiptError(const FPReceipt *receipt) const
{
    for (const FPSale &sale : receipt->sales) {
        if (sale.item == 0 || qFuzzyCompare(sale.total() + 1, 1.0))
            continue;
        const qint64 unit = cents(sale.total() / sale.quantity);
        if (cents(unit / 100.0 * sale.quantity) != cents(sale.total()))
            return tr("Cijena stavke se ne moze zadati tako da kolicina da iznos stavke: %1").arg(sale.text);
    }
    return QString();
}

// The register charges the price it holds: each line goes out at its net unit price, the
// item programmed at that price first when the register may hold another.
void HCPBest::loadReceipt(FPReceipt *receipt)
{
    // Sold as a sale, a refund would print as one.
    if (refuseRefund(receipt))
        return;
    const QString error = receiptError(receipt);
    if (!error.isEmpty()) {
        setLastError(error);
        completeReceipt(false);
        return;
    }
    QMap<int, qint64> prices = m_programmedPrices;
    for (const FPSale &sale : receipt->sales) {
        if (sale.item != 0 && !qFuzzyCompare(sale.total() + 1, 1.0)) {
            const qint64 unit = cents(sale.total() / sale.quantity);
            if (!prices.contains(sale.item) || prices.value(sale.item) != unit) {
                FPItem item = receipt->items.value(sale.item);
                item.id = quint32(sale.item);
                if (item.name.isEmpty())
                    item.name = sale.text;
                if (!receipt->items.contains(sale.item))
                    item.tax = sale.tax;
                item.price = unit / 100.0;
                setItem(item);
                prices.insert(sale.item, unit);
            }
        }
        registerFPSale(sale);
    }
    m_closing.clear();
    Command *last = nullptr;
    for (const FPPayment &payment : receipt->payments) {
        registerFPPayment(payment);
        last = lastQueued();
    }
    if (receipt->payments.isEmpty()) {
        // The register closes a receipt only with a payment.
        registerPayment(receipt->salesSum(), 0);
        last = lastQueued();
    }
    m_closing = last;
    if (m_closing)
        receiptCloseQueued();
}
