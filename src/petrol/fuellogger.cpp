#include "petrol/fuellogger.h"

#include "petrol/fueldocument.h"
#include "trade/catalogue/itemmodel.h"

#include <QDebug>
#include <QLocale>

#include <cmath>

FuelLogger::FuelLogger(QObject *parent)
    : QObject(parent)
{
}

void FuelLogger::addFuelItem(QString fuel, int item)
{
    const auto *article = static_cast<const Item *>(ItemModel::instance()->map.value(item));
    if (!article)
        return;
    m_fuels.insert(fuel, item);
    qDebug() << objectName() << "gorivo/artikal" << fuel << article->name();
}

void FuelLogger::read(QByteArray data)
{
    for (char ch : qAsConst(data))
        readChar(ch);
}

void FuelLogger::discard()
{
    qWarning() << objectName() << "odbaceni podaci" << m_buffer;
    m_buffer.clear();
}

// Noise without a 'd' and records that never end would grow the buffer for as long as the
// line runs: beyond the limit the text is discarded like text before a record.
void FuelLogger::readChar(char ch)
{
    if (ch == 'd') {
        m_state = 1;
        if (!m_buffer.isEmpty())
            discard();
        m_buffer = QStringLiteral("d");
        return;
    }
    const QChar c = QChar::fromLatin1(ch);
    switch (m_state) {
    case 1:
        if (ch == '!')
            m_state = 2;
        else
            m_buffer += c;
        break;
    case 2:
    case 3:
        if (ch == '!') {
            if (++m_state == 4) {
                const QString record = m_buffer;
                m_buffer.clear();
                m_state = 0;
                processData(record);
            }
            return;
        }
        m_buffer += c;
        m_state = 0;
        break;
    default: m_buffer += c; break;
    }
    if (m_buffer.size() > kBufferLimit) {
        discard();
        m_state = 0;
    }
}

// A quantity that is no finite positive number (text, a decimal comma, "nan", "inf", an
// overflow) is refused: it would reach the money of a sale.
void FuelLogger::processData(QString record)
{
    qDebug().noquote() << objectName() + QStringLiteral(" obrada podataka ") + record;
    const int star = record.indexOf(QLatin1Char('*'));
    const int plus = record.indexOf(QLatin1Char('+'));
    const QString quantityText = record.mid(1, star < 0 ? -1 : star - 1);
    const QString code = record.mid(star + 1, plus < 0 ? -1 : plus - star - 1);

    bool ok = false;
    double quantity = QLocale::c().toDouble(quantityText, &ok);
    if (!ok || !std::isfinite(quantity))
        quantity = 0;
    if (quantity <= 0) {
        qCritical().noquote() << objectName() + QStringLiteral(" Neispravna kolicina ") + quantityText;
        return;
    }
    if (!m_fuels.contains(code)) {
        qCritical().noquote() << objectName() + QStringLiteral(" Nije podesena vrsta goriva ") + code;
        return;
    }
    const int itemId = m_fuels.value(code);
    const auto *item = static_cast<const Item *>(ItemModel::instance()->map.value(itemId));
    if (!item) {
        qCritical().noquote() << objectName()
                + QStringLiteral(" Artikal %1 za gorivo %2 ne postoji, kolicina %3 nije prodata")
                      .arg(itemId)
                      .arg(code, quantityText);
        return;
    }
    if (!FuelDocument::write(*item, quantity, item->name(), QString(), objectName()))
        qCritical().noquote() << objectName() + QStringLiteral(" Zapis nije sacuvan: ") + record;
}
