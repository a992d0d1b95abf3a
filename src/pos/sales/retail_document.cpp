// The sales screen's edits of the document as a whole: cancelling its content, the
// customer from the partner list or a stored card, the return reason and the VAT exemption.
#include "pos/sales/retail.h"

#include "db/taxexemptmodel.h"
#include "gui/modaldialog.h"
#include "gui/modelselectdialog.h"
#include "gui/numpadlineedit.h"
#include "pos/sales/paymentsform.h"
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documentoptionmodel.h"
#include "trade/partners/documentcontactform.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectsearchform.h"

#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QItemSelectionModel>
#include <QTableView>
#include <memory>

namespace {

/// Runs a chooser over one column of `model`, modal to the window of `over`. Rejected: -1;
/// accepted without a row: -2; otherwise the chosen row.
int chooseRow(QWidget *over, QAbstractItemModel *model, int column, const QString &title = QString())
{
    auto dialog = std::make_unique<ModelSelectDialog>();
    // Without a title the dialog keeps its own.
    if (!title.isEmpty())
        dialog->setWindowTitle(title);
    dialog->setModel(model, column);
    if (ModalDialog::exec(dialog.get(), over) != QDialog::Accepted)
        return -1;
    // The dialog hands its choice over through the "index" property. An accepted dialog with no
    // row gives an invalid index, reported as -2 so that callers can tell it from a cancel.
    const QModelIndex chosen = dialog->property("index").toModelIndex();
    return chosen.isValid() ? chosen.row() : -2;
}
/// The record of the row chosen over one column of `model`; null when the chooser was
/// cancelled or accepted without a row (then `noRow` is logged, when given).
template <class Model>
Record *chosenRecord(QWidget *over, Model *model, int column, const char *noRow = nullptr)
{
    const int row = chooseRow(over, model, column);
    // Only -2 is logged: a cancel is an ordinary outcome and stays silent.
    if (row == -2 && noRow)
        qWarning() << noRow << row;
    return row >= 0 ? model->rows.value(row) : nullptr;
}
} // namespace

// Empties the current document after an optional question. Input fields and payments are reset
// before the document itself, and the save comes after all of them, so the stored state is the
// emptied one.
void Retail::on_clear_clicked()
{
    if (!editable("on_clear_clicked"))
        return;
    if (m_userConfirm && !confirmed(QString::fromUtf8("Da li zelite da poništite dokument?"), QString::fromUtf8("Poništi")))
        return;
    qDebug() << objectName() << QString::fromUtf8("Korisnik poništio dokument");
    searchString->clear();
    paymentsForm->reset();
    type->setCurrentIndex(0);
    m_document->clear();
    saveDocument();
    defaultFocus();
    // Done last, so no message from the steps above or from an earlier command stays on the
    // screen.
    setLastError(QString());
}

// Three outcomes: a chosen partner becomes the customer, accepting without a partner removes the
// customer, and cancelling leaves it as it was. The document is saved in each case.
void Retail::searchCustomer()
{
    if (!editable("searchCustomer"))
        return;
    auto form = std::make_unique<SubjectSearchForm>();
    if (ModalDialog::exec(form.get(), this) == QDialog::Accepted) {
        if (Subject *partner = form->subject) {
            // A "B" anywhere in the status blocks the sale to this partner: "AB" is refused, a
            // small "b" is not. The earlier customer then stays.
            if (partner->value("status").toString().contains('B')) {
                setLastError(partner->name() + " nema odobrenu prodaju, klijent nije izmijenjen");
            } else {
                qDebug() << objectName() << "Odabran klijent " << partner->id() << partner->name();
                m_document->setCustomerId(partner->id());
            }
        } else {
            qDebug() << objectName() << QString::fromUtf8("Poništen klijent");
            m_document->setCustomerId(0);
        }
    }
    saveDocument();
}

// Fills the document from a stored card. Cancelling ends quietly, while accepting without a row
// falls through to the error message, because -2 gives a null card.
void Retail::rfidContact()
{
    if (!editable("rfidContact"))
        return;
    CardModel *cards = CardModel::instance();
    const int row = chooseRow(this, cards, 0, "Odaberi karticu");
    if (row == -1) {
        qDebug() << objectName() << "Korisnik odustao od izmjene/dodavanja kontakta";
        return;
    }
    Card *card = row >= 0 ? cards->at(row) : nullptr;
    if (!card) {
        setLastError("Nije odabrana kartica");
        return;
    }
    m_document->loadFromCard(card);
    saveDocument();
}

void Retail::editDocumentOption()
{
    if (!editable("editDocumentOption"))
        return;
    // A cancel and an empty choice both give null and change nothing. Only the reason is set here;
    // clearDocumentOption also resets the linked document id.
    if (Record *option = chosenRecord(this, DocumentOptionModel::instance(), 1)) {
        m_document->setDocumentOptionId(option->id());
        saveDocument();
    }
}

void Retail::editItemTaxExempt()
{
    if (!editable("editItemTaxExempt"))
        return;
    // The rows are taken before the dialog opens, so the reason goes to the lines selected when
    // the command was called.
    const QList<int> rows = distinctRows();
    if (rows.isEmpty()) {
        setLastError("Potrebno je odabrati makar 1 zapis");
    } else if (Record *reason = chosenRecord(this, TaxExemptModel::instance(), 0, "Nije odabran razlog oslobadjanja ")) {
        // Rows without a line behind them are skipped, and the document is saved once after the
        // loop, not per line.
        for (int line : rows)
            if (DocumentItem *item = m_document->documentItemModel->at(line))
                item->setTaxExemptId(reason->id());
        saveDocument();
    }
    repaintDocument();
}

void Retail::editDocumentTaxExempt()
{
    if (!editable("editDocumentTaxExempt"))
        return;
    // Here the exemption is set on the document; editItemTaxExempt sets it on selected lines.
    if (Record *reason = chosenRecord(this, TaxExemptModel::instance(), 0)) {
        m_document->setTaxExemptId(reason->id());
        saveDocument();
    }
}

// Rows with at least one selected cell, each listed once in the order met. Three cells in row 2
// and one in row 5 give 2, 5. Partly selected rows count here, unlike in fullRows.
QList<int> Retail::distinctRows() const
{
    QList<int> rows;
    // A view without a model has no selection model; the result is then an empty list.
    if (itemsTable->selectionModel())
        for (const QModelIndex &index : itemsTable->selectionModel()->selectedIndexes())
            if (!rows.contains(index.row()))
                rows << index.row();
    return rows;
}

void Retail::clearCustomer()
{
    if (!editable("clearCustomer"))
        return;
    m_document->setCustomerId(0);
    saveDocument();
}

// Opens the contact form filled with the document's present contact. The new contact is written
// only on acceptance; a cancel returns without saving.
void Retail::editContact()
{
    if (!editable("editContact"))
        return;
    auto form = std::make_unique<DocumentContactForm>();
    form->setDocumentContact(m_document->contact());
    if (ResponsiveWidget::isResponsive)
        form->responsive();
    if (ModalDialog::exec(form.get(), this) != QDialog::Accepted) {
        qDebug() << objectName() << "Korisnik odustao od izmjene/dodavanja kontakta";
        return;
    }
    m_document->setContact(form->documentContact());
    saveDocument();
}

void Retail::clearContact()
{
    if (!editable("clearContact"))
        return;
    m_document->setContact(nullptr);
    saveDocument();
    qDebug() << objectName() << "Korisnik obrisao kontakt informacije";
}

// Guard for the text fields, where the user's typing is already visible when the check runs. On
// refusal the note is repainted from the document, so the screen does not keep text that was not
// accepted.
bool Retail::editableTexts(const QString &operation)
{
    if (editable(operation))
        return true;
    if (m_document)
        repaintNote();
    return false;
}

// Stores both texts and saves. The two textChanged handlers below only copy the text into the
// document on each change, without a save per keystroke.
void Retail::saveNote()
{
    if (!editableTexts("saveNote"))
        return;
    m_document->setNote(noteText->toPlainText());
    m_document->setDescription(description->text());
    saveDocument();
}

void Retail::on_noteText_textChanged()
{
    if (editableTexts("on_noteText_textChanged"))
        m_document->setNote(noteText->toPlainText());
}

void Retail::on_description_textChanged(const QString &text)
{
    if (editableTexts("on_description_textChanged"))
        m_document->setDescription(text);
}

// Asks a yes or no question and gives true only if the accept button was clicked. cancelByDefault
// decides which button Enter presses.
bool Retail::confirmed(const QString &text, const QString &acceptLabel, bool cancelByDefault) const
{
    // Modal to the main window only: the window of critical lines stays closable meanwhile.
    QMessageBox box;
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.setWindowTitle(objectName());
    box.setText(text);
    QPushButton *cancel = box.addButton("Odustani", QMessageBox::RejectRole);
    QPushButton *accept = box.addButton(acceptLabel, QMessageBox::AcceptRole);
    // Escape and closing the window count as cancel, so neither can confirm anything.
    box.setEscapeButton(cancel);
    box.setDefaultButton(cancelByDefault ? cancel : accept);
    ModalDialog::exec(&box, this);
    // With custom buttons the result code of exec does not identify the choice, so the clicked
    // button is compared.
    return box.clickedButton() == accept;
}
