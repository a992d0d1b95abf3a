/*
 * Lets the cashier pick a fuel document in the table, give it a customer, and turn it into a paid
 * sale. A change of the current row sets m_document, on which the customer, card and payment slots
 * work; an edit is saved and then shown again by displayDocument. A payment key goes through pay,
 * which adds the payment, and complete, which either drops the finished document from the list or
 * restores it as a fuel document. Events can run during dialogs and payments, so m_document is
 * tested again afterwards. The timer refreshes the strip and panels independently of the
 * selection.
 */
#include "petrol/views/petrolform.h"

#include "core/object.h"
#include "db/baza.h"
#include "petrol/fueldocument.h"
#include "petrol/komkon.h"
#include "petrol/t_loger.h"
#include "petrol/views/fueldisplayform.h"
#include "petrol/views/komkonform.h"
#include "pos/engine/poscore.h"
#include "trade/cards/readcardform.h"
#include "trade/documents/document.h"
#include "trade/documents/orderdocumentmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttype.h"
#include "trade/payments/paymenttypemodel.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The type a document takes for its completion; after a refusal complete sets it back to
// FuelDocument::kType.
constexpr int kSaleType = 1;

// An empty argument leaves that property at its default, so callers pass only what the button
// needs. The action is a child of the owner and is deleted with it.
QAction *action(QWidget *owner, const QString &icon, const QString &text, const QString &tip,
                const QKeySequence &shortcut = QKeySequence())
{
    auto *out = icon.isEmpty() ? new QAction(owner) : new QAction(QIcon(icon), text, owner);
    if (!text.isEmpty())
        out->setText(text);
    if (!tip.isEmpty())
        out->setToolTip(tip);
    if (!shortcut.isEmpty())
        out->setShortcut(shortcut);
    return out;
}

// A document changes its kind: it carries no number or code of its former kind, so the
// series of the new one numbers it.
void clearNumber(Document *document)
{
    document->insert(QStringLiteral("number"), QVariant());
    document->setCode(QString());
}
} // namespace

PetrolForm::PetrolForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PetrolForm"));
    resize(1035, 771);
    setWindowIcon(QIcon(QStringLiteral(":/RES/petrol.png")));
    setWindowTitle(tr("Form"));

    auto *columns = new QHBoxLayout(this);
    columns->setObjectName(QStringLiteral("horizontalLayout_3"));
    auto *left = new QVBoxLayout;
    left->setObjectName(QStringLiteral("verticalLayout_3"));
    auto *right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("verticalLayout_2"));
    columns->addLayout(left, 1);
    columns->addLayout(right, 100);

    m_strip = new KomKonForm(this);
    m_strip->setObjectName(QStringLiteral("widget"));
    m_panelRow = new QHBoxLayout;
    m_panelRow->setObjectName(QStringLiteral("horizontalLayout"));
    left->addWidget(m_strip, 1);
    left->addLayout(m_panelRow, 100);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_groupBox = new QGroupBox(this);
    m_groupBox->setObjectName(QStringLiteral("groupBox"));
    right->addWidget(m_table, 10);
    right->addWidget(m_groupBox, 1);
    auto *panel = new QVBoxLayout(m_groupBox);
    panel->setObjectName(QStringLiteral("verticalLayout"));
    // The fields are read-only because their contents change through the actions attached further
    // down, not by typing.
    auto field = [this, panel](const char *name) {
        auto *edit = new QLineEdit(m_groupBox);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        panel->addWidget(edit);
        return edit;
    };
    m_customer = field("customer");
    m_customer->setToolTip(QStringLiteral("Kupac/Komitent"));
    m_contact = field("contact");
    m_payment = field("payment");

    // A coarse timer may drift by about five percent, which a screen refresh tolerates.
    startTimer(kRefreshMs, Qt::CoarseTimer);

    // Without a controller no panels are built, and the strip is left without one to take colours
    // from. With several, the strip follows the first.
    const QList<QObject *> controllers = Object::findClass(QStringLiteral("KomKon"));
    if (!controllers.isEmpty()) {
        m_strip->setController(qobject_cast<KomKon *>(controllers.first()));
        for (T_Loger *logger : qAsConst(T_Loger::list)) {
            // Each logger gets its own column of panels; the expanding spacer added after them
            // keeps the panels at the top.
            auto *column = new QVBoxLayout;
            m_panelRow->addLayout(column);
            for (T_Aparat *display : logger->displays()) {
                auto *form = new FuelDisplayForm(this);
                connect(form, &FuelDisplayForm::documentSelected, this, &PetrolForm::selectDocument);
                form->setDisplay(display);
                // The displays belong to the logger: a panel outliving it shows nothing.
                connect(logger, &QObject::destroyed, form, &FuelDisplayForm::forgetDisplay);
                m_panels << form;
                column->addWidget(form);
            }
            column->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
        }
    }

    // Without an engine m_model stays null and the table has no model, a state the slots test for
    // before they use either.
    if (PosCore *core = PosCore::instance()) {
        m_model = core->fuelDocumentModel();
        m_table->setModel(m_model.data());
        // This has to follow setModel, which creates the selection model; a connection made
        // earlier would have nothing to attach to.
        connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                &PetrolForm::currentRowChanged);
        m_table->hideColumn(1);
        m_table->hideColumn(4);
        m_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
        m_table->resizeColumnsToContents();
    } else {
        qCritical() << objectName() << "POS engine nije podešen";
    }
    connect(m_table, &QTableView::activated, this, &PetrolForm::on_tableView_activated);

    // Adding the action to a field shows it as a button there and also puts its shortcut to work:
    // F3, F6, F7 and F8 then act wherever the focus is in the window.
    auto add = [this](QLineEdit *edit, QLineEdit::ActionPosition position, QAction *a, void (PetrolForm::*slot)()) {
        edit->addAction(a, position);
        connect(a, &QAction::triggered, this, slot);
    };
    const QString chooseCustomer = QStringLiteral("Odaberi kupca");
    add(m_customer, QLineEdit::LeadingPosition, action(this, QString(), QString(), chooseCustomer),
        &PetrolForm::searchCustomer);
    add(m_customer, QLineEdit::TrailingPosition, action(this, ":/RES/Search.png", QString(), chooseCustomer),
        &PetrolForm::searchCustomer);
    add(m_customer, QLineEdit::TrailingPosition,
        action(this, ":/RES/broom.png", QString(), QStringLiteral("Poništi izbor kupca")), &PetrolForm::clearCustomer);
    add(m_contact, QLineEdit::TrailingPosition,
        action(this, ":/RES/Cards.png", QString(), QStringLiteral("Pretraga kartica"), Qt::Key_F3),
        &PetrolForm::rfidContact);
    add(m_contact, QLineEdit::TrailingPosition,
        action(this, ":/RES/broom.png", QString(), QStringLiteral("Obriši informacije o kupcu")),
        &PetrolForm::clearContact);
    add(m_payment, QLineEdit::TrailingPosition,
        action(this, ":/RES/Money.png", QStringLiteral("[F8]\nGotovina"), QString(), Qt::Key_F8), &PetrolForm::payCash);
    add(m_payment, QLineEdit::TrailingPosition,
        action(this, ":/RES/Stamp.png", QStringLiteral("[F7]\nVirman"), QString(), Qt::Key_F7), &PetrolForm::payVirman);
    add(m_payment, QLineEdit::TrailingPosition,
        action(this, ":/RES/Visa.png", QStringLiteral("[F6]\nKartica"), QString(), Qt::Key_F6), &PetrolForm::payDebit);
    QAction *remove = action(this, ":/RES/broom.png", QStringLiteral("Obriši zapis"), QString(), Qt::Key_Delete);
    // With this policy the table's own actions form its context menu, so one action serves both
    // the menu entry and the Delete key.
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_table->addAction(remove);
    connect(remove, &QAction::triggered, this, &PetrolForm::deleteRows);
}

// Both are tested because m_model turns null by itself when the model is destroyed, while the
// engine is looked up anew on each call.
bool PetrolForm::engineReady() const
{
    if (m_model && PosCore::instance())
        return true;
    qCritical() << objectName() << "POS engine nije podešen";
    return false;
}

// With a model but no selected document the key is ignored without a log entry. Without a model
// engineReady is asked instead, which logs the reason and returns false.
bool PetrolForm::keyReady() const
{
    return m_model ? !m_document.isNull() : engineReady();
}

void PetrolForm::timerEvent(QTimerEvent *event)
{
    Q_UNUSED(event)
    refresh();
}

void PetrolForm::refresh()
{
    m_strip->updateUI();
    for (FuelDisplayForm *panel : qAsConst(m_panels))
        panel->updateUI();
}

// An invalid index has row -1 and means that nothing is current. In that case, and for a row
// beyond the model's list, m_document becomes null; displayDocument runs in each case, so the
// fields do not keep the data of the former row.
void PetrolForm::currentRowChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (current.row() < 0) {
        qDebug() << objectName() << "Row not selected";
        m_document = nullptr;
    } else if (!m_model || current.row() >= m_model->rows.size()) {
        qDebug() << "invalid list index " << current.row();
        m_document = nullptr;
    } else {
        m_document = m_model->at(current.row());
        qDebug() << objectName() << "Row" << previous.row() << "->" << current.row() << m_document->id()
                 << m_document->description();
    }
    displayDocument();
}

void PetrolForm::displayDocument()
{
    if (!m_document) {
        m_customer->clear();
        m_contact->clear();
        return;
    }
    m_customer->setText(m_document->customerName());
    m_contact->setText(m_document->contactInfo());
    // Shows the beginning of a long text rather than its end.
    m_contact->setCursorPosition(0);
}

void PetrolForm::saveDocument()
{
    if (m_document)
        m_document->dbSave();
}

void PetrolForm::searchCustomer()
{
    if (!m_document)
        return;
    SubjectSearchForm search;
    const int result = Baza::runDialog(&search);
    // The document may have been freed while the dialog was open; the watched pointer is then
    // null.
    if (!m_document)
        return;
    if (result == QDialog::Accepted && search.subject) {
        const Subject *subject = search.subject;
        // Any capital B in the status blocks the sale to this partner, so \"AB\" does as well as
        // \"B\"; the document keeps the customer it had.
        if (subject->value(QStringLiteral("status")).toString().contains(QLatin1Char('B'))) {
            qCritical().noquote() << objectName() + QLatin1Char(' ') + subject->name()
                    + QStringLiteral(" nema odobrenu prodaju, klijent nije izmijenjen");
        } else {
            qDebug() << objectName() << "Odabran klijent" << subject->id() << subject->name();
            m_document->setCustomerId(subject->id());
        }
    } else if (result == QDialog::Accepted) {
        qDebug() << objectName() << "Poništen klijent";
        // Accepting the dialog without a partner is the way to remove the customer; cancelling it
        // leaves the customer as it was.
        m_document->setCustomerId(0);
    }
    saveDocument();
    displayDocument();
}

void PetrolForm::clearCustomer()
{
    if (!m_document)
        return;
    m_document->setCustomerId(0);
    saveDocument();
    displayDocument();
}

void PetrolForm::rfidContact()
{
    if (!m_document) {
        qCritical() << objectName() << "Odaberite dokument prije očitavanja kartice";
        return;
    }
    ReadCardForm reader;
    const int result = Baza::runDialog(&reader);
    // The document is tested again after the dialog, together with the result, since it may have
    // gone while the card was being read.
    if (m_document && result == QDialog::Accepted && reader.card) {
        m_document->loadFromCard(reader.card);
        saveDocument();
    }
    // Runs after a cancelled reading too; if the document has gone, this empties the fields.
    displayDocument();
}

void PetrolForm::clearContact()
{
    if (!m_document)
        return;
    m_document->setContact(nullptr);
    saveDocument();
    qDebug() << objectName() << "Korisnik obrisao kontakt informacije";
    displayDocument();
}

// The three payment keys differ only in the fiscal type they hand to pay. The check comes first so
// that a key without a document leaves no trace of a payment in the log.
void PetrolForm::payCash()
{
    if (!keyReady())
        return;
    qDebug() << objectName() << "Gotovina";
    pay(PaymentType::CASH);
}

void PetrolForm::payVirman()
{
    if (!keyReady())
        return;
    qDebug() << objectName() << "Virman";
    pay(PaymentType::TRANSFER);
}

void PetrolForm::payDebit()
{
    if (!keyReady())
        return;
    qDebug() << objectName() << "Kartica";
    pay(PaymentType::CARD);
}

// A second key while a payment runs finds the form disabled and the payment running: it
// does nothing, so one document is never paid twice.
void PetrolForm::pay(int fiscalType)
{
    if (!m_document || m_paying || !engineReady())
        return;
    // The flag has to be set before processEvents, which can deliver another payment key and so
    // enter pay again.
    m_paying = true;
    setEnabled(false);
    // Key presses already waiting are delivered now, while the form is disabled, instead of after
    // it is enabled again.
    QCoreApplication::processEvents();
    // Each return from here on has to call this first, or the form stays disabled and refuses
    // further payments.
    auto done = [this] {
        setEnabled(true);
        m_paying = false;
    };
    // The events just handled may have freed or deselected the document.
    if (!m_document) {
        done();
        return;
    }
    // Null means that no payment type is set up for this fiscal type; the document is then left
    // untouched.
    PaymentType *type = PaymentTypeModel::instance()->defaultPayment(PaymentType::FiscalType(fiscalType));
    if (!type) {
        done();
        return;
    }
    auto *payment = new DocumentPayment;
    qDebug() << objectName() << m_document->id() << type->name();
    // Price and received amount are both the whole total: a document of 42.50 is paid with exactly
    // 42.50, with no change to give.
    const double total = m_document->total();
    payment->setPrice(total);
    payment->setReceived(total);
    payment->setPaymentType(type);
    // Some payment types require a customer. The payment has not been merged yet, so this method
    // still owns it and deletes it on refusal.
    if (type->customer() && !m_document->customer()) {
        qCritical() << objectName() << "Niste odabrali kupca";
        delete payment;
        done();
        return;
    }
    if (!payment->isValid()) {
        qCritical() << objectName() << "Niste popunili sva polja";
        delete payment;
        done();
        return;
    }
    // The snapshot must come before the merge, which may change the amounts of an existing row as
    // well as add one.
    const Payments before = paymentsOf(m_document);
    m_document->documentPaymentModel->merge(payment);
    complete(before);
    done();
}

// Keeps the row pointers themselves as identities, with the amounts under the same index, so
// restorePayments can tell old rows from added ones.
PetrolForm::Payments PetrolForm::paymentsOf(Document *document)
{
    Payments out;
    for (Record *row : qAsConst(document->documentPaymentModel->rows)) {
        auto *payment = static_cast<DocumentPayment *>(row);
        out.rows << row;
        out.amounts << qMakePair(payment->price(), payment->received());
    }
    return out;
}

void PetrolForm::restorePayments(Document *document, const Payments &before)
{
    DocumentPaymentModel *payments = document->documentPaymentModel;
    // Walks over a copy of the list, since the loop removes rows from the original.
    for (Record *row : QList<Record *>(payments->rows)) {
        // If the snapshot held one row of 10.00 that now stands at 25.00, the row is found at 0
        // and set back to 10.00. A row added since gives -1 and is removed.
        const int at = before.rows.indexOf(row);
        auto *payment = static_cast<DocumentPayment *>(row);
        if (at < 0) {
            // A payment whose save failed has no id, and would be paid again on the retry.
            if (payment->id() != 0)
                payments->deleteId(payment->id());
            else
                payments->removeRecord(payment);
            continue;
        }
        payment->setPrice(before.amounts.at(at).first);
        payment->setReceived(before.amounts.at(at).second);
    }
}

// Completes the document with the payments it already has. The snapshot is taken right here, so a
// refusal brings back these same payments.
void PetrolForm::completeDocument()
{
    if (m_document && engineReady())
        complete(paymentsOf(m_document));
}

// A refused completion puts the payments back as they were before the key, so a second
// try does not pay twice; the document then goes back to a fuel document.
void PetrolForm::complete(const Payments &before)
{
    Document *document = m_document;
    if (!document || !engineReady())
        return;
    // Read in advance, because the entry is removed from the list by id after the engine has
    // finished with the document.
    const int id = document->id();
    clearNumber(document);
    document->setTypeId(kSaleType);
    document->setStatus(QStringLiteral("open"));
    // The document is saved as an open sale before the engine is asked to complete it.
    document->dbSave();

    if (PosCore::instance()->completeDocument(document)) {
        // The table moves its current row to the neighbour, which becomes the selection;
        // after a new fuelling reset the list it has none, and the neighbour is chosen here.
        const int row = m_model->rows.indexOf(document);
        m_model->removeId(id);
        // With no current row left, the one above is taken: row 3 of 5 leaves 4 rows, and
        // qBound(0, 2, 3) selects row 2. Row 0 gives row 0, and an empty list is excluded by the
        // count.
        if (!m_table->currentIndex().isValid() && m_model->rowCount() > 0)
            m_table->selectRow(qBound(0, row - 1, m_model->rowCount() - 1));
        return;
    }
    qWarning() << objectName() << "Dokument nije završen";
    // A null here means the document was freed or deselected while the engine ran, so the raw
    // pointer is not used any more.
    if (!m_document)
        return;
    document->setStatus(QStringLiteral("open"));
    restorePayments(document, before);
    clearNumber(document);
    document->setTypeId(FuelDocument::kType);
    document->setStatus(QStringLiteral("ok"));
    // Numbering follows the change of type, as the series belongs to the kind of document.
    document->generateDocumentNumber();
    document->dbSave();
}

void PetrolForm::deleteRows()
{
    // A table without a model has no selection model; the empty list then ends in the same message
    // as an empty selection.
    const QModelIndexList selected
        = m_table->selectionModel() ? m_table->selectionModel()->selectedRows(0) : QModelIndexList();
    qDebug() << "Delete rows" << selected;
    // The table allows a single selected row, so in practice this catches an empty selection.
    if (selected.size() != 1) {
        qCritical() << "Za brisanje potrebno odabrati jedan zapis";
        return;
    }
    const int row = selected.first().row();
    const int id = selected.first().data().toInt();
    QMessageBox question(QMessageBox::Question, QStringLiteral("Brisanje dokumenta"),
                         QStringLiteral("Da li želite da obrišete dokument %1?").arg(id),
                         QMessageBox::Yes | QMessageBox::Cancel);
    question.setWindowModality(Qt::ApplicationModal);
    question.button(QMessageBox::Yes)->setText(QStringLiteral("Obriši"));
    question.button(QMessageBox::Cancel)->setText(QStringLiteral("Odustani"));
    // Cancelling or closing the question ends here, before anything has changed.
    if (Baza::runDialog(&question) != QMessageBox::Yes)
        return;
    qWarning() << objectName() << "Pokrenuto brisanje dokumenta" << id;
    if (!m_model || row >= m_model->rows.size()) {
        qDebug() << "invalid list index " << row;
        return;
    }
    Document *document = m_model->at(row);
    // Deletion is recorded as a status and saved with the document.
    document->setStatus(QStringLiteral("deleted"));
    document->dbSave();
    document->dbDetach();
    m_model->removeId(id);
}

// Answers a click on a panel. The id leads through the map to the record and from there to its
// row; selectRow makes that row current, which brings it to currentRowChanged. An id that is not
// in the list gives -1.
void PetrolForm::selectDocument(int id)
{
    qDebug() << objectName() << "Selecting document" << id;
    if (!m_model)
        return;
    Record *record = m_model->map.value(id);
    const int position = record ? m_model->rows.indexOf(record) : -1;
    qDebug() << objectName() << "found index" << position;
    if (position < 0)
        m_table->clearSelection();
    else
        m_table->selectRow(position);
}

// Activating a row is only logged; the document was already chosen when its row became current.
void PetrolForm::on_tableView_activated(const QModelIndex &index)
{
    qCritical() << "activated row " << index.row();
}
