// The synchronisation menu (actions following the synchroniser's icons, the tool bar, the
// four document loaders against the fake back-office server) and the sales point's menu
// (printer checks, the windows it opens, a stored document printed on the fake fiscal
// printer).
#include "db/baza.h"
#include "enginedatabase.h"
#include "fiscal/framework/fiscalizer.h"
#include "fiscal/framework/payment.h"
#include "fiscal/framework/receipt.h"
#include "gui/activeicon.h"
#include "net/sync.h"
#include "pos/backoffice/documentform.h"
#include "pos/backoffice/documentsearchform.h"
#include "pos/backoffice/salesforshiftform.h"
#include "pos/backoffice/storestockform.h"
#include "pos/sales/itemhistoryform.h"
#include "pos/sync/pointofsale.h"
#include "pos/sync/possync.h"
#include "pos/sync/possyncmenu.h"
#include "sim/backofficeserver.h"
#include "sim/fakefiscalprinterrig.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttypemodel.h"

#include <QApplication>
#include <QInputDialog>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {
QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (QAction *action : actions)
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

template<class Window>
int openWindows()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<Window *>(widget) && widget->isVisible() ? 1 : 0;
    return count;
}

void closeWindows()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class TestPosSyncMenu : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<BackOfficeServer> m_server;
    /// What the loaders' dialogs are answered with: the partner search is cancelled, an id
    /// dialog gets `typed` (cancelled when null). The titles seen are kept.
    QString m_typed;
    QStringList m_dialogs;

    void answerDialogs()
    {
        m_dialogs.clear();
        Baza::setDialogRunner([this](QDialog *dialog) {
            if (qobject_cast<SubjectSearchForm *>(dialog)) {
                m_dialogs << QStringLiteral("partner");
                return int(QDialog::Rejected);
            }
            if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
                m_dialogs << input->windowTitle() + QLatin1Char('|') + input->labelText() + QLatin1Char('|')
                                 + input->okButtonText() + QLatin1Char('|') + input->cancelButtonText();
                if (m_typed.isNull())
                    return int(QDialog::Rejected);
                input->setTextValue(m_typed);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        Sync::instance()->setToken(QString());
    }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
        m_server.reset(new BackOfficeServer);
        QVERIFY(m_server->listen());
        m_server->setReply(QStringLiteral("pull"), "{\"id\":1}");
    }
    void cleanup()
    {
        closeWindows();
        // Whatever the menu had the synchroniser send is in the back office's vocabulary.
        const QStringList strays = m_server ? m_server->strayMembers() : QStringList();
        m_server.reset();
        m_log.reset();
        Baza::setDialogRunner(nullptr);
        // A fake printer of the test made itself the fiscaliser; it is gone.
        Fiscalizer::one = nullptr;
        // Registration also listed the children under their parent's path.
        for (const QString &path : Object::objectMap.keys())
            if (path.startsWith(QLatin1String("/pos-sync")) || path.startsWith(QLatin1String("/other")))
                Object::objectMap.remove(path);
        QVERIFY2(strays.isEmpty(), qPrintable(strays.join(", ")));
    }
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    // Only a synchroniser fills the menu, once; its first three actions follow its icons.
    void settingTheSynchroniser()
    {
        ENGINE_SQLITE();
        PosSync sync;
        sync.setObjectName(QStringLiteral("pos-sync"));
        QObject other;
        other.setObjectName(QStringLiteral("drugi"));
        Object::registerObject(QStringLiteral("/pos-sync"), &sync);
        Object::registerObject(QStringLiteral("/other"), &other);
        PosSyncMenu menu;
        menu.setObjectName(QStringLiteral("Sinhronizacija"));
        for (const char *picture : { ":/RES/cloud-up.png", ":/RES/cloud-down.png", ":/RES/pictures.png", ":/RES/file_down.png" })
            QVERIFY2(!QPixmap(QLatin1String(picture)).isNull(), picture);
        QVERIFY(!menu.icon().pixmap(16).isNull());
        QSignalSpy changed(&menu, &PosSyncMenu::posSyncChanged);

        menu.setPosSync(QStringLiteral("/nema"));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Nije pronadjen uredjaj")));
        menu.setPosSync(QStringLiteral("/other"));
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Nije objekat klase PosSync")));
        QVERIFY(menu.actions().isEmpty());
        QVERIFY(changed.isEmpty());
        QVERIFY(menu.posSync().isEmpty());

        menu.setPosSync(QStringLiteral("/pos-sync"));
        menu.setPosSync(QStringLiteral("/pos-sync"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(menu.posSync(), QStringLiteral("/pos-sync"));
        QCOMPARE(actionTexts(menu.actions()),
                 QStringList({ "Slanje podataka", "Preuzimanje podataka", "-", "Preuzimanje slika", "Učitaj predračun",
                               "Učitaj račun", "Učitaj nalog za servis", "Učitaj revers" }));
        for (QAction *action : menu.actions())
            QCOMPARE(action->statusTip(), action->text());

        const QList<QAction *> actions = menu.actions();
        const QList<std::pair<QAction *, ActiveIcon *>> followed {
            { actions.at(0), sync.uploadIcon() }, { actions.at(1), sync.downloadIcon() }, { actions.at(3), sync.imageIcon() }
        };
        for (const auto &pair : followed) {
            QCOMPARE(pair.first->icon().cacheKey(), pair.second->icon().cacheKey());
            pair.second->error();
            QCOMPARE(pair.first->icon().cacheKey(), pair.second->icon().cacheKey());
        }
    }

    // The tool bar takes the send and receive actions from whichever of the two comes second.
    void toolBarFilledSecond_data()
    {
        QTest::addColumn<bool>("toolBarFirst");
        QTest::newRow("tool bar first") << true;
        QTest::newRow("synchroniser first") << false;
    }
    void toolBarFilledSecond()
    {
        QFETCH(bool, toolBarFirst);
        ENGINE_SQLITE();
        PosSync sync;
        Object::registerObject(QStringLiteral("/pos-sync"), &sync);
        PosSyncMenu menu;
        menu.setObjectName(QStringLiteral("Sinhronizacija"));
        std::unique_ptr<QToolBar> toolBar;
        if (toolBarFirst) {
            toolBar.reset(menu.newToolBar());
            QVERIFY(toolBar->actions().isEmpty());
        }
        menu.setPosSync(QStringLiteral("/pos-sync"));
        if (!toolBarFirst)
            toolBar.reset(menu.newToolBar());
        QCOMPARE(toolBar->windowTitle(), QStringLiteral("Sinhronizacija"));
        QCOMPARE(toolBar->toolTip(), QStringLiteral("Sinhronizacija"));
        QCOMPARE(actionTexts(toolBar->actions()), QStringList({ "Slanje podataka", "Preuzimanje podataka" }));
    }

    // What each loader asks the server for, and when it asks nothing.
    void loaders_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("withLine");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("typeAfter");
        QTest::addColumn<QString>("logged");
        QTest::newRow("estimate, not empty") << "getProinvoice" << 0 << true << "5" << "" << 1
                                             << "Prije preuzimanja dokument mora biti prazan";
        QTest::newRow("estimate by customer") << "getProinvoice" << 6 << false << "" << "document:{customer_id:6,type:4}"
                                              << 1 << "";
        QTest::newRow("estimate by id") << "getProinvoice" << 0 << false << "21" << "document:{id:21,type:4}" << 1
                                        << "Nije odabran subjekat za pretragu predračuna";
        QTest::newRow("estimate, not a number") << "getProinvoice" << 0 << false << "abc" << "" << 1
                                                << "Nije odabran subjekat za kojeg se traze predračuni";
        QTest::newRow("estimate, cancelled") << "getProinvoice" << 0 << false << QString() << "" << 1 << "";
        QTest::newRow("revers by customer") << "getTrial" << 6 << false << "" << "document:{customer_id:6,type:7}" << 8
                                            << "";
        QTest::newRow("revers by id") << "getTrial" << 0 << false << "33" << "document:{id:33}" << 1
                                      << "Nije odabran subjekat za kojeg se traze reversi";
        QTest::newRow("invoice") << "getInvoice" << 0 << true << "123" << "invoice:123" << 1 << "";
        QTest::newRow("service") << "getService" << 0 << false << "9" << "service:9" << 1 << "";
        QTest::newRow("invoice cancelled") << "getInvoice" << 0 << false << QString() << "" << 1 << "";
    }
    void loaders()
    {
        QFETCH(QString, loader);
        QFETCH(int, customer);
        QFETCH(bool, withLine);
        QFETCH(QString, typed);
        QFETCH(QString, request);
        QFETCH(int, typeAfter);
        QFETCH(QString, logged);
        ENGINE_SQLITE();
        PosSync sync;
        sync.setUrl(m_server->url(QStringLiteral("/sync")));
        Object::registerObject(QStringLiteral("/pos-sync"), &sync);
        sync.openDocumentModel()->newDocument();
        Document *current = sync.document();
        QVERIFY(current);
        current->setTypeId(1);
        if (customer)
            current->setCustomerId(customer);
        if (withLine)
            current->documentItemModel->add(EngineDatabase::line(1, 1));
        PosSyncMenu menu;
        menu.setObjectName(QStringLiteral("Sinhronizacija"));
        menu.setPosSync(QStringLiteral("/pos-sync"));
        m_typed = typed;
        answerDialogs();

        QVERIFY(QMetaObject::invokeMethod(&menu, loader.toLatin1().constData()));
        QString sent;
        if (!m_server->requests().isEmpty()) {
            const QJsonObject body = m_server->lastRequest().body;
            QCOMPARE(body.value(QStringLiteral("command")).toString(), QStringLiteral("pull"));
            for (const char *member : { "invoice", "service" })
                if (body.contains(QLatin1String(member)))
                    sent = QStringLiteral("%1:%2").arg(QLatin1String(member)).arg(body.value(QLatin1String(member)).toInt());
            if (body.contains(QStringLiteral("document"))) {
                QStringList pairs;
                const QJsonObject filter = body.value(QStringLiteral("document")).toObject();
                for (auto it = filter.begin(); it != filter.end(); ++it)
                    pairs << it.key() + QLatin1Char(':') + QString::number(it.value().toInt());
                sent = QStringLiteral("document:{%1}").arg(pairs.join(QLatin1Char(',')));
            }
        }
        QCOMPARE(sent, request);
        QCOMPARE(current->typeId(), typeAfter);
        if (!logged.isEmpty())
            QVERIFY2(m_log->contains(QtCriticalMsg, logged) || m_log->contains(QtDebugMsg, logged), qPrintable(logged));
        // A customer on the document is taken without asking.
        if (customer || (withLine && loader == QLatin1String("getProinvoice")))
            QVERIFY(m_dialogs.isEmpty());
        if (loader == QLatin1String("getInvoice") && !typed.isNull())
            QCOMPARE(m_dialogs, QStringList({ "Sinhronizacija: Učitavanje računa|Unesite id računa |Učitaj račun|Odustani" }));
        sync.openDocumentModel()->removeCurrent();
    }

    // The printer setting takes only a fiscal printer; anything else keeps the old one.
    void fiscalPrinterSetting()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        QObject other;
        other.setObjectName(QStringLiteral("drugi"));
        Object::registerObject(QStringLiteral("/other"), &other);
        PointOfSale pos;
        // Nothing to print on yet: said so, nothing queued.
        pos.printFiscalReceipt();
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Fiskalni stampac nije podesen")));
        QSignalSpy changed(&pos, &PointOfSale::fiscalPrinterIdChanged);
        pos.setFiscalPrinterId(QStringLiteral("/nema"));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Nije pronadjen uredjaj id = ")));
        pos.setFiscalPrinterId(rig.path);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(pos.fiscalPrinter(), static_cast<FiscalPrinter *>(rig.printer));
        pos.setFiscalPrinterId(QStringLiteral("/other"));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("nije fiskalni stampac")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(pos.getFiscalPrinterId(), rig.path);
        QCOMPARE(pos.fiscalPrinter(), static_cast<FiscalPrinter *>(rig.printer));
    }

    // Every entry opens a new window, reading the home store when it opens.
    void menuOpensWindows()
    {
        ENGINE_SQLITE();
        PointOfSale pos;
        pos.setObjectName(QStringLiteral("Prodaja"));
        std::unique_ptr<QMenu> menu(pos.newMenu());
        QCOMPARE(menu->objectName(), QStringLiteral("menuProdaja"));
        QCOMPARE(menu->title(), QStringLiteral("Prodaja"));
        QCOMPARE(actionTexts(menu->actions()), QStringList({ "-", "Pregled prodaje", "Pretraga dokumenata", "-",
                                                             "Stanje artikala", "Kartica artikla" }));
        for (const char *hidden : { "actionSearchItem", "actionSearchSubject", "actionNewReceipt", "actionSalesDocument" })
            QVERIFY(menu->findChild<QAction *>(QLatin1String(hidden)));
        std::unique_ptr<QMenu> second(pos.newMenu());
        QVERIFY(second.get() != menu.get());

        QSignalSpy home(&pos, &PointOfSale::homeIdChanged);
        pos.setHomeId(2);
        pos.setHomeId(2);
        QCOMPARE(home.size(), 1);
        menu->findChild<QAction *>(QStringLiteral("actionItemsStock"))->trigger();
        menu->findChild<QAction *>(QStringLiteral("actionItemsStock"))->trigger();
        QCOMPARE(openWindows<StoreStockForm>(), 2);
        menu->findChild<QAction *>(QStringLiteral("actionDocumentSearch"))->trigger();
        QCOMPARE(openWindows<DocumentSearchForm>(), 1);
        // Each item card reads the home store when it opens.
        menu->findChild<QAction *>(QStringLiteral("actionItemHistory"))->trigger();
        pos.setHomeId(3);
        menu->findChild<QAction *>(QStringLiteral("actionItemHistory"))->trigger();
        QList<int> stores;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *card = qobject_cast<ItemHistoryForm *>(widget))
                stores << card->storeId();
        std::sort(stores.begin(), stores.end());
        QCOMPARE(stores, QList<int>({ 2, 3 }));
        menu->findChild<QAction *>(QStringLiteral("actionSalesView"))->trigger();
        QCOMPARE(openWindows<SalesForShiftForm>(), 1);
        menu->findChild<QAction *>(QStringLiteral("actionSalesDocument"))->trigger();
        QCOMPARE(openWindows<DocumentForm>(), 1);
    }

    // A stored sale loaded into the receipt prints on the fake fiscal printer; a missing
    // document still tells that the receipt changed.
    void storedDocumentPrinted()
    {
        ENGINE_SQLITE();
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        rig.device.items.insert(17, { QStringLiteral("Kafa"), 0, 3.5 });
        rig.device.items.insert(18, { QStringLiteral("Voda"), 1, 3 });
        rig.device.receiptNumber = 80;
        QVERIFY(rig.waitUntilInitialised());
        Document sale;
        sale.init();
        sale.setTypeId(1);
        sale.setUserId(1);
        sale.setSupplierId(EngineDatabase::kStoreId);
        sale.documentItemModel->add(EngineDatabase::line(1, 2, 1));
        sale.documentPaymentModel->add(DocumentDatabase::payment(1, 7));
        QVERIFY(sale.dbSave());

        PointOfSale pos;
        pos.setFiscalPrinterId(rig.path);
        QSignalSpy changed(&pos, &PointOfSale::documentChanged);
        pos.loadDocument(9999);
        QCOMPARE(changed.size(), 1);
        pos.loadDocument(sale.id());
        QCOMPARE(changed.size(), 2);
        QCOMPARE(pos.receipt()->id, sale.id());
        // The stored receipt brings its lines; the payment is the cashier's (the rest in cash).
        Payment cash;
        cash.paymentType = static_cast<PaymentType *>(PaymentTypeModel::instance()->map.value(1));
        cash.setAmount(0);
        pos.receipt()->appendPayment(cash);
        QSignalSpy completed(pos.receipt(), &Receipt::completed);
        pos.printFiscalReceipt();
        QVERIFY2(completed.wait(15000), qPrintable((m_log->texts(QtWarningMsg) + m_log->texts(QtCriticalMsg)).join('\n')));
        QCOMPARE(pos.receipt()->fiscalId(), 81);
        int sold = 0;
        for (const FakeFiscalPrinterDevice::Line &line : rig.device.lines())
            sold += line.code == 'S' ? 1 : 0;
        QCOMPARE(sold, 1);
    }
};

QTEST_MAIN(TestPosSyncMenu)
#include "tst_possyncmenu.moc"
