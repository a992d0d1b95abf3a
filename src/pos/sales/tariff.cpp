/*
 * Turns the time since a document's receipt date into document lines. setItemId collects the
 * items, some tied to a weekday mask and a time window, and appendItemsTo walks from the receipt
 * date to now in steps of the interval, adding the item that itemIndex picks for each step. A
 * window refers to its item by position, so the order of the items must not change. testDays makes
 * the same choice over a coming period and only logs it.
 */
#include "pos/sales/tariff.h"

#include "core/object.h"
#include "core/systemclock.h"
#include "trade/catalogue/item.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"

#include <QDebug>

#include <cmath>

namespace {
// "HH:mm:ss" or "HH:mm"; "24:00" (with or without seconds) is the end of the day.
bool parseTariffTime(const QString &text, QTime *time, bool *endOfDay)
{
    *endOfDay = false;
    const QString trimmed = text.trimmed();
    // QTime ends at 23:59:59.999 and cannot hold 24:00, so the end of the day travels as midnight
    // plus a flag.
    if (trimmed == QLatin1String("24:00") || trimmed == QLatin1String("24:00:00")) {
        *time = QTime(0, 0);
        *endOfDay = true;
        return true;
    }
    QTime parsed = QTime::fromString(trimmed, QStringLiteral("HH:mm:ss"));
    if (!parsed.isValid())
        parsed = QTime::fromString(trimmed, QStringLiteral("HH:mm"));
    *time = parsed;
    return parsed.isValid();
}
} // namespace

bool Tariff::Window::matches(const QDateTime &moment) const
{
    // Monday is bit 0 and Sunday bit 6: mask 31 covers Monday to Friday, 96 the weekend.
    if (!(mask & (1 << (moment.date().dayOfWeek() - 1))))
        return false;
    const int at = moment.time().msecsSinceStartOfDay();
    const int start = from.msecsSinceStartOfDay();
    if (untilMidnight)
        return start <= at;
    // The end is excluded, so 08:00-16:00 and 16:00-20:00 do not overlap. A start later than the
    // end matches nothing; a night from 22:00 to 06:00 takes two entries, split at midnight.
    return start <= at && at < to.msecsSinceStartOfDay();
}

Tariff::Tariff(QObject *parent)
    : QObject(parent)
{
}

Tariff::~Tariff() = default;

Item *Tariff::item(int index) const
{
    return index >= 0 && index < itemCount() ? m_items.at(static_cast<size_t>(index)).get() : nullptr;
}

void Tariff::setInterval(int interval)
{
    if (m_interval == interval)
        return;
    m_interval = interval;
    emit intervalChanged(m_interval);
}

void Tariff::setPenalty(bool penalty)
{
    if (m_penalty == penalty)
        return;
    m_penalty = penalty;
    emit penaltyChanged(m_penalty);
}

void Tariff::setOffset(int offset)
{
    if (m_offset == offset)
        return;
    m_offset = offset;
    emit offsetChanged(m_offset);
}

void Tariff::setRemainTarrif(QString remainTarrif)
{
    if (m_remainTarrif == remainTarrif)
        return;
    // The other tariff must already be findable; otherwise the old name and object both stay, so
    // the two keep matching.
    auto *other = qobject_cast<Tariff *>(Object::findObject(remainTarrif));
    if (!other)
        return;
    m_remainTarrif = remainTarrif;
    m_remainTarrifObject = other;
    emit remainTarrifChanged(m_remainTarrif);
}

bool Tariff::parseWindow(const QStringList &parts, Window *window) const
{
    bool fromEnd = false;
    if (!parseTariffTime(parts.at(1), &window->from, &fromEnd) || fromEnd)
        return false;
    if (!parseTariffTime(parts.at(2), &window->to, &window->untilMidnight))
        return false;
    if (parts.size() > 3) {
        bool ok = false;
        window->mask = parts.at(3).trimmed().toInt(&ok, 10);
        if (!ok || window->mask < 0)
            return false;
    }
    return true;
}

// An entry that cannot be read whole adds nothing: half an entry would charge a stay with
// a window nobody configured.
void Tariff::setItemId(QString itemId)
{
    // Each call adds an entry and replaces none. "17-08:00-16:00-31" gives item 17 from 08:00 to
    // 16:00, Monday to Friday; "17" alone adds the item without a window.
    const QStringList parts = itemId.split(QLatin1Char('-'));
    bool ok = false;
    const int id = parts.at(0).trimmed().toInt(&ok, 10);
    Window window;
    if (!ok || (parts.size() > 2 && !parseWindow(parts, &window))) {
        qCritical() << objectName() << "Neispravan zapis tarife, nije dodat:" << itemId;
        return;
    }
    auto item = std::make_unique<Item>();
    item->dbSelect(id);
    if (item->saveState() != Record::Saved) {
        qCritical() << "Nije pronadjena artikal" << id << "za tarifu" << objectName();
        return;
    }
    m_items.push_back(std::move(item));
    m_entries.append(itemId);
    if (parts.size() > 2) {
        window.itemIndex = itemCount() - 1;
        m_windows.append(window);
    }
}

int Tariff::itemIndex(QDateTime moment) const
{
    // Windows are tried in the order they were added and the first match wins. When none matches,
    // the first item is the fallback.
    for (const Window &window : m_windows)
        if (window.matches(moment))
            return window.itemIndex;
    return 0;
}

void Tariff::appendItemsTo(Document *document)
{
    if (!document)
        return;
    if (m_items.empty()) {
        qCritical() << objectName() << "Nijesu dodati artikli";
        return;
    }
    // A step of no length would never reach the present.
    if (m_interval < 1) {
        qCritical() << objectName() << "Interval tarife mora biti veci od nule, artikli nijesu dodati" << m_interval;
        return;
    }
    const QDateTime start = document->receiptDate();
    qDebug() << objectName() << "Dodajem artikle racunu, za period od" << start;
    // A penalty is one unit of the first item, whatever the elapsed time; it needs no receipt date
    // and sets no due date.
    if (m_penalty) {
        document->documentItemModel->addItemId(m_items.front()->id(), 1.0);
        return;
    }
    if (!start.isValid()) {
        qCritical() << objectName() << "Dokument nema datum prijema, artikli nijesu dodati";
        return;
    }
    const QDateTime now = SystemClock::now();
    // With receipt at 10:00, offset 600, interval 3600 and now 12:00, items are added for 10:10
    // and 11:10, and the due date becomes 12:10.
    QDateTime t = start.addSecs(m_offset);
    while (t < now) {
        document->documentItemModel->addItemId(m_items.at(static_cast<size_t>(itemIndex(t)))->id(), 1.0);
        t = t.addSecs(m_interval);
    }
    document->setDueDate(t);
}

void Tariff::testDays(double days)
{
    // The limit bounds the log, which gets one entry per minute: 1 day gives 1440, while zero or a
    // negative number still gives one.
    if (!std::isfinite(days) || std::fabs(days) > 3660) {
        qWarning() << objectName() << "Testiranje tarife: neispravan broj dana" << days;
        return;
    }
    const QDateTime now = SystemClock::now();
    const QDateTime end = now.addSecs(static_cast<qint64>(days * 24 * 60 * 60));
    QDateTime t = now.addSecs(60);
    for (;;) {
        if (Item *found = item(itemIndex(t)))
            qDebug() << objectName() << "Testiranje tarife" << t << found->id() << found->name();
        else
            qDebug() << objectName() << "Testiranje tarife" << t << "Nije pronadjen artikal";
        if (t >= end)
            break;
        t = t.addSecs(60);
    }
}
