// The card readers and the reader viewer a configuration may create by class name.
#include "app/registration.h"
#include "core/object.h"
#include "trade/cards/cardreaderemi.h"
#include "trade/cards/cardreaderform.h"
#include "trade/cards/cardreaderhex.h"
#include "trade/cards/pn532reader.h"
#include "trade/cards/uhfprotocol.h"
#include "trade/cards/uhfreader.h"

#include <QtTest>

// Fills the shared class map twice, first through the card module alone and then through the whole
// application, and checks which names it holds. The second step builds on the map left by the
// first.
class TestCardRegistration : public QObject
{
    Q_OBJECT

private slots:
    void readersAreRegisteredByName()
    {
        // Emptied first so that the size checked below counts the entries of the card module and
        // nothing registered earlier.
        Object::metaObjectMap.clear();
        RFID::registerObjects();
        // The addresses are compared, so a name that led to some other class, even a derived one,
        // would fail.
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("CardReader")), &CardReader::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("CardReaderHEX")), &CardReaderHEX::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("CardReaderEMI")), &CardReaderEMI::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("PN532Reader")), &PN532Reader::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("UHFProtocol")), &UHFProtocol::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("UHFReader")), &UHFReader::staticMetaObject);
        QVERIFY(Object::metaObjectMap.contains(QStringLiteral("CheckpointServer")));
        // The six classes compared above plus CheckpointServer. A further class in the module
        // means raising this number.
        QCOMPARE(Object::metaObjectMap.size(), 7);

        // Registered twice at start-up, once by the module and once by the application:
        // one entry each.
        Registration::registerAll();
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("CardReaderForm")), &CardReaderForm::staticMetaObject);
        // The filter matches part of a name: CardReader, CardReaderHEX, CardReaderEMI and
        // CardReaderForm. PN532Reader and UHFReader do not contain the text.
        QCOMPARE(Object::metaObjectMap.keys().filter(QStringLiteral("CardReader")).size(), 4);
    }
};

QTEST_MAIN(TestCardRegistration)
#include "tst_cardregistration.moc"
