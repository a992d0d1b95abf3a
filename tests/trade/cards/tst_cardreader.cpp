// The card reader base: finding or adding the card of a read code, the cards in range with
// their in and out signals on the fixed clock, holders and validity, and codes that come
// through the reader's inner port from a serial line.
#include "cardsfixture.h"
#include "io/port.h"
#include "io/serialport.h"
#include "logcapture.h"
#include "sim/ptydevice.h"

#include <QRegularExpression>
#include <QtTest>

class TestCardReader : public QObject
{
    Q_OBJECT

private slots:
    void aNewCodeComesInAndLeaves()
    {
        CardsFixture fixture;
        CardReader reader;
        reader.setObjectName(QStringLiteral("Ulaz"));
        ReaderEvents events(&reader);
        LogCapture log;

        reader.checkCode(QStringLiteral("04A1B2C3"));
        QCOMPARE(events.take(), (QStringList { "codeDetected(04A1B2C3)", "inRangeChanged(1)", "cardIn(04A1B2C3)" }));
        Card *card = CardModel::one->at(0);
        QCOMPARE(card->uid(), QStringLiteral("barcode:04A1B2C3"));
        QCOMPARE(card->id(), -1);
        QCOMPARE(card->saveState(), Record::New);
        QVERIFY(card->present);
        QVERIFY(card->isObserver(&reader));
        QCOMPARE(reader.inRange(), 1);
        // A holder-less card shows when and where it was read.
        const QString readAt = fixture.start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(card->name(), readAt + QStringLiteral(" Ulaz"));
        QCOMPARE(card->validFrom(), fixture.start);
        QCOMPARE(card->validUntil(), fixture.start.addYears(50));
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("\"Ulaz\" Detektovana nova kartica \"04A1B2C3\"")));
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("\"Ulaz\" Detektovana kartica:  \"04A1B2C3\"")));

        QTimer *timer = CardsFixture::rangeTimer(&reader);
        QVERIFY(timer->isActive());
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), 2100);
        SystemClock::advance(1999);
        CardsFixture::fireRangeTimer(&reader);
        QVERIFY(events.take().isEmpty());
        QCOMPARE(timer->interval(), 101);
        SystemClock::advance(1);
        CardsFixture::fireRangeTimer(&reader);
        QCOMPARE(events.take(), (QStringList { "cardOut(04A1B2C3)", "inRangeChanged(0)" }));
        QVERIFY(!card->present);
        // Out of range the reader holds the card no longer; the model does.
        QVERIFY(!card->isObserver(&reader));
        QVERIFY(card->isObserver(CardModel::one));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"Ulaz\" Kartica vise nije u polju  \"%1 Ulaz\"").arg(readAt)));
    }

    void repeatedReadsRefreshWithoutSignals()
    {
        CardsFixture fixture;
        CardReader reader;
        ReaderEvents events(&reader);
        LogCapture log;
        for (int second = 0; second < 3; ++second) {
            reader.checkCode(QStringLiteral("77"));
            SystemClock::advance(1000);
        }
        QCOMPARE(events.take(), (QStringList { "codeDetected(77)", "inRangeChanged(1)", "cardIn(77)", "codeDetected(77)",
                                               "codeDetected(77)" }));
        QCOMPARE(CardModel::one->rowCount(), 1);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Ponovljeno citanje kartice dok je jos u polju")));
        // Each read of a holder-less card renames it after that read.
        QCOMPARE(CardModel::one->at(0)->name(),
                 fixture.start.addSecs(2).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

        // The last read was 1000 ms ago: the card stays until 2000 ms after it.
        CardsFixture::fireRangeTimer(&reader);
        QVERIFY(events.take().isEmpty());
        QCOMPARE(CardsFixture::rangeTimer(&reader)->interval(), 1100);
        SystemClock::advance(1000);
        CardsFixture::fireRangeTimer(&reader);
        QCOMPARE(events.take(), (QStringList { "cardOut(77)", "inRangeChanged(0)" }));
    }

    void aReadAfterTheRetentionBeforeTheTimerComesInAgain()
    {
        CardsFixture fixture;
        CardReader reader;
        ReaderEvents events(&reader);
        reader.checkCode(QStringLiteral("77"));
        events.take();
        SystemClock::advance(2500);
        reader.checkCode(QStringLiteral("77"));
        QCOMPARE(events.take(), (QStringList { "cardOut(77)", "inRangeChanged(0)", "codeDetected(77)",
                                               "inRangeChanged(1)", "cardIn(77)" }));
    }

    void cardsDueTogetherLeaveInOnePass()
    {
        CardsFixture fixture;
        CardReader reader;
        ReaderEvents events(&reader);
        reader.checkCode(QStringLiteral("A"));
        reader.checkCode(QStringLiteral("B"));
        SystemClock::advance(500);
        reader.checkCode(QStringLiteral("C"));
        events.take();
        SystemClock::advance(1500);
        CardsFixture::fireRangeTimer(&reader);
        QStringList left = events.take();
        QCOMPARE(left.size(), 4);
        QVERIFY(left.contains("cardOut(A)") && left.contains("cardOut(B)"));
        QCOMPARE(left.last(), QStringLiteral("inRangeChanged(1)"));
        QCOMPARE(CardsFixture::rangeTimer(&reader)->interval(), 600);
    }

    void zeroRetentionLetsTheCardGoAtOnce()
    {
        CardsFixture fixture;
        CardReader reader;
        QSignalSpy changed(&reader, &CardReader::retentionChanged);
        reader.setRetention(0);
        reader.setRetention(0);
        QCOMPARE(changed.count(), 1);
        ReaderEvents events(&reader);
        reader.checkCode(QStringLiteral("9"));
        QCOMPARE(events.take(), (QStringList { "codeDetected(9)", "inRangeChanged(1)", "cardIn(9)", "cardOut(9)",
                                               "inRangeChanged(0)" }));
        QVERIFY(!CardsFixture::rangeTimer(&reader)->isActive());
    }

    void typesMakeDifferentCards()
    {
        CardsFixture fixture;
        CardReader gate;
        CardReader desk;
        QSignalSpy typeChanged(&desk, &CardReader::typeChanged);
        desk.setType(QStringLiteral("mifare"));
        desk.setType(QStringLiteral("mifare"));
        QCOMPARE(typeChanged.count(), 1);
        gate.checkCode(QStringLiteral("123"));
        desk.checkCode(QStringLiteral("123"));
        QCOMPARE(CardModel::one->rowCount(), 2);
        QCOMPARE(CardModel::one->at(0)->uid(), QStringLiteral("mifare:123"));
        QCOMPARE(CardModel::one->at(1)->uid(), QStringLiteral("barcode:123"));
        QCOMPARE(CardModel::one->at(0)->id(), -2);
    }

    void holdersAndValidity_data()
    {
        QTest::addColumn<int>("fromDays");
        QTest::addColumn<int>("untilDays");
        QTest::addColumn<int>("endsAfterMs");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("valid holder") << -1 << 1 << 0
                                      << QStringList { "cardIn(H)", "subjectIn(Ana)", "cardOut(H)", "subjectOut(Ana)" };
        QTest::newRow("expired card") << -10 << -1 << 0 << QStringList { "cardIn(H)", "cardOut(H)" };
        QTest::newRow("not yet valid") << 1 << 10 << 0 << QStringList { "cardIn(H)", "cardOut(H)" };
        QTest::newRow("expires while in range") << -1 << 0 << 1000 << QStringList { "cardIn(H)", "subjectIn(Ana)", "cardOut(H)" };
    }
    void holdersAndValidity()
    {
        QFETCH(int, fromDays);
        QFETCH(int, untilDays);
        QFETCH(int, endsAfterMs);
        QFETCH(QStringList, expected);
        CardsFixture fixture;
        CardsFixture::addSubject(7, QStringLiteral("Ana"));
        Card *card = CardsFixture::addCard(4, QStringLiteral("H"), QStringLiteral("barcode"), 7);
        card->setValidFrom(fixture.start.addDays(fromDays));
        card->setValidUntil(fixture.start.addDays(untilDays).addMSecs(endsAfterMs));
        const QDateTime until = card->validUntil();
        CardReader reader;
        ReaderEvents events(&reader);
        LogCapture log;

        reader.checkCode(QStringLiteral("H"));
        SystemClock::advance(2000);
        CardsFixture::fireRangeTimer(&reader);
        QCOMPARE(events.take().filter(QRegularExpression("^(card|subject)")), expected);
        // A card with a holder keeps its name and window.
        QCOMPARE(card->name(), QStringLiteral("Kartica 4"));
        QCOMPARE(card->validUntil(), until);
        QCOMPARE(CardModel::one->rowCount(), 1);
        QCOMPARE(log.contains(QtDebugMsg, QStringLiteral("Kartica nije aktivna:  \"H\" \"Kartica 4\"")),
                 !expected.contains("subjectIn(Ana)"));
    }

    void feedbackEntryPoints()
    {
        CardsFixture fixture;
        CardReader reader;
        ReaderEvents events(&reader);
        reader.onSuccess();
        reader.onFailure();
        QCOMPARE(events.take(), (QStringList { "success", "failure" }));
    }

    void theInnerPortTakesCodesFromASerialLine()
    {
        CardsFixture fixture;
        LogCapture log;
        log.setQuiet(true);
        PtyDevice scanner;
        QVERIFY(scanner.create());
        SerialPort line;
        line.setAddress(scanner.portPath());
        line.open();
        QVERIFY(line.isOpen());
        CardReader reader;
        reader.setObjectName(QStringLiteral("Kasa"));
        QCOMPARE(reader.as(QStringLiteral("Port")), reader.port());
        QCOMPARE(reader.port()->objectName(), QStringLiteral("Kasa"));
        reader.port()->setAgent(&line);
        ReaderEvents events(&reader);

        // What follows a zero byte is not part of the code.
        scanner.write(QByteArray("ŠK12\0junk", 10));
        QTRY_VERIFY_WITH_TIMEOUT(!events.codes().isEmpty(), 5000);
        QCOMPARE(events.codes().first(), QStringLiteral("codeDetected(ŠK12)"));
        QCOMPARE(CardModel::one->at(0)->code(), QStringLiteral("ŠK12"));
    }

    void theBaseIsNotCreatableByClassName()
    {
        QCOMPARE(CardReader::staticMetaObject.constructorCount(), 0);
    }

    // Noise on a reader's line reads as ever new codes: the model keeps a bounded number of
    // the cards made from them, lets the oldest go (and frees them) with one warning, and
    // never lets go a card in range or one that got a holder.
    void newCardsFromNoiseAreBounded()
    {
        CardsFixture fixture;
        CardModel::one->setNewCardLimit(4);
        CardReader gate;
        gate.setRetention(60000);
        CardReader noisy;
        noisy.setRetention(0);
        LogCapture log;
        log.setQuiet(true);
        gate.checkCode(QStringLiteral("IN"));
        noisy.checkCode(QStringLiteral("H"));
        CardModel::one->findCard(QStringLiteral("H"), QStringLiteral("barcode"))->setSubjectId(7);
        noisy.checkCode(QStringLiteral("first"));
        // A probe holds the first card, so what else holds it can be seen after it went.
        Card *first = CardModel::one->findCard(QStringLiteral("first"), QStringLiteral("barcode"));
        first->registerObserver(this);
        for (int i = 0; i < 500; ++i)
            noisy.checkCode(QString::number(1000 + i));
        QCOMPARE(CardModel::one->rowCount(), 4);
        for (const char *kept : {"IN", "H", "1498", "1499"})
            QVERIFY2(CardModel::one->findCard(QLatin1String(kept), QStringLiteral("barcode")), kept);
        QVERIFY(!CardModel::one->findCard(QStringLiteral("1000"), QStringLiteral("barcode")));
        // Neither the model nor the reader hold it: without the probe it is freed.
        QCOMPARE(first->observerCount(), 1);
        first->unregisterObserver(this);
        delete first;
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Previse novih nesnimljenih kartica")), 1);
        // A card read again after it went is a new card again, and the bound holds.
        noisy.checkCode(QStringLiteral("first"));
        QVERIFY(CardModel::one->findCard(QStringLiteral("first"), QStringLiteral("barcode")));
        QCOMPARE(CardModel::one->rowCount(), 4);
    }

    // The card just read stays whatever the bound: with every other new card in range the
    // model's trimming once reached it and freed it while the reader still used it. A
    // reader that goes away leaves its cards out of range, so they can be let go later.
    void theCardJustReadIsNeverDropped()
    {
        CardsFixture fixture;
        CardModel::one->setNewCardLimit(2);
        CardReader gate;
        gate.setRetention(60000);
        LogCapture log;
        log.setQuiet(true);
        gate.checkCode(QStringLiteral("A"));
        gate.checkCode(QStringLiteral("B"));
        gate.checkCode(QStringLiteral("C"));
        Card *last = CardModel::one->findCard(QStringLiteral("C"), QStringLiteral("barcode"));
        QVERIFY(last);
        QVERIFY(last->present);
        QCOMPARE(gate.inRange(), 3);

        Card *gone = nullptr;
        {
            CardReader other;
            other.setRetention(60000);
            other.checkCode(QStringLiteral("D"));
            gone = CardModel::one->findCard(QStringLiteral("D"), QStringLiteral("barcode"));
            QVERIFY(gone && gone->present);
        }
        QVERIFY(!gone->present);
    }
};

QTEST_MAIN(TestCardReader)
#include "tst_cardreader.moc"
