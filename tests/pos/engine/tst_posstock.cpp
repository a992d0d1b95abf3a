// The engine's stock work: moving the entries of a closed document's lines by its type,
// checking that the lines fit their entries, two tills selling from one entry, and the
// demonstration stock of the remote stock model.
#include "enginedatabase.h"
#include "trade/partners/itemstock.h"

#include <QtTest>

#include <memory>

class TestPosStock : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;

    // A saved document of `typeId` with the given lines.
    static std::unique_ptr<Document> document(int typeId, const QList<DocumentItem *> &lines)
    {
        auto document = std::make_unique<Document>();
        document->setTypeId(typeId);
        document->setSupplierId(EngineDatabase::kStoreId);
        for (DocumentItem *line : lines)
            document->documentItemModel->add(line);
        return document;
    }

    // On top of the installation: its inventory (5) switched on, as a shop that counts its
    // stock does, and kinds of document with the stock values no shipped type has, a
    // write-off that sets the negated count (-2) and a value the engine does not know (5).
    static bool addDocumentTypes()
    {
        return BazaTestDatabase::exec(QStringLiteral("UPDATE document_type SET active = 1 WHERE id = 5"))
               && BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO document_type (id, name, type, customer, stock, item, payment, code, report, fiscal, sync, "
            "contact, installment, price, note, active, exempt) VALUES "
            "(15, 'OTPIS', 'trial', 0, -2, 1, 0, 0, 0, 0, 0, 0, 0, 0, NULL, 1, 0), "
            "(16, 'NEPOZNATO', 'trial', 0, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, NULL, 1, 0)"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        // The shared type model learns the added types once, from a database that has them.
        TestDatabase db(TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(EngineDatabase::prepare());
        QVERIFY(addDocumentTypes());
        LogCapture quiet;
        quiet.setQuiet(true);
        DocumentTypeModel::instance()->load();
        QVERIFY(DocumentTypeModel::instance()->map.contains(16));
    }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup() { m_log.reset(); }
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void updateStockByType_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<int>("typeId");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("created");
        QTest::addColumn<QString>("logged");
        struct Row
        {
            const char *name;
            int typeId;
            double first;
            double created;
            const char *logged;
        };
        // Entry 1 holds 10; two lines ask 2 and 3 of it, a line without entry asks 4.
        const Row rows[] = {
            {"sale -1", 1, 5.0, -4.0, ""},
            {"return 1", 3, 15.0, 4.0, ""},
            {"count 2", 5, 3.0, 4.0, ""},
            {"write-off -2", 15, -3.0, -4.0, ""},
            {"no movement 0", 4, 10.0, 0.0, "Dokument ne utice na zalihe"},
            {"unknown 5", 16, 10.0, 0.0, "Nepoznata vrijednost za vrstu dokumenta stock = "},
        };
        for (TestDatabase::Driver driver : {TestDatabase::SQLite, TestDatabase::MariaDB}) {
            for (const Row &row : rows) {
                QTest::addRow("%s %s", driver == TestDatabase::SQLite ? "sqlite" : "mariadb", row.name)
                    << driver << row.typeId << row.first << row.created << QString::fromLatin1(row.logged);
            }
        }
    }
    // Each entry is changed once for all its lines; a service line and a line whose
    // entry is not loaded change nothing; a stock line without entry books a new one on
    // the engine's store, stored under the id the database gives it and found under
    // that id in the shared model.
    void updateStockByType()
    {
        QFETCH(int, typeId);
        QFETCH(double, first);
        QFETCH(double, created);
        QFETCH(QString, logged);
        ENGINE_DATABASE();
        QVERIFY(addDocumentTypes());
        PosCore core;
        core.setStoreId(EngineDatabase::kStoreId);
        auto sale = document(typeId, { EngineDatabase::line(1, 2, 1), EngineDatabase::line(3, 7),
                                       EngineDatabase::line(1, 3, 1), EngineDatabase::line(2, 4),
                                       EngineDatabase::line(2, 1, 99) });
        core.updateStock(sale.get());
        core.setStoreId(1);
        QCOMPARE(EngineDatabase::quantity(1), first);
        QCOMPARE(static_cast<ItemStock *>(ItemStockModel::instance()->map.value(1))->quantity(), first);
        QCOMPARE(EngineDatabase::quantity(2), 20.0);
        QList<ItemStock *> made;
        for (Record *row : qAsConst(ItemStockModel::instance()->rows)) {
            if (row->id() != 1 && row->id() != 2)
                made << static_cast<ItemStock *>(row);
        }
        if (logged.startsWith(QLatin1String("Dokument ne utice"))) {
            QVERIFY(made.isEmpty());
            QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT count(*) FROM item_stock")).toInt(), 2);
            QVERIFY(m_log->contains(QtDebugMsg, logged));
            return;
        }
        QCOMPARE(made.size(), 1);
        const ItemStock *entry = made.first();
        QCOMPARE(entry->subjectId(), EngineDatabase::kStoreId);
        QCOMPARE(entry->itemId(), 2);
        QCOMPARE(entry->quantity(), created);
        QCOMPARE(entry->id(), 3);
        QCOMPARE(ItemStockModel::instance()->map.value(3), entry);
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT id, subject_id, item_id FROM item_stock WHERE id > 2")),
                 (QList<QVariantList>{ { 3, 2, 2 } }));
        QCOMPARE(EngineDatabase::quantity(3), created);
        QVERIFY(m_log->contains(QtWarningMsg,
                                QStringLiteral("Dokument utice na zalihe ali nije postavljen id zaliha za ")));
        QVERIFY(!m_log->contains(QtCriticalMsg, QStringLiteral("Dokument utice na zalihe")));
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Id zaliha postavljen ali ne postoji ucitan zapis u modelu ")));
        if (!logged.isEmpty())
            QVERIFY(m_log->contains(QtCriticalMsg, logged));
    }

    // A new shop sells goods it has no stock entry of yet: every sale says so in the log, as a
    // warning; none, not even a day's first, in the cashier's window of critical lines.
    void missingEntryIsNeverCritical()
    {
        ENGINE_SQLITE();
        QVERIFY(addDocumentTypes());
        PosCore core;
        core.setStoreId(EngineDatabase::kStoreId);
        const QString line = QStringLiteral("Dokument utice na zalihe ali nije postavljen id zaliha za ");
        for (int sale = 0; sale < 3; ++sale) {
            if (sale == 2)
                SystemClock::setFixed(EngineDatabase::now().addDays(1));
            auto document = this->document(1, { EngineDatabase::line(2, 1) });
            core.updateStock(document.get());
        }
        SystemClock::setFixed(EngineDatabase::now());
        QCOMPARE(m_log->count(QtCriticalMsg, line), 0);
        QCOMPARE(m_log->count(QtWarningMsg, line), 3);
    }

    // Another till sold 4 from the entry after this one loaded it: both sales count.
    void twoTillsOnOneEntry_data() { TestDatabase::addDriverRows(); }
    void twoTillsOnOneEntry()
    {
        ENGINE_DATABASE();
        PosCore core;
        QSqlDatabase other = QSqlDatabase::cloneDatabase(BazaTestDatabase::connection(), QStringLiteral("till2"));
        QVERIFY(other.open());
        {
            QSqlQuery sold(other);
            QVERIFY(sold.exec(QStringLiteral("UPDATE item_stock SET quantity = quantity - 4 WHERE id = 1")));
        }
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("till2"));
        auto sale = document(1, { EngineDatabase::line(1, 2, 1) });
        core.updateStock(sale.get());
        QCOMPARE(EngineDatabase::quantity(1), 4.0);
        QCOMPARE(static_cast<ItemStock *>(ItemStockModel::instance()->map.value(1))->quantity(), 4.0);
    }

    void stockAvailable_data()
    {
        QTest::addColumn<QList<double>>("quantities");
        QTest::addColumn<QList<int>>("entries");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("logged");
        QTest::newRow("6 and 5 of 10") << QList<double> { 6, 5 } << QList<int> { 1, 1 } << false
                                       << "Nema dovoljno zaliha id ";
        QTest::newRow("exactly 10") << QList<double> { 6, 4 } << QList<int> { 1, 1 } << true << "";
        QTest::newRow("no lines") << QList<double> {} << QList<int> {} << true << "";
        QTest::newRow("no entry") << QList<double> { 1 } << QList<int> { 0 } << false
                                  << "Nisu ispravno postavljene zalihe za artikal ";
        QTest::newRow("entry not loaded") << QList<double> { 1 } << QList<int> { 99 } << false
                                          << "Nije pronadjen zapis zalihe id ";
    }
    void stockAvailable()
    {
        QFETCH(QList<double>, quantities);
        QFETCH(QList<int>, entries);
        QFETCH(bool, available);
        QFETCH(QString, logged);
        ENGINE_SQLITE();
        PosCore core;
        QList<DocumentItem *> lines { EngineDatabase::line(3, 50) };
        for (int i = 0; i < quantities.size(); ++i)
            lines << EngineDatabase::line(1, quantities.at(i), entries.at(i));
        auto sale = document(1, lines);
        QCOMPARE(core.stockAvailable(sale.get()), available);
        if (!logged.isEmpty())
            QVERIFY(m_log->contains(QtCriticalMsg, logged));
    }

    void refreshStockShowsOneDemonstrationEntry()
    {
        ENGINE_SQLITE();
        PosCore core;
        core.refreshStock();
        QCOMPARE(core.remoteStockModel()->rowCount(), 1);
        const auto *entry = core.remoteStockModel()->at(0);
        QCOMPARE(entry->quantity(), 10.0);
        QCOMPARE(entry->value(QStringLiteral("price")).toDouble(), 1.0);
    }
};

QTEST_MAIN(TestPosStock)
#include "tst_posstock.moc"
