// The user-facing labels of tables, columns and values, with and without the shipped
// Montenegrin catalogue, and the header labels of a model.
#include "admintables.h"
#include "db/baza.h"

#include <QStandardItemModel>
#include <QThread>
#include <QtTest>

#include <memory>

// Checks the static label functions of `Baza`. Only the catalogue helper of `AdminTables` is used,
// so no test here makes the tables.
class TestLabels : public QObject
{
    Q_OBJECT

private slots:
    void tableNames_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("montenegrin");
        QTest::addColumn<QString>("english");
        QTest::newRow("labelled") << "item" << "Artikli" << "Item";
        QTest::newRow("label and column share a text") << "translation" << "Prevodi" << "Translation";
        // The ending is cut off and labelled on its own: "item" gives "Artikli" and "_graph" gives
        // "[Relacije]".
        QTest::newRow("graph companion") << "item_graph" << "Artikli [Relacije]" << "Item [Graph]";
        QTest::newRow("property companion") << "object_property" << "Objekti [Osobine]" << "Object [Property]";
        // The base has no label and stays as it is, while its ending is still translated.
        QTest::newRow("history of an unlabelled base") << "foo_history" << "foo [Istorija]" << "foo [History]";
        // Endings come off from the right, first "_history", then "_property", and their labels
        // follow the base in the order of the name.
        QTest::newRow("endings nest") << "item_property_history" << "Artikli [Osobine] [Istorija]"
                                      << "Item [Property] [History]";
        // Only "_translation" counts as an ending here; `document_item` is a table with a label of
        // its own.
        QTest::newRow("translation companion") << "document_item_translation" << "Stavke Dokumenta [Prevod]"
                                               << "Document Item [Translation]";
        QTest::newRow("no label") << "payment_type" << "payment_type" << "payment_type";
        // The name comes back as given. The Montenegrin column proves it, since a lookup that
        // ignored case would find "Artikli".
        QTest::newRow("case counts") << "Item" << "Item" << "Item";
    }
    void tableNames()
    {
        QFETCH(QString, table);
        QFETCH(QString, montenegrin);
        QFETCH(QString, english);
        // The English label is compared first, before the catalogue exists. The catalogue goes at
        // the end of the function, so the next row starts without it again.
        QCOMPARE(Baza::trTableName(table), english);
        AdminTables::Montenegrin catalogue;
        // Rows whose two labels are equal, such as `payment_type`, would pass even with no
        // catalogue loaded, so loading is checked by itself.
        QVERIFY(catalogue.loaded);
        QCOMPARE(Baza::trTableName(table), montenegrin);
    }

    // Labels are kept once made: a translator installed or removed later still shows, on
    // the application's thread and on another one.
    void tableNameFollowsTheLanguage()
    {
        const QString item = QStringLiteral("item");
        auto onAnotherThread = [&item] {
            QString label;
            // The thread writes to the local `label` by reference, so `wait` must return before
            // the label is read and before the thread object is deleted.
            std::unique_ptr<QThread> thread(QThread::create([&] { label = Baza::trTableName(item); }));
            thread->start();
            thread->wait();
            return label;
        };
        // These first calls make the English label on both kinds of thread, so the ones below meet
        // a label that may already be kept.
        QCOMPARE(Baza::trTableName(item), QStringLiteral("Item"));
        QCOMPARE(onAnotherThread(), QStringLiteral("Item"));
        {
            // The inner block limits the catalogue's life: leaving it removes the translator, and
            // the labels have to turn English again.
            AdminTables::Montenegrin catalogue;
            QCOMPARE(Baza::trTableName(item), QStringLiteral("Artikli"));
            QCOMPARE(onAnotherThread(), QStringLiteral("Artikli"));
        }
        QCOMPARE(Baza::trTableName(item), QStringLiteral("Item"));
        QCOMPARE(onAnotherThread(), QStringLiteral("Item"));
    }

    void fieldNames_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("montenegrin");
        // A text for the table and column together wins over the shared one: `name` is "Subjekat"
        // in `subject` but "Naziv" in `item`.
        QTest::newRow("table's own text") << "subject" << "name" << "Subjekat";
        QTest::newRow("shared text") << "item" << "name" << "Naziv";
        // The shared text is not a fallback for every table: `document` has no entry for `name`,
        // so the raw column name comes back.
        QTest::newRow("no entry for the table") << "document" << "name" << "name";
        QTest::newRow("foreign key") << "item" << "collection_id" << "Kolekcija";
        QTest::newRow("code of subject") << "subject" << "code" << "Šifra";
        QTest::newRow("code elsewhere") << "language" << "code" << "Kod";
        QTest::newRow("subject of card") << "card" << "subject" << "Korisnik";
        QTest::newRow("valid from") << "card" << "valid_from" << "Važi od";
        QTest::newRow("valid until") << "card" << "valid_until" << "Važi do";
        QTest::newRow("translation column") << "translation" << "translation" << "Prevod";
        // The column has a label, hence the capital letter, but the catalogue has no translation
        // for it, so the source text is shown.
        QTest::newRow("untranslated") << "user" << "flags" << "Flags";
        QTest::newRow("kinds of access") << "crud" << "commit" << "Potvr";
        QTest::newRow("unknown table") << "nothing" << "name" << "name";
    }
    void fieldNames()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, montenegrin);
        AdminTables::Montenegrin catalogue;
        QCOMPARE(Baza::trFieldName(table, field), montenegrin);
    }

    void fieldValues_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("montenegrin");
        QTest::newRow("good") << "item" << "type" << "good" << "Roba";
        QTest::newRow("service") << "item" << "type" << "service" << "Servis";
        QTest::newRow("money") << "item" << "type" << "money" << "Novac";
        // A value without a label is returned unchanged, as are the next two rows, where "good"
        // stands in another column or another table. All three arguments decide the label.
        QTest::newRow("other value") << "item" << "type" << "gift" << "gift";
        QTest::newRow("other column") << "item" << "name" << "good" << "good";
        QTest::newRow("other table") << "document" << "type" << "good" << "good";
    }
    void fieldValues()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, montenegrin);
        AdminTables::Montenegrin catalogue;
        QCOMPARE(Baza::trFieldValue(table, field, value), montenegrin);
    }

    void headerOfAModelBuiltFromColumnNames()
    {
        AdminTables::Montenegrin catalogue;
        // No rows are needed: the column names stand in the header labels, which `trHeaderData`
        // reads and replaces.
        QStandardItemModel model(0, 3);
        model.setHorizontalHeaderLabels({ QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("vat") });
        Baza::trHeaderData(&model, QStringLiteral("subject"));
        QStringList headers;
        for (int column = 0; column < model.columnCount(); ++column)
            headers << model.headerData(column, Qt::Horizontal).toString();
        // "Šifra" and "Subjekat" are the texts of `subject`; other tables have "Kod" and "Naziv"
        // for these columns, so the table name passed in does count.
        QCOMPARE(headers, (QStringList { "Šifra", "Subjekat", "PDV" }));
    }
};

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
