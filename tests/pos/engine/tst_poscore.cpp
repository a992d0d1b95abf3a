// The engine as a whole: made by class name from its configuration row, its current
// document, saving it, documents from elsewhere, lines and the customer display, its
// properties and error text (also set from another thread), new partners and barcodes,
// cards, the document printer and the table windows.
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"
#include "app/objectmodel.h"
#include "app/registration.h"
#include "enginedatabase.h"
#include "pos/display/fiscaldisplay.h"
#include "io/port.h"
#include "trade/catalogue/collectiongraphmodel.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/catalogue/itembarcode.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/payments/paymentterminalmodel.h"
#include "sim/fakedocumentprinter.h"
#include "sim/fakefiscalizer.h"

#include <QApplication>
#include <QListView>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <thread>

namespace {
/// Takes an object and what the registry holds inside it out of the registry.
void forget(const QString &path)
{
    for (const QString &key : Object::objectMap.keys()) {
        if (key == path || key.startsWith(path + QLatin1Char('/')))
            Object::objectMap.remove(key);
    }
}
} // namespace

class TestPosCore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        Registration::registerAll();
        qRegisterMetaType<Document *>();
    }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        m_log.reset();
        Subject::supplier_id = 1;
        Subject::company_id = 1;
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    // A scenario's rows make the engine, set its properties and call its start-up slot; the
    // new document is made by the engine itself and is current before anything else runs.
    void madeFromItsConfigurationRow_data() { TestDatabase::addDriverRows(); }
    void madeFromItsConfigurationRow()
    {
        ENGINE_DATABASE();
        FakeDocumentPrinter tickets;
        Object::registerObject(QStringLiteral("/tickets"), &tickets);
        // The installation's own objects (its screens, ports and synchronising engine) are
        // switched off: this test's one row makes the engine.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE object SET active = 0")));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO object (id, path, `group`, class, name, active) VALUES (40, '/pos', 'pos', 'PosCore', 'pos', 1)")));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO object_property (object_id, name, value) VALUES (40, 'storeId', '3'), "
            "(40, 'companyId', '5'), (40, 'requireStock', 'true'), (40, 'printer', '/tickets'), "
            "(40, '', 'load()')")));
        ObjectModel::active = QStringLiteral("3");
        ObjectModel::instance()->loadTable();
        ObjectModel::instance()->configureObjects();
        std::unique_ptr<QObject> made(Object::objectMap.value(QStringLiteral("/pos")));
        // The engine and what the registry found inside it go with this test.
        for (const QString &path : Object::objectMap.keys()) {
            for (QObject *o = Object::objectMap.value(path); o; o = o->parent()) {
                if (o == made.get() || o == &tickets) {
                    Object::objectMap.remove(path);
                    break;
                }
            }
        }
        auto *core = qobject_cast<PosCore *>(made.get());
        QVERIFY(core);
        QCOMPARE(PosCore::instance(), core);
        QCOMPARE(DocumentFactory::one, static_cast<DocumentFactory *>(core));
        QVERIFY(core->qt_metacast("DocumentFactory"));
        QCOMPARE(core->storeId(), 3);
        QCOMPARE(core->storeSubject().name(), QStringLiteral("Magacin Sjever"));
        QCOMPARE(core->companyId(), 5);
        QVERIFY(core->requireStock());
        QCOMPARE(core->documentPrinter(), static_cast<DocumentPrinter *>(&tickets));
        Document *current = core->document();
        QVERIFY(current);
        QCOMPARE(current->typeId(), 1);
        QCOMPARE(current->type(), QStringLiteral("invoice"));
        QCOMPARE(current->status(), QStringLiteral("open"));
        QCOMPARE(current->value(QStringLiteral("active")).toInt(), 3);
        QCOMPARE(current->value(QStringLiteral("shift_id")).toInt(), 1);
        QCOMPARE(current->issueDate(), EngineDatabase::now());
        QVERIFY(current->id() > 0);
        QCOMPARE(core->openDocumentModel()->rowCount(), 1);
        made.reset();
        QVERIFY(!PosCore::instance());
    }

    // At start the engine takes up the newest sale left open with lines (the program closed
    // or killed mid-sale); without one it reuses an empty open document, or makes a new one.
    void startTakesUpAnInterruptedSale_data()
    {
        QTest::addColumn<int>("empty");
        QTest::addColumn<int>("withLines");
        QTest::addColumn<QString>("current");
        QTest::newRow("nothing open: a new one") << 0 << 0 << "new";
        QTest::newRow("an empty one is reused") << 1 << 0 << "empty";
        QTest::newRow("a sale with lines, before a newer empty one") << 1 << 1 << "sale";
        QTest::newRow("the newest of two sales") << 0 << 2 << "sale";
    }
    void startTakesUpAnInterruptedSale()
    {
        QFETCH(int, empty);
        QFETCH(int, withLines);
        QFETCH(QString, current);
        ENGINE_SQLITE();
        int sale = 0;
        for (int i = 0; i < withLines; ++i) {
            const std::unique_ptr<Document> open = EngineDatabase::openSale();
            QVERIFY(open);
            sale = open->id();
        }
        int reusable = 0;
        for (int i = 0; i < empty; ++i) {
            Document blank;
            blank.init();
            QVERIFY(blank.dbSave());
            reusable = blank.id();
        }
        // Made before any engine fills new documents: open, as an engine of this till leaves them.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document SET status = 'open', active = 3")));
        const int before = EngineDatabase::value(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM document")).toInt();
        PosCore core;
        QVERIFY(core.document());
        if (current == QLatin1String("sale")) {
            QCOMPARE(core.document()->id(), sale);
            QCOMPARE(core.document()->documentItemModel->rowCount(), 2);
        } else if (current == QLatin1String("empty")) {
            QCOMPARE(core.document()->id(), reusable);
        } else {
            QVERIFY(core.document()->id() > before);
        }
        // Nothing new is made beside a document taken up.
        if (current != QLatin1String("new"))
            QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT MAX(id) FROM document")).toInt(), before);
    }

    void aSecondEngineLeavesTheFirst()
    {
        ENGINE_SQLITE();
        PosCore first;
        PosCore second;
        QCOMPARE(PosCore::instance(), &first);
        QCOMPARE(DocumentFactory::one, static_cast<DocumentFactory *>(&first));
        QSignalSpy changed(&first, &PosCore::documentChanged);
        first.openDocumentModel()->newDocument();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<Document *>(), first.document());
    }

    void saveCurrent_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("lines");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("storedStatus");
        QTest::addColumn<int>("shift");
        QTest::newRow("no status is open") << QString() << true << true << "open" << 1;
        QTest::newRow("closed keeps its shift") << "ok" << true << true << "ok" << 7;
        QTest::newRow("invalid is saved, false") << "open" << false << false << "open" << 1;
    }
    void saveCurrent()
    {
        QFETCH(QString, status);
        QFETCH(bool, lines);
        QFETCH(bool, result);
        QFETCH(QString, storedStatus);
        QFETCH(int, shift);
        ENGINE_SQLITE();
        PosCore core;
        Document *current = core.document();
        QVERIFY(current);
        current->setShiftId(7);
        current->setDescription(QStringLiteral("sacuvaj"));
        if (status.isEmpty())
            current->remove(QStringLiteral("status"));
        else
            current->setStatus(status);
        if (lines) {
            current->documentItemModel->add(EngineDatabase::line(3, 1));
            current->documentPaymentModel->add(DocumentDatabase::payment(1, 10));
        }
        QCOMPARE(core.saveCurrent(), result);
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT status, shift_id FROM document WHERE description = "
                                                       "'sacuvaj'"))
                     .value(0),
                 QVariantList({ storedStatus, shift }));
        QVERIFY(m_log->contains(QtDebugMsg, QString::fromUtf8("Sačuvane izmjene za dokument")));
    }

    void withoutCurrentDocument()
    {
        ENGINE_SQLITE();
        PosCore core;
        core.openDocumentModel()->removeCurrent();
        QVERIFY(!core.document());
        QVERIFY(!core.saveCurrent());
        DocumentItem *line = EngineDatabase::line(1, 1);
        core.mergeDocumentItem(line);
        delete line;
        QCOMPARE(m_log->count(QtWarningMsg, QStringLiteral("Nema tekuceg dokumenta")), 2);
    }

    void externalDocuments()
    {
        ENGINE_SQLITE();
        PosCore core;
        Document *current = core.document();
        const int rows = core.openDocumentModel()->rowCount();
        Document again;
        again.dbSelect(current->id());
        core.addExternalDocument(&again);
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("Dokument vec postoji u otvorenim")));
        QCOMPARE(core.openDocumentModel()->rowCount(), rows);
        auto *fuel = new Document;
        core.addExternalDocument(fuel);
        QCOMPARE(core.openDocumentModel()->rowCount(), rows + 1);
        QCOMPARE(core.openDocumentModel()->at(rows), fuel);
        QCOMPARE(core.document(), current);
        core.addExternalDocument(nullptr);
        QCOMPARE(core.openDocumentModel()->rowCount(), rows + 1);

        // Every stored document that is not closed joins, the model is not emptied first.
        for (const char *status : { "open", "ok", "open" }) {
            Document stored;
            stored.setTypeId(1);
            stored.setStatus(QString::fromLatin1(status));
            QVERIFY(stored.dbSave());
        }
        const int notClosed = EngineDatabase::value(QStringLiteral("SELECT count(*) FROM document WHERE status != 'ok'")).toInt();
        QCOMPARE(notClosed, 3);
        core.loadDocuments();
        QCOMPARE(core.openDocumentModel()->rowCount(), rows + 1 + notClosed);
    }

    // The line takes the document's tax exemption, joins the lines, and the first customer
    // display shows the document.
    void mergedLineReachesTheDisplay()
    {
        ENGINE_SQLITE();
        PosCore core;
        core.displayDocument();
        FiscalDisplay display;
        Object::registerObject(QStringLiteral("/display"), &display);
        display.setTextWidth(20);
        QSignalSpy shown(display.port(), &Port::sent);
        core.document()->setTaxExemptId(3);
        core.mergeDocumentItem(EngineDatabase::line(1, 2));
        shown.clear();
        core.mergeDocumentItem(EngineDatabase::line(1, 1));
        forget(QStringLiteral("/display"));
        QCOMPARE(core.document()->documentItemModel->rowCount(), 1);
        const DocumentItem *line = core.document()->documentItemModel->at(0);
        QCOMPARE(line->quantity(), 3.0);
        QCOMPARE(line->value(QStringLiteral("tax_exempt_id")).toInt(), 3);
        // The second merge shows the joined line: its name on top, its price and the
        // running total (without the exempted tax) below, the total at the right edge.
        QCOMPARE(shown.count(), 3);
        const QString top = QString::fromLatin1(shown.at(1).first().toByteArray());
        const QString bottom = QString::fromLatin1(shown.at(2).first().toByteArray());
        QVERIFY2(top.endsWith(QStringLiteral("Kafa                ")), qPrintable(top));
        QVERIFY2(bottom.endsWith(QStringLiteral("3.50            8.68")), qPrintable(bottom));
    }

    void properties()
    {
        ENGINE_SQLITE();
        PosCore core;
        QCOMPARE(core.storeId(), 1);
        QCOMPARE(core.companyId(), 1);
        // Subject 1 of an installation is its company: the engine's default store id names
        // it until the configuration sets the store.
        QCOMPARE(core.storeSubject().name(), QStringLiteral("Kelvora d.o.o."));
        QSignalSpy store(&core, &PosCore::storeIdChanged);
        core.setStoreId(1);
        QCOMPARE(store.count(), 0);
        core.setStoreId(3);
        QCOMPARE(store.count(), 1);
        QCOMPARE(Subject::supplier_id, 3);
        QCOMPARE(core.storeSubject().name(), QStringLiteral("Magacin Sjever"));

        QSignalSpy error(&core, &PosCore::lastErrorChanged);
        core.setObjectName(QStringLiteral("pos"));
        core.setLastError(QStringLiteral("Server ne odgovara"));
        core.setLastError(QStringLiteral("Server ne odgovara"));
        QCOMPARE(error.count(), 1);
        QCOMPARE(m_log->count(QtCriticalMsg, QStringLiteral("Server ne odgovara")), 1);
        QVERIFY(m_log->texts(QtCriticalMsg).first().contains(QStringLiteral("pos")));
        core.setLastError(QString());
        QCOMPARE(error.count(), 2);
        QCOMPARE(m_log->texts(QtCriticalMsg).size(), 1);

        // The synchroniser's pool thread hands its changes to the engine's thread.
        auto *card = new Card;
        std::thread pool([&core, card] {
            core.setLastError(QStringLiteral("Greska sinhronizacije"));
            core.setCurrentCard(card);
        });
        pool.join();
        QCOMPARE(error.count(), 2);
        QTRY_COMPARE(core.lastError(), QStringLiteral("Greska sinhronizacije"));
        QTRY_COMPARE(core.currentCard(), card);
        QCOMPARE(error.last().first().toString(), QStringLiteral("Greska sinhronizacije"));
    }

    void partnersBarcodesAndCards()
    {
        ENGINE_SQLITE();
        PosCore core;
        auto *customer = new Subject;
        customer->setName(QStringLiteral("Novi Kupac"));
        QVERIFY(core.insertSubject(customer));
        QCOMPARE(SubjectModel::instance()->map.value(customer->id()), customer);
        Subject nameless;
        QVERIFY(!core.insertSubject(&nameless));
        QVERIFY(m_log->texts(QtCriticalMsg).last().startsWith(QStringLiteral("Subjekat nije unesen u bazu ")));

        auto *barcode = new ItemBarcode;
        barcode->insert(QStringLiteral("item_id"), 1);
        barcode->insert(QStringLiteral("barcode"), QStringLiteral("3870001"));
        QVERIFY(core.insertItemBarcode(barcode));
        QCOMPARE(core.itemBarcodeModel()->map.value(barcode->id()), barcode);
        ItemBarcode empty;
        QVERIFY(!core.insertItemBarcode(&empty));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Barkod nije sacuvan ")));

        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO card (id, code, type) VALUES (1, 'C-1', 'barcode'), (2, 'R-9', 'rfid')")));
        QSignalSpy card(&core, &PosCore::currentCardChanged);
        core.findCard(QStringLiteral("R-9"));
        core.findCard(QString());
        QCOMPARE(card.count(), 0);
        core.findCard(QStringLiteral("C-1"));
        QCOMPARE(card.count(), 1);
        QCOMPARE(core.currentCard()->id(), 1);
        core.findCard(QStringLiteral("R-9"), QStringLiteral("rfid"));
        QCOMPARE(core.currentCard()->id(), 2);
        core.findCard(QStringLiteral("nema"));
        QCOMPARE(core.currentCard()->id(), 2);
    }

    // The engine holds its current card: a replaced one is freed unless someone else
    // still holds it, and the last one goes with the engine.
    void currentCardReleased()
    {
        struct TrackedCard : Card {
            explicit TrackedCard(bool *gone) : gone(gone) { }
            ~TrackedCard() override { *gone = true; }
            bool *gone;
        };
        bool firstGone = false, heldGone = false, lastGone = false;
        int holder = 0;
        {
            PosCore core;
            core.setCurrentCard(new TrackedCard(&firstGone));
            auto *held = new TrackedCard(&heldGone);
            held->registerObserver(&holder);
            core.setCurrentCard(held);
            QVERIFY(firstGone);
            core.setCurrentCard(new TrackedCard(&lastGone));
            QVERIFY(!heldGone);
            QCOMPARE(held->observerCount(), 1);
            held->unregisterObserver(&holder);
            delete held;
            QVERIFY(!lastGone);
        }
        QVERIFY(lastGone);
    }

    // A document printer, a fiscal printer or nothing at the path.
    void documentPrinter()
    {
        ENGINE_SQLITE();
        PosCore core;
        FakeDocumentPrinter tickets;
        FakeFiscalizer fiscalizer;
        fiscalizer.setObjectName(QStringLiteral("fp"));
        Object::registerObject(QStringLiteral("/tickets"), &tickets);
        Object::registerObject(QStringLiteral("/fp"), &fiscalizer);
        tickets.setId(77);
        QSignalSpy changed(&core, &PosCore::printerChanged);
        QVERIFY(!core.documentPrinter());
        core.printTicket(core.document());
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Preskocen fiskalni racun (0), stampac nije podesen")));
        core.setPrinter(QStringLiteral("77"));
        QCOMPARE(core.printer(), QStringLiteral("77"));
        QCOMPARE(core.documentPrinter(), static_cast<DocumentPrinter *>(&tickets));
        core.setPrinter(QStringLiteral("/fp"));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("\"fp\" nije DocumentPrinter stampac")));
        core.setPrinter(QStringLiteral("/nista"));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Nije pronadjen uredjaj id =  \"/nista\"")));
        core.setPrinter(QStringLiteral("/tickets"));
        core.setPrinter(QStringLiteral("/tickets"));
        QCOMPARE(changed.count(), 4);
        QCOMPARE(changed.at(1).first().toString(), QStringLiteral("77"));
        QCOMPARE(changed.at(3).first().toString(), QStringLiteral("/tickets"));
        core.printTicket(core.document());
        QCOMPARE(tickets.printed.size(), 1);
        forget(QStringLiteral("/tickets"));
        forget(QStringLiteral("/fp"));
        if (Fiscalizer::one == &fiscalizer)
            Fiscalizer::one = nullptr;
    }

    void tableWindows()
    {
        ENGINE_SQLITE();
        PosCore core;
        const QList<std::pair<const char *, QAbstractItemModel *>> views {
            { "taxView", core.taxModel() }, { "subjectView", core.subjectModel() },
            { "collectionGraphView", core.collectionGraphModel() }, { "stockView", core.itemStockModel() },
            { "cardView", core.cardModel() }, { "fiscalClosureView", core.fiscalClosureModel() },
            { "unfinishedDocumentView", core.openDocumentModel() },
        };
        const auto shownOn = [](const QAbstractItemModel *model) -> QAbstractItemView * {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *view = qobject_cast<QAbstractItemView *>(window);
                const auto *proxy = view ? qobject_cast<QSortFilterProxyModel *>(view->model()) : nullptr;
                if (view && view->isVisible() && (view->model() == model || (proxy && proxy->sourceModel() == model)))
                    return view;
            }
            return nullptr;
        };
        for (const auto &[slot, model] : views) {
            QVERIFY(QMetaObject::invokeMethod(&core, slot));
            auto *view = qobject_cast<QTableView *>(shownOn(model));
            QVERIFY2(view, slot);
            QCOMPARE(view->isSortingEnabled(), QByteArray(slot) == "subjectView");
        }
        // A card valid from a moment in UTC reads as local time in the system's format.
        auto *card = new Card;
        card->setCode(QStringLiteral("C-UTC"));
        card->setValidFrom(QDateTime(QDate(2026, 12, 19), QTime(13, 12, 29), Qt::UTC));
        core.cardModel()->add(card, true);
        QCOMPARE(shownOn(core.cardModel())->model()->index(0, 6).data().toString(), QStringLiteral("2026-12-19 14:12:29"));
        core.paymentTerminalView();
        QVERIFY(qobject_cast<QTableView *>(shownOn(core.paymentTerminalModel())));
        core.paymentView();
        bool iconList = false;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *list = qobject_cast<QListView *>(window))
                iconList = list->viewMode() == QListView::IconMode && list->iconSize() == QSize(64, 64);
        }
        QVERIFY(iconList);
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
    }
};

QTEST_MAIN(TestPosCore)
#include "tst_poscore.moc"
