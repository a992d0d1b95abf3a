// Document types: the active rows of the table, listed by id whatever order the query
// gives them in, looked up by id, shown with their icon, and read through the accessors
// the rest of the documents work with. On the types an installation has, after the
// migration patches.
#include "logcapture.h"
#include "shippeddatabase.h"
#include "trade/documents/documenttypemodel.h"

#include <QIcon>
#include <QImage>
#include <QtTest>

namespace {
// The installation's types 1 to 14 and what this test changes on top of them: types 1 and
// 2 of other active masks, so the query (in the order of `active`) gives them last; 4
// withdrawn and 5 of a negative mask, neither active (the installation ships 6, its
// item list, switched off); a note and a contact rule on the
// tax-free invoice 2; NULL rules on the deposit 9.
bool fillInDocumenttypes()
{
    const QStringList changes {
        "UPDATE document_type SET active = 2 WHERE id = 2",
        "UPDATE document_type SET active = 3 WHERE id = 1",
        "UPDATE document_type SET active = 0 WHERE id = 4",
        "UPDATE document_type SET active = -1 WHERE id = 5",
        "UPDATE document_type SET note = 'Kupac je oslobodjen pdv-a', contact = 3 WHERE id = 2",
        "UPDATE document_type SET contact = NULL, installment = NULL WHERE id = 9",
    };
    if (!ShippedDatabase::prepare(QStringLiteral("pos")))
        return false;
    for (const QString &sql : changes) {
        if (!BazaTestDatabase::exec(sql))
            return false;
    }
    return true;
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
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"DocumentTypeModel\" Model Reset, oldSize/newsize 0 11")));

        QCOMPARE(model.map.keys(), (QList<int> { 1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14 }));
        QCOMPARE(model.rowCount(), 11);
        QCOMPARE(model.at(0)->id(), 1);
        QCOMPARE(model.data(model.index(2, 0)), QVariant(3));
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("RAČUN BEZ PDV-A"));
        QVERIFY(!model.map.value(4));
        QVERIFY(!model.map.value(5));
        QCOMPARE(model.map.value(1)->observerCount(), 1);

        const auto *exempt = static_cast<DocumentType *>(model.map.value(2));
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
        const auto *ret = static_cast<DocumentType *>(model.map.value(3));
        QVERIFY(ret->payment());
        QVERIFY(!ret->customer());
        QCOMPARE(ret->note(), QString());
        QCOMPARE(ret->sync(), 1);
        const auto *deposit = static_cast<DocumentType *>(model.map.value(9));
        QCOMPARE(deposit->item(), 0);
        QCOMPARE(deposit->sync(), 0);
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
        QCOMPARE(model->rowCount(), 11);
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
