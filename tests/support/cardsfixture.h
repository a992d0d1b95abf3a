#pragma once

#include "core/systemclock.h"
#include "trade/cards/cardmodel.h"
#include "trade/cards/cardreader.h"
#include "trade/partners/subjectmodel.h"

#include <QStringList>
#include <QTimer>

/// Fresh process-wide card and subject models, empty and never loaded from a database, and
/// the clock fixed at `start`; all undone again when the fixture goes. Declare readers after
/// it, so they go first.
class CardsFixture
{
public:
    CardsFixture()
    {
        SystemClock::setFixed(start);
        dropModels();
        CardModel::one = new CardModel;
        SubjectModel::one = new SubjectModel;
    }
    ~CardsFixture()
    {
        dropModels();
        SystemClock::reset();
    }

    static void dropModels()
    {
        delete CardModel::one;
        CardModel::one = nullptr;
        delete SubjectModel::one;
        SubjectModel::one = nullptr;
    }

    static Subject *addSubject(int id, const QString &name)
    {
        auto *subject = new Subject;
        subject->setId(id);
        subject->setName(name);
        SubjectModel::one->add(subject);
        return subject;
    }

    /// A card of the card model, as if loaded from the table.
    static Card *addCard(int id, const QString &code, const QString &type, int subjectId = 0)
    {
        auto *card = new Card;
        card->setId(id);
        card->setCode(code);
        card->setType(type);
        card->setName(QStringLiteral("Kartica %1").arg(id));
        card->setSubjectId(subjectId);
        card->setSaveState(Record::Saved);
        CardModel::one->add(card, false);
        return card;
    }

    /// The range timer of `reader`, fired now as its time-out would fire it.
    static QTimer *rangeTimer(CardReader *reader)
    {
        return reader->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    }
    static void fireRangeTimer(CardReader *reader)
    {
        QMetaObject::invokeMethod(rangeTimer(reader), "timeout", Qt::DirectConnection);
    }

    const QDateTime start = QDateTime(QDate(2026, 12, 17), QTime(11, 0, 0, 250), Qt::UTC);
};

/// The signals of a card reader in the order they came, as "name(argument)": a card by
/// its code, a holder by its name.
class ReaderEvents
{
public:
    explicit ReaderEvents(CardReader *reader)
    {
        QObject::connect(reader, &CardReader::codeDetected, [this](const QString &c) { add("codeDetected", c); });
        QObject::connect(reader, &CardReader::inRangeChanged,
                         [this](int n) { add("inRangeChanged", QString::number(n)); });
        QObject::connect(reader, &CardReader::cardIn, [this](Card *c) { add("cardIn", c->code()); });
        QObject::connect(reader, &CardReader::cardOut, [this](Card *c) { add("cardOut", c->code()); });
        QObject::connect(reader, &CardReader::subjectIn, [this](Subject *s) { add("subjectIn", s->name()); });
        QObject::connect(reader, &CardReader::subjectOut, [this](Subject *s) { add("subjectOut", s->name()); });
        QObject::connect(reader, &CardReader::success, [this] { events << QStringLiteral("success"); });
        QObject::connect(reader, &CardReader::failure, [this] { events << QStringLiteral("failure"); });
    }
    QStringList take() { return std::exchange(events, QStringList()); }
    /// The codes the reader detected so far.
    QStringList codes() const { return events.filter(QStringLiteral("codeDetected(")); }

    QStringList events;

private:
    void add(const char *name, const QString &argument)
    {
        events << QStringLiteral("%1(%2)").arg(QLatin1String(name), argument);
    }
};
