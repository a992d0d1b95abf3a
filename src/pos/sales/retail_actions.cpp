// The sales screen's commands: its actions and keys, switching documents and types, and the
// check that a shift is open.
#include "pos/sales/retail.h"

#include "db/baza.h"
#include "db/sqlquery.h"
#include "gui/actionlineedit.h"
#include "gui/modaldialog.h"
#include "pos/engine/poscore.h"
#include "pos/sales/paymentsform.h"
#include "trade/documents/document.h"
#include "trade/documents/documenttype.h"
#include "trade/documents/documenttypemodel.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/users/korisnik.h"
#include "trade/users/prijava.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QGestureEvent>
#include <QMenu>
#include <QSqlError>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <memory>

namespace {

// One row of a command table: plain string literals that makeAction turns into a QAction. The
// struct owns nothing, so rows can be copied freely.
struct ActionRow
{
    const char *text;
    const char *icon;
    // Null means the command has no key of its own, as for the document actions below.
    const char *shortcut;
};

// Builds the action as a child of owner, which then deletes it. It neither connects the action nor
// places it on a widget: each caller does both. The text is read as UTF-8 because the labels hold
// letters such as "š" and "č"; icon paths and keys are plain Latin-1.
QAction *makeAction(QObject *owner, const ActionRow &row)
{
    auto *action = new QAction(QIcon(QString::fromLatin1(row.icon)), QString::fromUtf8(row.text), owner);
    if (row.shortcut)
        action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
    return action;
}

} // namespace

// Puts the three payment commands into the payed field as trailing buttons. Each row pairs the
// look of an action with the Retail method that it runs, so a new payment key needs only a new
// row.
void Retail::createPaymentActions()
{
    // F8 runs payCash, which calls payDefaultCash on the payments form; setCash calls setFirstCash
    // and has no key in this table.
    const QList<QPair<ActionRow, void (Retail::*)()>> rows {
        { { "[F8]\nGotovina", ":/RES/Money.png", "F8" }, &Retail::payCash },
        { { "[F7]\nVirman", ":/RES/Stamp.png", "F7" }, &Retail::setVirman },
        { { "[F6]\nKartica", ":/RES/Visa.png", "F6" }, &Retail::setDebit },
    };
    for (const auto &row : rows) {
        QAction *action = makeAction(payed, row.first);
        connect(action, &QAction::triggered, this, row.second);
        payed->addAction(action, QLineEdit::TrailingPosition);
        paymentActions << action;
    }
}

// Builds the commands for the document as a whole. The same QAction object may sit both in the
// debug button's menu and as an icon inside a field, so one connection serves both places.
void Retail::createDocumentActions()
{
    // QToolButton::setMenu does not take ownership, so the parent given here is what deletes the
    // menu.
    auto *menu = new QMenu(debug);
    QAction *json = makeAction(this, { "Dokument JSON", ":/RES/gear.png", nullptr });
    connect(json, &QAction::triggered, this, &Retail::documentToJson);
    QAction *reason = makeAction(this, { "Povrat od kupca", ":/RES/revert.png", nullptr });
    connect(reason, &QAction::triggered, this, &Retail::editDocumentOption);
    option->addAction(reason, QLineEdit::LeadingPosition);
    QAction *taxExempt = makeAction(this, { "Oslobađanje od PDV-a", ":/RES/tax.png", nullptr });
    connect(taxExempt, &QAction::triggered, this, &Retail::editDocumentTaxExempt);
    exempt->addAction(taxExempt, QLineEdit::LeadingPosition);
    QAction *summary = makeAction(this, { "Sumarni račun - izbor", ":/RES/Sum.png", nullptr });
    connect(summary, &QAction::triggered, this, &Retail::selectRelatedDocuments);
    menu->addActions({ json, reason, taxExempt, summary });
    debug->setMenu(menu);
    debug->setPopupMode(QToolButton::InstantPopup);

    // The two clearing commands appear only as trailing icons of their fields and are not in the
    // menu.
    QAction *clearReason = makeAction(this, { "Poništi razlog povrata/korekcije", ":/RES/broom.png", nullptr });
    connect(clearReason, &QAction::triggered, this, &Retail::clearDocumentOption);
    option->addAction(clearReason, QLineEdit::TrailingPosition);
    QAction *clearExempt = makeAction(this, { "Poništi oslobađanje od PDV-a", ":/RES/broom.png", nullptr });
    connect(clearExempt, &QAction::triggered, this, &Retail::clearDocumentTaxExempt);
    exempt->addAction(clearExempt, QLineEdit::TrailingPosition);
    // Nobody can type into option or exempt: the user changes them through the icons, whose
    // handlers store ids in the document.
    option->setReadOnly(true);
    option->setToolTip("Razlog povrata/korekcije računa");
    exempt->setReadOnly(true);
    exempt->setToolTip("Oslobođen od PDV-a");
    documentActions << json << reason << taxExempt << summary << clearReason << clearExempt;
}

// Builds the commands for the selected lines and hangs them on itemsTable. itemsTableMenu later
// reads them back from the table with actions(), so a row added here also shows up in the
// tap-and-hold menu.
void Retail::createItemActions()
{
    // Order matters: the discount field takes its icon from itemActions by position 2, counted
    // from zero, which is "Popust". A row inserted before it would put another command in that
    // field.
    const QList<QPair<ActionRow, void (Retail::*)()>> rows {
        { { "Pregled zaliha", ":/RES/pallet.png", "F4" }, &Retail::showRemoteStock },
        { { "Izbor zaliha (boja, veličina)", ":/RES/pantone.png", "Ctrl+S" }, &Retail::selectSizeColorStock },
        { { "Popust", ":/RES/Discount.png", "Ctrl+F2" }, &Retail::selectDiscount },
        { { "Količina", ":/RES/Scale.png", "F2" }, &Retail::editQuantity },
        { { "Obriši stavku", ":/RES/broom.png", "Ctrl+D" }, &Retail::deleteItem },
        { { "Označi sve stavke", ":/RES/SelectAll.png", "Ctrl+A" }, &Retail::selectAllItems },
        { { "Unos/izmjena barkoda", ":/RES/barcode.png", "Ctrl+B" }, &Retail::editBarcode },
        { { "Izbor prodavca", ":/RES/People.png", "Ctrl+U" }, &Retail::editItemSeller },
        { { "Oslobađanje od PDV-a", ":/RES/tax.png", "Ctrl+T" }, &Retail::editItemTaxExempt },
    };
    for (const auto &row : rows) {
        QAction *action = makeAction(itemsTable, row.first);
        if (row.second)
            connect(action, &QAction::triggered, this, row.second);
        itemsTable->addAction(action);
        itemActions << action;
    }
    // eventFilter emits this signal with the point that was touched, and the menu opens there.
    connect(this, &Retail::tapAndHoldItemEvent, this, &Retail::itemsTableMenu);
    // "Popust" also leads the discount field.
    discount->addAction(itemActions.at(2), QLineEdit::LeadingPosition);
}

// Common path of the payment commands: refuse while the screen is busy, bring the payment tab
// forward, then call the given PaymentsForm method. When refused, neither the tab nor the form is
// touched.
void Retail::showPaymentTab(void (PaymentsForm::*select)())
{
    if (refusedWhileBusy(QStringLiteral("payment")))
        return;
    documentTab->setCurrentWidget(payment);
    (paymentsForm->*select)();
}

void Retail::payCash()
{
    showPaymentTab(&PaymentsForm::payDefaultCash);
}

void Retail::setCash()
{
    showPaymentTab(&PaymentsForm::setFirstCash);
}

void Retail::setVirman()
{
    showPaymentTab(&PaymentsForm::setFirstVirman);
}

void Retail::setDebit()
{
    showPaymentTab(&PaymentsForm::setFirstDebit);
}

// Watches other widgets for two events: a line edit that gains focus gets its whole text selected,
// so typing replaces it, and a starting gesture becomes tapAndHoldItemEvent. The event is then
// handed to the base class and not swallowed here.
bool Retail::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto *edit = qobject_cast<QLineEdit *>(watched))
            edit->selectAll();
        qDebug() << objectName() << "Focus in";
    } else if (event->type() == QEvent::Gesture) {
        const QList<QGesture *> gestures = static_cast<QGestureEvent *>(event)->activeGestures();
        // A gesture sends further events while it goes on and when it ends; testing for the
        // started state opens the menu once per gesture. The hot spot is in screen coordinates, as
        // QMenu::exec expects.
        if (!gestures.isEmpty() && gestures.first()->state() == Qt::GestureStarted)
            emit tapAndHoldItemEvent(gestures.first()->hotSpot().toPoint());
    }
    return QWidget::eventFilter(watched, event);
}

void Retail::on_insert_clicked()
{
    if (refusedWhileBusy(QStringLiteral("on_insert_clicked")))
        return;
    // The current document is saved before nextDocument moves on, while m_document still refers to
    // it.
    saveDocument();
    qDebug() << objectName() << "Korisnik kreira novi dokument";
    if (PosCore *engine = pos())
        engine->openDocumentModel()->nextDocument();
}

void Retail::on_save_clicked()
{
    saveDocument();
    qWarning() << "Obrisi ovo dugme";
}

// Makes the single selected row of the open documents the current one. No row, several rows or no
// engine all end in the same message, and the current document stays.
void Retail::on_selectDocument_clicked()
{
    if (refusedWhileBusy(QStringLiteral("on_selectDocument_clicked")))
        return;
    const QList<int> rows = selectedRows(documentTable);
    if (rows.size() != 1 || !pos()) {
        setLastError("Niste odabrali dokument");
        return;
    }
    qDebug() << "Odabran dokument iz otvorenih, red " << rows.first();
    // The row number of documentTable is used directly as the row of the open document model, so
    // the two must list documents in the same order.
    pos()->openDocumentModel()->setCurrentRow(rows.first());
    defaultFocus();
    saveDocument();
}

void Retail::on_selectReceipt_clicked()
{
    if (refusedWhileBusy(QStringLiteral("on_selectReceipt_clicked")))
        return;
    const QList<int> rows = selectedRows(receiptTable);
    // Same switch as for open documents, but a wrong selection is passed over without a message.
    if (rows.size() == 1 && pos())
        pos()->openDocumentModel()->setCurrentRow(rows.first());
}

void Retail::on_printOpenDocument_clicked()
{
    // Printing an open sale would hand out an unfiscalised receipt: only the selection is checked.
    if (selectedRows(documentTable).size() != 1)
        setLastError("Niste odabrali dokument");
}

void Retail::on_checkout_clicked()
{
    if (PosCore *engine = pos())
        engine->checkoutDocumentJob(m_document);
}

// Applies the type picked in the combo box to the document. The checks run from the general to the
// specific: busy screen, closed document, no document or no choice, unknown type; only then is
// anything written and saved.
void Retail::on_type_currentIndexChanged(int index)
{
    qDebug() << "Promijenjena vrsta dokumenta " << index;
    if (refusedWhileBusy(QStringLiteral("on_type_currentIndexChanged")))
        return;
    // Either flag closes the document: the screen's own m_readOnly or the document's. The pointer
    // is tested first because the message needs the document's id.
    if (m_document && (m_readOnly || m_document->readOnly())) {
        setLastError("on_type_currentIndexChanged Dokument je zaključen i ne može se mijenjati"
                     + QString::number(m_document->id()));
        return;
    }
    // Qt reports index -1 when a combo box has no current entry, for instance after it is emptied.
    if (!m_document || index < 0)
        return;
    DocumentType *chosen = DocumentTypeModel::instance()->at(index);
    if (!chosen)
        return;
    m_document->setTypeId(chosen->id());
    // The exemption follows the type: whatever was set on the document before is overwritten by
    // the exemption of the chosen type.
    m_document->setTaxExemptId(chosen->exempt());
    saveDocument();
}

bool Retail::clearDocumentOption()
{
    // A closed (fiscalised) document must not lose its return reason.
    if (!editable("clearDocumentOption"))
        return false;
    // The reason and the linked document id are reset together, so no link stays behind without
    // its reason. The result tells whether the save succeeded; a refused edit also gives false.
    m_document->setDocumentOptionId(0);
    m_document->setDocumentId(0);
    return saveDocument();
}

bool Retail::clearDocumentTaxExempt()
{
    if (!editable("clearDocumentTaxExempt"))
        return false;
    m_document->setTaxExemptId(0);
    return saveDocument();
}

// Flips the third character of the search type and leaves the others alone. For example, "1" is
// padded to "100" and becomes "101"; the next call makes it "100" again.
void Retail::togglePartNumberSearch()
{
    // Padding guarantees that position 2 exists. A string longer than three characters is not cut.
    QString kinds = m_searchType.leftJustified(3, '0');
    kinds[2] = kinds.at(2) == '1' ? '0' : '1';
    setSearchType(kinds);
}

// Repeats the login until the database shows an open shift. Each round asks the database again
// instead of relying on the login, so the normal way out is a row found by the query.
void Retail::changeUser()
{
    for (;;) {
        SqlQuery query(Baza::instance()->threadConnection());
        // Only the shift with the highest id counts, and it is open while its end is null. An
        // older shift left open is ignored. The left join still yields a row if the user record is
        // missing.
        if (!query.exec("select user.id, user.home_id, user.username from shift left join user on user.id = "
                        "shift.user_id where shift.id = (select max(id) from shift) and end IS NULL")) {
            qDebug() << query.lastError().text();
            // A failed query leaves without asking for a login; otherwise a broken connection
            // would repeat the login form endlessly.
            return;
        }
        if (query.next())
            return;
        auto login = std::make_unique<Prijava>();
        ModalDialog::exec(login.get());
        if (!login->prijavljen) {
            qWarning() << "Prijava odbijena";
            // The screen cannot sell without an open shift: the program ends.
            s_exit(1);
            return;
        }
        // Runs the shift step for the user who has just logged in; the next round's query checks
        // its outcome. The form is destroyed before pending events are processed.
        login->korisnik.Smjena();
        login.reset();
        QCoreApplication::processEvents();
    }
}

// Builds the menu of the sales views. It has no parent, so the caller must take ownership; the
// actions are its children and go with it.
QMenu *Retail::newMenu()
{
    auto *menu = new QMenu(objectName());
    menu->setObjectName("menuProdaja");
    const struct { const char *name; const char *text; const char *icon; void (Retail::*open)(); } rows[] = {
        { "actionSalesView", "Pregled prodaje", ":/RES/Scenario.png", &Retail::showSalesView },
        { "actionDocumentSearch", "Pretraga dokumenata", nullptr, &Retail::showDocumentSearch },
        { "actionItemsStock", "Stanje artikala", ":/RES/Details.png", &Retail::showItemsStock },
        { "actionItemHistory", "Kartica artikla", nullptr, &Retail::showItemHistory },
    };
    int count = 0;
    for (const auto &row : rows) {
        // The texts are looked up in the "MainWindow" translation context, so translations must be
        // kept under that name and not under Retail.
        auto *action = new QAction(QCoreApplication::translate("MainWindow", row.text), menu);
        action->setObjectName(QString::fromLatin1(row.name));
        if (row.icon)
            action->setIcon(QIcon(QString::fromLatin1(row.icon)));
        connect(action, &QAction::triggered, this, row.open);
        menu->addAction(action);
        // Puts one separator after the second entry, between the two document views and the two
        // article views.
        if (++count == 2)
            menu->addSeparator();
    }
    // This action is a child of the menu but is not added to its entries; it can be found by its
    // object name.
    auto *hidden = new QAction(QCoreApplication::translate("MainWindow", "Izaz robe"), menu);
    hidden->setObjectName("actionSalesDocument");
    hidden->setVisible(false);
    connect(hidden, &QAction::triggered, this, &Retail::showSalesDocument);
    return menu;
}
