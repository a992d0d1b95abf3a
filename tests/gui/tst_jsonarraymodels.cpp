// The JSON array models: the role list of checkpoint options and the table of server
// records with the columns it derives from them.
#include "gui/jsonarraymodel.h"
#include "gui/jsonarraytablemodel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {
QJsonArray parse(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

QStringList headers(const QAbstractItemModel &model, int sections)
{
    QStringList captions;
    for (int section = 0; section < sections; ++section)
        captions << model.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    return captions;
}
} // namespace

class TestJsonArrayModels : public QObject
{
    Q_OBJECT

private slots:
    void columnsAreIdThenPlainMembersInTheOrderFirstMet_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("empty array") << QByteArray("[]") << QStringList{"id"};
        QTest::newRow("nested in one, plain in a later one")
            << QByteArray(R"([{"name":"A","id":1,"lines":[1,2]},{"code":"X","lines":3}])")
            << QStringList{"id", "name", "code", "lines"};
        QTest::newRow("no id anywhere, nested objects skipped, non-objects add nothing")
            << QByteArray(R"([{"b":null,"a":true,"sub":{"x":1}}, 5, "text"])") << QStringList{"id", "a", "b"};
    }
    void columnsAreIdThenPlainMembersInTheOrderFirstMet()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, columns);
        JSONArrayTableModel model;
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setJsonArray(QJsonDocument::fromJson(json).array());
        QCOMPARE(model.columns(), columns);
        QCOMPARE(model.columnCount(), columns.size());
        QCOMPARE(reset.count(), 1);
    }

    void cellsAreTheMembersAsVariantsAndEmptyWhereMissing()
    {
        JSONArrayTableModel model;
        model.setJsonArray(parse(R"([{"id":7,"name":"Kafa","paid":true,"note":null,"sub":{"a":1}},
                                     {"name":"Sok","sub":"flat"}])"));
        QCOMPARE(model.columns(), (QStringList{"id", "name", "note", "paid", "sub"}));
        QCOMPARE(model.rowCount(), 2);

        QCOMPARE(model.index(0, 0).data(), QVariant(7.0));
        QCOMPARE(model.index(0, 1).data(), QVariant(QStringLiteral("Kafa")));
        QCOMPARE(model.index(0, 3).data(), QVariant(true));
        // null and missing both leave the cell empty
        QVERIFY(model.index(0, 2).data().isNull());
        QVERIFY(!model.index(0, 2).data().isValid());
        QVERIFY(!model.index(1, 0).data().isValid());
        // a nested value where another row gave the column its name
        QCOMPARE(model.index(0, 4).data().toMap().value("a"), QVariant(1.0));
        QCOMPARE(model.index(1, 4).data(), QVariant(QStringLiteral("flat")));
        QVERIFY(!model.index(0, 1).data(Qt::EditRole).isValid());
        QCOMPARE(model.flags(model.index(0, 1)), Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
    }

    void alignmentDependsOnTheColumnOnly()
    {
        JSONArrayTableModel model;
        model.setJsonArray(parse(R"([{"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7}])"));
        QCOMPARE(model.columnCount(), 8);
        QCOMPARE(model.index(0, 0).data(Qt::TextAlignmentRole), QVariant(129));
        for (int column = 1; column <= 5; ++column)
            QCOMPARE(model.index(0, column).data(Qt::TextAlignmentRole), QVariant(130));
        QVERIFY(!model.index(0, 6).data(Qt::TextAlignmentRole).isValid());
        QVERIFY(!model.index(0, 7).data(Qt::TextAlignmentRole).isValid());
    }

    void columnsAndLabelsFollowTheCallingOrder()
    {
        JSONArrayTableModel model;
        model.setColumns({"name"});
        model.setJsonArray(parse(R"([{"id":1,"name":"A","code":"c","total":3}])"));
        QCOMPARE(model.columns(), (QStringList{"id", "code", "name", "total"}));

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        qRegisterMetaType<Qt::Orientation>();
        QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
        model.setColumns({"code", "name", "total", "missing"});
        QCOMPARE(reset.count(), 1);
        model.setLabels({"Šifra", "Naziv"});
        QCOMPARE(reset.count(), 1);
        QCOMPARE(header.count(), 0);
        QCOMPARE(headers(model, 4), (QStringList{"Šifra", "Naziv", "total", "missing"}));
        QVERIFY(!model.headerData(4, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
        QVERIFY(!model.index(0, 3).data().isValid());
        QCOMPARE(model.index(0, 2).data(), QVariant(3.0));
    }

    void atCopiesTheElementOrGivesUndefined()
    {
        JSONArrayTableModel model;
        model.setJsonArray(parse(R"([{"id":1,"name":"A"}])"));
        QCOMPARE(model.at(0).toObject().value("name").toString(), QStringLiteral("A"));
        QVERIFY(model.at(1).isUndefined());
        QVERIFY(model.at(-1).isUndefined());
        QVERIFY(model.at(1).toObject().isEmpty());
    }

    void roleListReadsIdNameAndWeight()
    {
        JSONArrayModel model;
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setJsonData(parse(R"([{"id":3,"name":"Ulaz","weight":2},{"id":"x","name":5}])"));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 4);
        const QHash<int, QByteArray> roles = model.roleNames();
        QCOMPARE(roles.size(), 3);
        QCOMPARE(roles.value(256), QByteArray("id"));
        QCOMPARE(roles.value(257), QByteArray("name"));
        QCOMPARE(roles.value(258), QByteArray("weight"));

        for (int column = 0; column < 4; ++column) {
            QCOMPARE(model.index(0, column).data(256), QVariant(3));
            QCOMPARE(model.index(0, column).data(257), QVariant(QStringLiteral("Ulaz")));
            QCOMPARE(model.index(0, column).data(258), QVariant(2));
        }
        QVERIFY(!model.index(0, 0).data(Qt::DisplayRole).isValid());
        // wrong types read as the empty values
        QCOMPARE(model.index(1, 0).data(256), QVariant(0));
        QCOMPARE(model.index(1, 0).data(257), QVariant(QString()));
        QCOMPARE(model.index(1, 0).data(258), QVariant(0));
        QVERIFY(!model.data(QModelIndex(), 256).isValid());

        QCOMPARE(headers(model, 3), (QStringList{"id", "name", "weight"}));
        QVERIFY(!model.headerData(3, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());

        model.doResetModel();
        QCOMPARE(reset.count(), 2);
        QCOMPARE(model.rowCount(), 2);
    }
};

QTEST_MAIN(TestJsonArrayModels)
#include "tst_jsonarraymodels.moc"
