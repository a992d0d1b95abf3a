// The fuel sales screen offscreen with real keys and clicks: the fuel documents of the
// engine listed and selected, paid with one key and completed through the engine on the
// fake fiscal printer, refusals that leave no payment behind, deleting, and the pump views.
#include "petrolstation.h"

#include "db/baza.h"
#include "petrol/fueldispenser.h"
#include "petrol/views/fueldispenserform.h"
#include "petrol/views/fueldisplayform.h"
#include "petrol/views/komkonform.h"
#include "petrol/views/petrolform.h"
#include "trade/cards/card.h"
#include "trade/cards/readcardform.h"
#include "trade/partners/subjectmodel.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/payments/documentpaymentmodel.h"

#include "sim/fakefiscalprinterrig.h"

#include <QLCDNumber>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>

namespace {
/// Answers every dialog with `answer`, counting them.
struct Dialogs
{
    explicit Dialogs(std::function<int(QDialog *)> answer = {})
    {
        Baza::setDialogRunner([this, answer](QDialog *dialog) {
            ++count;
            return answer ? answer(dialog) : int(QDialog::Rejected);
        });
    }
    ~Dialogs() { Baza::setDialogRunner(nullptr); }
    int count = 0;
};

/// The station and its screen.
struct Screen
{
    void open()
    {
        form.reset(new PetrolForm);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void click(int row)
    {
        QTableView *table = form->tableView();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(row, 0)).center());
    }
    int listed() const { return station.core->fuelDocumentModel()->rowCount(); }
    qint64 selectedId() const { return form->selectedDocument() ? form->selectedDocument()->id() : 0; }
    static QVariantList row(int id)
    {
        return BazaTestDatabase::rows(QStringLiteral("SELECT type_id, status, fiscal_id, number FROM document "
                                                     "WHERE id = %1")
                                          .arg(id))
            .value(0);
    }
    static int payments(int id)
    {
        return EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM payment WHERE document_id = %1").arg(id))
            .toInt();
    }

    PetrolStation station;
    std::unique_ptr<PetrolForm> form;
};
} // namespace

class TestPetrolForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(PetrolDatabase::startTestProgram()); }
    void cleanup() { Fiscalizer::one = nullptr; }

    // F8 on the second of three fuellings: a fiscalised sale of type 1, out of the list,
    // the row above selected; a fuelling while the screen is open keeps the selection.
    void payAndComplete_data() { TestDatabase::addDriverRows(); }
    void payAndComplete()
    {
        PETROL_DATABASE();
        Dialogs dialogs;
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        rig.device.items.insert(17, { QStringLiteral("Kafa"), 0, 3.5 });
        QVERIFY(rig.waitUntilInitialised());
        Fiscalizer::one = rig.printer;
        QVERIFY(EngineDatabase::openToday());
        Screen screen;
        for (double litres : { 1.0, 2.0, 3.0 })
            screen.station.fuel(litres);
        screen.open();
        QCOMPARE(screen.listed(), 3);
        const int first = screen.station.core->fuelDocumentModel()->at(0)->id();
        const int second = screen.station.core->fuelDocumentModel()->at(1)->id();

        screen.click(1);
        QCOMPARE(screen.selectedId(), second);
        // A fuelling recorded now joins the list; the selection stays.
        screen.station.fuel(4.0);
        QCOMPARE(screen.listed(), 4);
        QCOMPARE(screen.selectedId(), second);

        // A second key while the payment runs does nothing.
        QTimer::singleShot(0, screen.form.get(), [&] { screen.form->payCash(); });
        QTest::keyClick(screen.form.get(), Qt::Key_F8);
        QCoreApplication::processEvents();
        QCOMPARE(Screen::row(second).mid(0, 2), QVariantList({ 1, "ok" }));
        QCOMPARE(Screen::payments(second), 1);
        QVERIFY(Screen::row(second).at(2).toInt() > 0);
        // The whole total to the cent (MariaDB keeps payments in cents).
        const double paid
            = EngineDatabase::value(QStringLiteral("SELECT price FROM payment WHERE document_id = %1").arg(second))
                  .toDouble();
        const double total = EngineDatabase::value(QStringLiteral("SELECT SUM(total) FROM document_item WHERE "
                                                                  "document_id = %1")
                                                       .arg(second))
                                 .toDouble();
        QCOMPARE(qRound(paid * 100), qRound(total * 100));
        QCOMPARE(screen.listed(), 3);
        QCOMPARE(screen.selectedId(), first);
        QVERIFY(screen.form->isEnabled());
    }

    // Without a fiscal day the engine refuses: the document is a fuel document again, and
    // the payment of the key is gone, so a second try pays once; also a payment that the
    // database refused to store and so never got an id.
    void refusedCompletion_data()
    {
        QTest::addColumn<bool>("paymentRefused");
        QTest::newRow("payment stored") << false;
        QTest::newRow("payment not stored") << true;
    }
    void refusedCompletion()
    {
        QFETCH(bool, paymentRefused);
        PETROL_SQLITE();
        Dialogs dialogs;
        Screen screen;
        screen.station.fuel(2.0);
        screen.open();
        screen.click(0);
        const int id = screen.selectedId();
        QVERIFY(id > 0);
        if (paymentRefused)
            QVERIFY(BazaTestDatabase::exec("CREATE TRIGGER no_payment BEFORE INSERT ON payment "
                                           "BEGIN SELECT RAISE(ABORT, 'odbijeno'); END"));
        QTest::keyClick(screen.form.get(), Qt::Key_F8);
        if (paymentRefused)
            QVERIFY(BazaTestDatabase::exec("DROP TRIGGER no_payment"));
        QVERIFY(screen.station.log.contains(QtWarningMsg, QStringLiteral("Dokument nije završen")));
        QCOMPARE(Screen::row(id).mid(0, 2), QVariantList({ 11, "ok" }));
        QCOMPARE(Screen::payments(id), 0);
        QCOMPARE(screen.form->selectedDocument()->documentPaymentModel->rowCount(), 0);
        QTest::keyClick(screen.form.get(), Qt::Key_F8);
        QCOMPARE(Screen::payments(id), 0);
        QCOMPARE(screen.listed(), 1);
        QCOMPARE(screen.selectedId(), id);

        // F7 finds no transfer type; nothing is merged.
        QTest::keyClick(screen.form.get(), Qt::Key_F7);
        QCOMPARE(screen.form->selectedDocument()->documentPaymentModel->rowCount(), 0);
        QVERIFY(screen.form->isEnabled());
    }

    // Delete asks; "Obriši" stores the document as deleted, out of the list also after a
    // new start, and the next fuelling still makes a document of its own.
    void deleteFuelDocument()
    {
        PETROL_SQLITE();
        QString asked;
        int answer = QMessageBox::Cancel;
        Dialogs dialogs([&](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            asked = box ? box->windowTitle() + '|' + box->text() + '|' + box->button(QMessageBox::Yes)->text() : "";
            return answer;
        });
        Screen screen;
        screen.station.fuel(2.0);
        screen.station.fuel(3.0);
        screen.open();
        // Nothing selected: refused without a question.
        QTest::keyClick(screen.form->tableView(), Qt::Key_Delete);
        QCOMPARE(dialogs.count, 0);
        QVERIFY(
            screen.station.log.contains(QtCriticalMsg, QStringLiteral("Za brisanje potrebno odabrati jedan zapis")));

        screen.click(0);
        const int id = screen.selectedId();
        QTest::keyClick(screen.form->tableView(), Qt::Key_Delete);
        QCOMPARE(asked, QStringLiteral("Brisanje dokumenta|Da li želite da obrišete dokument %1?|Obriši").arg(id));
        QCOMPARE(screen.listed(), 2);
        answer = QMessageBox::Yes;
        QTest::keyClick(screen.form->tableView(), Qt::Key_Delete);
        QCOMPARE(Screen::row(id).mid(0, 2), QVariantList({ 11, "deleted" }));
        QCOMPARE(screen.listed(), 1);

        screen.form.reset();
        screen.station.restart();
        QCOMPARE(screen.listed(), 1);
        screen.station.fuel(5.0);
        QCOMPARE(screen.listed(), 2);
        QCOMPARE(PetrolStation::fuelDocumentRows(), 3);
    }

    // A partner whose status holds "B" is refused; another becomes the customer.
    void customerBySearch()
    {
        PETROL_SQLITE();
        Subject *partner = static_cast<Subject *>(SubjectModel::instance()->map.value(6));
        QVERIFY(partner);
        Dialogs dialogs([&](QDialog *dialog) {
            if (auto *search = qobject_cast<SubjectSearchForm *>(dialog))
                search->subject = partner;
            return int(QDialog::Accepted);
        });
        Screen screen;
        screen.station.fuel(2.0);
        screen.open();
        screen.click(0);
        partner->insert(QStringLiteral("status"), QStringLiteral("xB"));
        screen.form->searchCustomer();
        QVERIFY(screen.station.log.contains(
            QtCriticalMsg, QStringLiteral("Petar Petrovic nema odobrenu prodaju, klijent nije izmijenjen")));
        QCOMPARE(screen.form->selectedDocument()->customerId(), 0);
        partner->insert(QStringLiteral("status"), QStringLiteral("b"));
        screen.form->searchCustomer();
        QCOMPARE(screen.form->selectedDocument()->customerId(), 6);
        QCOMPARE(screen.form->findChild<QLineEdit *>(QStringLiteral("customer"))->text(),
                 QStringLiteral("Petar Petrovic"));
        partner->insert(QStringLiteral("status"), QVariant());
    }

    // Keys with nothing selected do nothing (F3 says so); a card makes its holder the
    // customer and fills the contact; a panel whose fuelling left the list only drops the
    // highlight.
    void cardAndEmptySelection()
    {
        PETROL_SQLITE();
        Card card;
        card.setSubjectId(6);
        card.setCode(QStringLiteral("C-77"));
        card.insert(QStringLiteral("name"), QStringLiteral("Petar sa kartice"));
        Dialogs dialogs([&](QDialog *dialog) {
            if (auto *reader = qobject_cast<ReadCardForm *>(dialog)) {
                reader->card = &card;
                return int(QDialog::Accepted);
            }
            return int(QMessageBox::Yes);
        });
        Screen screen;
        screen.station.fuel(2.0);
        screen.station.fuel(3.0);
        screen.open();
        // The table makes its first row current when it takes the focus: none here.
        screen.form->tableView()->setCurrentIndex(QModelIndex());
        QVERIFY(!screen.form->selectedDocument());
        for (int key : { Qt::Key_F3, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8 })
            QTest::keyClick(screen.form.get(), Qt::Key(key));
        QCOMPARE(dialogs.count, 0);
        QVERIFY(
            screen.station.log.contains(QtCriticalMsg, QStringLiteral("Odaberite dokument prije očitavanja kartice")));
        QCOMPARE(Screen::row(screen.station.core->fuelDocumentModel()->at(0)->id()).mid(0, 2),
                 QVariantList({ 11, "ok" }));

        screen.click(0);
        QTest::keyClick(screen.form.get(), Qt::Key_F3);
        QCOMPARE(screen.form->selectedDocument()->customerId(), 6);
        auto *contact = screen.form->findChild<QLineEdit *>(QStringLiteral("contact"));
        QVERIFY(contact->text().startsWith(QStringLiteral("Petar sa kartice")));
        screen.form->clearContact();
        QVERIFY(contact->text().isEmpty());

        // The second fuelling's document goes; its panel's click keeps the selection.
        FuelDisplayForm *panel = screen.form->displayPanels().first();
        const qint64 gone = panel->display()->last.documentId;
        screen.click(1);
        QTest::keyClick(screen.form->tableView(), Qt::Key_Delete);
        QCOMPARE(screen.listed(), 1);
        const qint64 kept = screen.selectedId();
        QVERIFY(kept != gone && kept != 0);
        QTest::mouseClick(panel, Qt::LeftButton);
        QCOMPARE(screen.selectedId(), kept);
        QVERIFY(!screen.form->tableView()->selectionModel()->hasSelection());
    }

    // Without an engine the screen still shows; its keys say why they do nothing.
    void screenWithoutEngine()
    {
        PETROL_SQLITE();
        Screen screen;
        screen.station.core.reset();
        screen.open();
        QVERIFY(screen.station.log.contains(QtCriticalMsg, QStringLiteral("POS engine nije podešen")));
        screen.station.log.clear();
        QTest::keyClick(screen.form.get(), Qt::Key_F8);
        QVERIFY(screen.station.log.contains(QtCriticalMsg, QStringLiteral("POS engine nije podešen")));
        QCOMPARE(screen.form->displayPanels().size(), 1);
        screen.station.fuel(2.0);
        screen.form->refresh();
        QCOMPARE(PetrolStation::fuelDocumentRows(), 1);
    }

    // The panels and the strip follow the loggers; a click on a panel selects its last
    // fuelling; the test fuelling makes a document.
    void pumpViews()
    {
        PETROL_SQLITE();
        Screen screen;
        screen.open();
        QCOMPARE(screen.form->displayPanels().size(), 1);
        FuelDisplayForm *panel = screen.form->displayPanels().first();
        screen.form->refresh();
        QCOMPARE(panel->findChild<QLCDNumber *>(QStringLiteral("quantity"))->value(), 0.0);

        screen.station.fuel(10.0);
        screen.station.fuel(2.0);
        screen.form->refresh();
        const T_Tocenje &last = panel->display()->last;
        QCOMPARE(panel->findChild<QLCDNumber *>(QStringLiteral("quantity"))->value(), 2.0);
        QCOMPARE(panel->findChild<QLCDNumber *>(QStringLiteral("total"))->value(),
                 QString::number(last.quantity * last.price, 'f', 2).toDouble());
        QTest::mouseClick(panel, Qt::LeftButton);
        QCOMPARE(screen.selectedId(), last.documentId);

        // Nozzle glyphs from the status flags: A and C set.
        T_Pistolj *nozzle = screen.station.logger()->nozzle(0);
        nozzle->flagA = true;
        nozzle->flagC = true;
        FuelDispenserForm *glyph = panel->dispensers().first();
        QStringList seen;
        for (int tick = 0; tick < 4; ++tick) {
            glyph->updateUI();
            seen << glyph->text();
        }
        // The form's own timer ticks too: the four phases follow each other from any start.
        const QStringList cycle({ "\u2599\u2584", "\u259B\u2580", "\u2580\u259C", "\u2584\u259F" });
        const int start = cycle.indexOf(seen.value(0));
        QVERIFY(start >= 0);
        QCOMPARE(seen, cycle.mid(start) + cycle.mid(0, start));

        // The strip: the logger at address 5 names label 0, answered group green.
        KomKonForm fresh;
        screen.station.logger()->setState(T_Loger::NotInitialised);
        fresh.updateUI();
        QCOMPARE(fresh.label(0)->text(), QStringLiteral("."));
        screen.station.logger()->setState(T_Loger::Done);
        KomKonForm *strip = screen.form->statusStrip();
        QVERIFY(screen.station.cycle());
        screen.form->refresh();
        QCOMPARE(strip->label(0)->text(), QStringLiteral("L1"));
        QCOMPARE(strip->label(0)->palette().color(strip->label(0)->backgroundRole()), QColor(Qt::green));
        QCOMPARE(strip->label(1)->palette().color(strip->label(1)->backgroundRole()), QColor(Qt::gray));

        const int before = screen.listed();
        strip->on_debug_clicked();
        QCOMPARE(screen.listed(), before + 1);
    }

    void dispenserProperties()
    {
        FuelDispenser dispenser;
        QSignalSpy valve(&dispenser, &FuelDispenser::valveChanged);
        QSignalSpy factor(&dispenser, &FuelDispenser::factorChanged);
        dispenser.setValve(5);
        QVERIFY(dispenser.valve());
        QCOMPARE(valve.takeFirst().at(0).toInt(), 1);
        dispenser.setFactor(1.0 + 1e-14);
        QCOMPARE(factor.size(), 0);
        dispenser.setFactor(2.5);
        QCOMPARE(factor.size(), 1);
    }
};

QTEST_MAIN(TestPetrolForm)
#include "tst_petrolform.moc"
