// Document types: the active rows of the table, listed by id whatever order the query
// gives them in, looked up by id, shown with their icon, and read through the accessors
// the rest of the documents work with. On the table's final form, with the column only a
// migration patch adds.
#include "logcapture.h"
#include "pos/documents/documenttypemodel.h"
#include "synctables.h"

#include <QIcon>
#include <QImage>
#include <QtTest>

namespace {
const QString columns = QStringLiteral(
    "(id, name, type, customer, stock, item, payment, code, report, fiscal, sync, contact, installment, price, "
    "note, active, exempt)");

bool fillInDocumenttypes()
{
    const QString exempt = BazaTestDatabase::isSqlite()
        ? QStringLiteral("ALTER TABLE document_type ADD COLUMN exempt INT NOT NULL DEFAULT 0")
        : QStringLiteral("ALTER TABLE document_type ADD exempt int NOT NULL DEFAULT 0");
    // Queried in the order of `active`: ids 3, 1, 2; 4 and 5 are not active.
    return SyncTables::create({ QStringLiteral("document_type") }) && BazaTestDatabase::exec(exempt)
        && BazaTestDatabase::exec(
               QStringLiteral("INSERT INTO document_type %1 VALUES "
                              "(1, 'RAČUN BEZ PDV-A', 'invoice', 1, -1, 1, 1, 1, 2, 3, 0, 3, 2, 0, "
                              "'Kupac je oslobodjen pdv-a', 2, 3), "
                              "(2, 'POVRAT OD KUPCA', 'invoice', 0, 1, 1, -1, 1, 3, 0, 0, 2, 1, 0, NULL, 3, 0), "
                              "(3, 'DEPOZIT', 'deposit', 0, 0, 0, 1, 9, 1, 1, 4, NULL, NULL, 0, NULL, 1, 0), "
                              "(4, 'PREDRAČUN', 'estimate', 0, 0, 1, 0, 4, 1, 0, 1, 0, 0, 0, NULL, 0, 0), "
                              "(5, 'POPIS', 'inventory', 0, 2, 1, 0, 5, 0, 0, 1, 0, 0, 0, NULL, -1, 0)")
                   .arg(columns));
}

QImage image(const QVariant &icon)
{
    return icon.value<QIcon>().pixmap(16, 16).toImage();
}

/// Reaches cells the model's own `index` refuses.
struct DocumenttypesCellModel : DocumentTypeModel
{
    using DocumentTypeModel::createIndex;
};
} // namespace

class TestDocumentTypes : public QObject
{
    Q_OBJECT

private slots:
    void loadsActiveTypesById_data() { TestDatabase::addDriverRows(); }
    void loadsActiveTypesById()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillInDocumenttypes());
        LogCapture log;
        log.setQuiet(true);
        DocumentTypeModel model;
        model.load();
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"DocumentTypeModel\" Učitavanje vrsta dokumenata...")));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"DocumentTypeModel\" Model Reset, oldSize/newsize 0 3")));

        QCOMPARE(model.map.keys(), (QList<int> { 1, 2, 3 }));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.at(0)->id(), 1);
        QCOMPARE(model.data(model.index(2, 0)), QVariant(3));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("RAČUN BEZ PDV-A"));
        QVERIFY(!model.map.value(4));
        QVERIFY(!model.map.value(5));
        QCOMPARE(model.map.value(1)->observerCount(), 1);

        const auto *exempt = static_cast<DocumentType *>(model.map.value(1));
        QCOMPARE(exempt->type(), QStringLiteral("invoice"));
        QVERIFY(exempt->customer());
        QCOMPARE(exempt->stock(), -1);
        QCOMPARE(exempt->item(), 1);
        QVERIFY(exempt->payment());
        QCOMPARE(exempt->code(), 1);
        QCOMPARE(exempt->report(), 2);
        QCOMPARE(exempt->fiscal(), 3);
        QCOMPARE(exempt->contact(), 3);
        QVERIFY(exempt->installment());
        QCOMPARE(exempt->exempt(), 3);
        QCOMPARE(exempt->note(), QStringLiteral("Kupac je oslobodjen pdv-a"));

        // A return's payment -1 still takes payments; NULL columns read as nothing.
        const auto *ret = static_cast<DocumentType *>(model.map.value(2));
        QVERIFY(ret->payment());
        QVERIFY(!ret->customer());
        QCOMPARE(ret->note(), QString());
        const auto *deposit = static_cast<DocumentType *>(model.map.value(3));
        QCOMPARE(deposit->item(), 0);
        QCOMPARE(deposit->sync(), 4);
        QCOMPARE(deposit->contact(), 0);
        QVERIFY(!deposit->installment());
    }

    void failedQueryLeavesNoTypes()
    {
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE document_type")));
        LogCapture log;
        log.setQuiet(true);
        DocumentTypeModel model;
        model.load();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(log.contains(QtCriticalMsg,
                             QStringLiteral("\"DocumentTypeModel\" Greska ucitavanja vrsta dokumenata iz baze")));
    }

    void oneModelLoadedOnce()
    {
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        QVERIFY(fillInDocumenttypes());
        LogCapture log;
        log.setQuiet(true);
        DocumentTypeModel *model = DocumentTypeModel::instance();
        QCOMPARE(DocumentTypeModel::one, model);
        QVERIFY(!model->QObject::parent());
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document_type SET active = 1")));
        QCOMPARE(DocumentTypeModel::instance(), model);
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Učitavanje vrsta dokumenata")), 1);
        delete model;
        QVERIFY(!DocumentTypeModel::one);
    }

    void cells()
    {
        LogCapture log;
        log.setQuiet(true);
        DocumenttypesCellModel model;
        auto *estimate = new DocumentType;
        estimate->setId(4);
        estimate->setName(QStringLiteral("PREDRAČUN"));
        estimate->insert(QStringLiteral("type"), QStringLiteral("estimate"));
        auto *order = new DocumentType;
        order->setId(11);
        order->insert(QStringLiteral("type"), QStringLiteral("order"));
        model.add(estimate);
        model.add(order);

        QCOMPARE(model.columnCount(), 2);
        QVERIFY(!model.index(0, 2).isValid());
        QVERIFY(!model.data(model.createIndex(0, 2)).isValid());
        QVERIFY(!model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
        QVERIFY(!model.data(QModelIndex()).isValid());
        QVERIFY(!model.data(model.createIndex(5, 1)).isValid());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("invalid list index  5")));

        // The bundle has no image for "order": it shows the invoice's; the test bundle
        // carries one for "estimate".
        const QImage invoice = QIcon(QStringLiteral(":/RES/Invoice.png")).pixmap(16, 16).toImage();
        const QImage own = QIcon(QStringLiteral(":/RES/document/estimate.png")).pixmap(16, 16).toImage();
        QVERIFY(!invoice.isNull());
        QVERIFY(!own.isNull());
        QVERIFY(own != invoice);
        QCOMPARE(image(model.data(model.index(1, 0), Qt::DecorationRole)), invoice);
        QCOMPARE(image(model.data(model.index(1, 1), Qt::DecorationRole)), invoice);
        QCOMPARE(image(model.data(model.index(0, 1), Qt::DecorationRole)), own);
    }

    void debugText()
    {
        DocumentType type;
        type.setId(7);
        type.setName(QStringLiteral("REVERS"));
        QString text;
        // In a log line QDebug's usual separating blank follows it.
        QDebug(&text) << type << 1;
        QCOMPARE(text, QStringLiteral("Vrsta dokumenta: 7 - REVERS 1 "));
        text.clear();
        QDebug(&text).nospace() << type;
        QCOMPARE(text, QStringLiteral("Vrsta dokumenta: 7 - REVERS"));

        // A type that is no row reads as all nothing.
        const DocumentType empty;
        QCOMPARE(empty.type(), QString());
        QVERIFY(!empty.payment());
        QCOMPARE(empty.stock(), 0);
        QCOMPARE(empty.note(), QString());
    }
};

QTEST_MAIN(TestDocumentTypes)
#include "tst_documenttypes.moc"
