#include "fiscal/drivers/fp700bih.h"

#include <QStringList>

FP700BiH::FP700BiH(QObject *parent)
    : Datecs(parent)
{
    setTextSize(46);
    setItemSize(36);
    setItemCount(99500);
    setCountry(QStringLiteral("BA"));
    defineStatus(6, QStringLiteral("IOSA broj postavljen (BiH)"), QVariant());
}

void FP700BiH::setIosa(QString iosa)
{
    if (m_iosa == iosa)
        return;
    m_iosa = iosa;
    emit iosaChanged(iosa);
}

void FP700BiH::setItem(FPItem item)
{
    const QString price = amount(item.price == 0 ? 1.0 : item.price);
    queue('k', ("p" + QString(QChar('A' + item.tax)) + QString::number(item.id) + ',' + price + ','
                + field(item.name, true).left(itemSize()))
                   .toUtf8());
}

void FP700BiH::openReceipt(int rid)
{
    QString data;
    if (m_iosa.isEmpty())
        qCritical() << objectName() << "Nije podesen iosa broj";
    else
        data = field(m_iosa) + ',';
    const int number = operatorNumber() & 31;
    data += QString::number(number == 0 ? 32 : number) + ',' + password() + ",1";
    if (rid != 0)
        data += ',' + QString::number(rid);
    queue('0', data.toUtf8());
}

void FP700BiH::registerSale(int item, double qty, double price, double discountPrice, double discountPercent)
{
    queue('k', ("C" + QString::number(item) + ',' + amount(price)).toUtf8());
    QString data = QStringLiteral("S");
    if (qty < 0)
        data += '-';
    data += QString::number(item) + '*' + quantity(qty);
    if (discountPercent != 0)
        data += ',' + amount(-discountPercent);
    else if (discountPrice != 0 && qty * price != 0)
        data += ',' + amount(-(discountPrice / (qty * price) * 100));
    queue('4', data.toUtf8());
}

void FP700BiH::sendCustomer(FPCustomer customer)
{
    sendCustomer(customer.code, customer.name, customer.address);
}

// The printer prints the address on lines of the paper's width; it wants at least two.
void FP700BiH::sendCustomer(QString code, QString name, QString address)
{
    QString data = field(code) + ',' + field(name);
    QStringList lines;
    QString line;
    for (const QString &word : field(address, true).split(' ')) {
        if (line.size() + word.size() >= textSize()) {
            lines << line;
            line.clear();
        }
        line = line.isEmpty() ? word : line + ' ' + word;
    }
    if (!line.isEmpty())
        lines << line;
    while (lines.size() < 2)
        lines << QStringLiteral(" ");
    for (const QString &l : lines)
        data += '\t' + l;
    queue('7', data.toUtf8());
}
