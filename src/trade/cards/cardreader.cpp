#include "trade/cards/cardreader.h"
#include "db/synctabletemplate.h"

#include "core/systemclock.h"
#include "io/port.h"
#include "trade/cards/cardmodel.h"

#include <QDebug>
#include <QTimer>

namespace {
// The range timer fires a little after the earliest card is due, never just before it.
constexpr int kTimerMarginMs = 100;
constexpr int kHolderlessValidityYears = 50;
} // namespace

CardReader::CardReader(QObject *parent)
    : CommandDevice(parent)
    , m_rangeTimer(new QTimer(this))
    , m_port(new Port(this))
{
    m_rangeTimer->setSingleShot(true);
    connect(m_rangeTimer, &QTimer::timeout, this, &CardReader::updateList);
    is(QStringLiteral("Port"), m_port);
    // The inner port carries the reader's name, so its log lines name the reader.
    connect(this, &QObject::objectNameChanged, m_port, &QObject::setObjectName);
    connect(m_port, &Port::received, this, [this](const QByteArray &bytes) { checkCode(codeText(bytes)); });
}

CardReader::~CardReader()
{
    // A card left marked present would never leave the model's new cards again.
    for (Card *card : m_range.keys()) {
        card->present = false;
        SyncTable::release(card, this);
    }
}

QString CardReader::codeText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), qstrnlen(bytes.constData(), uint(bytes.size())));
}

void CardReader::setType(const QString &type)
{
    if (m_type == type)
        return;
    m_type = type;
    emit typeChanged(type);
}

void CardReader::setRetention(int retention)
{
    if (m_retention == retention)
        return;
    m_retention = retention;
    emit retentionChanged(retention);
}

void CardReader::onSuccess()
{
    emit success();
}

void CardReader::onFailure()
{
    emit failure();
}

void CardReader::checkCode(const QString &code)
{
    // Cards whose time is over leave before this read counts, so a card read again after
    // its retention comes in anew.
    updateList();
    emit codeDetected(code);
    CardModel *model = CardModel::instance();
    Card *card = model->findCard(code, m_type);
    if (!card) {
        card = new Card;
        card->setCode(code);
        card->setType(m_type);
        qInfo() << objectName() << "Detektovana nova kartica" << code;
        model->add(card, true);
    }
    // A card without holder shows when and where it was read last.
    if (card->subjectId() == 0) {
        const QDateTime now = SystemClock::now();
        card->setValidFrom(now);
        card->setValidUntil(now.addYears(kHolderlessValidityYears));
        card->setName(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') + objectName());
    }
    checkCard(card);
}

void CardReader::checkCard(Card *card)
{
    const QDateTime now = SystemClock::now();
    auto held = m_range.find(card);
    if (held != m_range.end()) {
        qDebug() << objectName() << "Ponovljeno citanje kartice dok je jos u polju" << held.value() << card->name();
        held.value() = now;
        updateList();
        return;
    }
    card->present = true;
    card->registerObserver(this);
    m_range.insert(card, now);
    qInfo() << objectName() << "Detektovana kartica: " << card->code() << card->name();
    emit inRangeChanged(m_range.size());
    emit cardIn(card);
    if (card->active()) {
        if (Subject *holder = card->subject())
            emit subjectIn(holder);
    } else {
        qDebug() << objectName() << "Kartica nije aktivna: " << card->code() << card->name();
    }
    updateList();
}

void CardReader::leave(Card *card)
{
    card->present = false;
    emit cardOut(card);
    qDebug() << objectName() << "Kartica vise nije u polju " << card->name();
    m_range.remove(card);
    emit inRangeChanged(m_range.size());
    if (card->active()) {
        if (Subject *holder = card->subject())
            emit subjectOut(holder);
    }
    // The reader held the card only while it was in range: a card the model has let go
    // meanwhile is freed here, and one the model lets go later is freed by the model.
    SyncTable::release(card, this);
}

// Receivers of the signals may read codes again from inside the pass: the pass walks a
// copy of the range table and looks each card up anew before it lets it go.
void CardReader::updateList()
{
    const QList<Card *> cards = m_range.keys();
    for (Card *card : cards) {
        auto held = m_range.constFind(card);
        if (held == m_range.constEnd())
            continue;
        if (held.value().msecsTo(SystemClock::now()) >= m_retention)
            leave(card);
    }
    if (m_range.isEmpty())
        return;
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const QDateTime &seen : qAsConst(m_range))
        earliest = qMin(earliest, seen.toMSecsSinceEpoch());
    const qint64 due = qMax<qint64>(0, earliest + m_retention - SystemClock::currentMSecsSinceEpoch());
    m_rangeTimer->start(int(qMin<qint64>(due + kTimerMarginMs, std::numeric_limits<int>::max())));
}
