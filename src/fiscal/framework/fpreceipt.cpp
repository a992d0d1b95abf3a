#include "fiscal/framework/fpreceipt.h"

#include "core/money.h"

namespace {

// Whole cents as the line counts them (a signed 32-bit number, halves up), as an amount.
double roundToCents(double value)
{
    return Money::halfUp32(value * 100) / 100.0;
}

QByteArray spacedHex(const QString& text)
{
    return text.toUtf8().toHex(' ');
}

} // namespace

bool FPItem::operator==(const FPItem& other) const
{
    if (id != other.id) {
        qDebug() << "id se razlikuje" << id << other.id;
        return false;
    }
    if (name != other.name) {
        qDebug().noquote() << "naziv se razlikuje \n"
                           << name << spacedHex(name) << "\n"
                           << other.name << spacedHex(other.name) << "\n";
        return false;
    }
    if (tax != other.tax) {
        qDebug() << "poreska stopa se razlikuje" << tax << other.tax;
        return false;
    }
    return true;
}

QDebug operator<<(QDebug debug, const FPItem& item)
{
    QDebugStateSaver saver(debug);
    debug << "FPItem: " << item.id << item.name << item.price << QChar(QLatin1Char('A').unicode() + item.tax);
    return debug;
}

double FPSale::totalNoDiscount() const
{
    return quantity * price;
}

double FPSale::discount() const
{
    if (discountPercent == 0)
        return discountPrice;
    return Money::halfUp32(quantity * price * discountPercent) / 100.0 + discountPrice;
}

double FPSale::total() const
{
    // The millionth lifts values that floating point leaves just below a half cent.
    return roundToCents(quantity * price - discount() + 0.000001);
}

FPReceipt::FPReceipt(QObject* parent)
    : QObject(parent)
{
}

void FPReceipt::clear()
{
    id = 0;
    returnId = 0;
    fiscal = true;
    setQueued(false);
    setPrinting(false);
    setFiscalId(0);
    setAnswered(false);
    m_progress.storeRelease(0);
    setLastError(QString(""));
    user = FPUser();
    customer = FPCustomer();
    sales.clear();
    payments.clear();
    items.clear();
    code = QString("");
}

double FPReceipt::salesSum() const
{
    double sum = 0;
    for (const FPSale& sale : sales) {
        if (sale.item > 0)
            sum += sale.total();
    }
    return sum;
}

double FPReceipt::paymentsSum() const
{
    double sum = 0;
    for (const FPPayment& payment : payments) {
        if (payment.received == 0)
            return salesSum();
        sum += payment.received;
    }
    return sum;
}

void FPReceipt::setQueued(bool queued)
{
    if (m_queued == queued)
        return;
    m_queued = queued;
    emit queuedChanged(queued);
}

void FPReceipt::setPrinting(bool printing)
{
    if (m_printing == printing)
        return;
    m_printing = printing;
    emit printingChanged(printing);
}

void FPReceipt::setFiscalId(int fiscalId)
{
    if (m_fiscalId == fiscalId)
        return;
    m_fiscalId = fiscalId;
    emit fiscalIdChanged(fiscalId);
}

void FPReceipt::notifyCompleted()
{
    emit completed();
}

void FPReceipt::notifyFailed()
{
    emit failed();
}

void FPReceipt::setLastError(QString lastError)
{
    if (m_lastError == lastError)
        return;
    m_lastError = lastError;
    emit lastErrorChanged(lastError);
}
