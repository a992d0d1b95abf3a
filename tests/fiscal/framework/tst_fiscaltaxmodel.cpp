// The printer's tax-rate table: rows by group, letters of both id forms, labels that outlive
// a new rate list, and the process-wide table kept apart from a printer's own.
#include "fiscal/framework/fiscaltaxmodel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
QStringList row(const FiscalTaxModel &model, int r)
{
    QStringList cells;
    for (int c = 0; c < model.columnCount(); ++c)
        cells << model.data(model.index(r, c)).toString();
    return cells;
}

// Reaches rows beyond the table, as a view holding an old index would.
struct OpenTaxModel : FiscalTaxModel
{
    using FiscalTaxModel::createIndex;
};
} // namespace

class TestFiscalTaxModel : public QObject
{
    Q_OBJECT

private slots:
    void emptyTable()
    {
        FiscalTaxModel model;
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.value(3), 0.0);
    }

    void rowsFromARateList()
    {
        FiscalTaxModel model;
        model.insert(0, 5, QStringLiteral("Opšta"));
        model.setTaxList({ 20, 7, 0 });
        QCOMPARE(model.rowCount(), 3);
        // A label stored under an id shows again beside the new rate with that id.
        QCOMPARE(row(model, 0), QStringList({ "A", "20.00", "Opšta" }));
        QCOMPARE(row(model, 1), QStringList({ "B", "7.00", "" }));
        QCOMPARE(row(model, 2), QStringList({ "C", "0.00", "" }));
        QCOMPARE(model.value(1), 7.0);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.insert(1, 21, QStringLiteral("ignored"));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(row(model, 1), QStringList({ "B", "21.00", "" }));
        QCOMPARE(changed.count(), 1);

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.insert(5, 10, QStringLiteral("Posebna"));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(row(model, 3), QStringList({ "F", "10.00", "Posebna" }));

        model.clear();
        QCOMPARE(model.rowCount(), 0);
        model.setTaxList({ 20 });
        QCOMPARE(row(model, 0), QStringList({ "A", "20.00", "" }));
    }

    void lettersOfBothIdForms_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("letter");
        QTest::newRow("index 0") << 0 << "A";
        QTest::newRow("index 25") << 25 << "Z";
        QTest::newRow("code of A") << 65 << "A";
        QTest::newRow("Cyrillic letter") << 0x0416 << QString(QChar(0x0416));
    }
    void lettersOfBothIdForms()
    {
        QFETCH(int, id);
        QFETCH(QString, letter);
        FiscalTaxModel model;
        model.insert(id, 10);
        QCOMPARE(model.data(model.index(0, 0)).toString(), letter);
    }

    void onlyTheDisplayRoleOfExistingRows()
    {
        OpenTaxModel model;
        model.setTaxList({ 20 });
        QCOMPARE(model.data(model.index(0, 1), Qt::EditRole), QVariant());
        QCOMPARE(model.data(model.createIndex(1, 0)), QVariant());
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    }

    void processWideTableIsApart()
    {
        FiscalTaxModel own;
        own.setTaxList({ 20, 10 });
        QCOMPARE(FiscalTaxModel::instance(), FiscalTaxModel::instance());
        QCOMPARE(FiscalTaxModel::instance()->rowCount(), 0);
    }
};

QTEST_MAIN(TestFiscalTaxModel)
#include "tst_fiscaltaxmodel.moc"
