/*
 * Edits a buyer's contact in a dialog and keeps track of who has to free the record. Showing a
 * contact fills the inputs; a save checks three required ones, copies all inputs into the record,
 * creating it if none is held, and closes the dialog only once the row is written. `m_created` is
 * true just between making a record here and its first successful save, and while it is true this
 * form deletes the record when dropping it. Cancel and revert both refill the inputs from the held
 * record.
 */
#include "trade/partners/documentcontactform.h"

#include "trade/partners/contact.h"
#include "trade/partners/formfields.h"
#include "ui_documentcontactform.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QStyle>

DocumentContactForm::DocumentContactForm(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_DocumentContactForm)
{
    ui->setupUi(this);
    ui->name->addAction(QIcon(QStringLiteral(":/RES/Admin.png")), QLineEdit::LeadingPosition);
    ui->identity_number->addAction(QIcon(QStringLiteral(":/RES/fingerprint.png")), QLineEdit::LeadingPosition);
    ui->identity_card->addAction(QIcon(QStringLiteral(":/RES/id_card.png")), QLineEdit::LeadingPosition);
    ui->phone->addAction(QIcon(QStringLiteral(":/RES/phone.png")), QLineEdit::LeadingPosition);
    ui->email->addAction(QIcon(QStringLiteral(":/RES/gmail.png")), QLineEdit::LeadingPosition);
    ui->approval_number->addAction(QIcon(QStringLiteral(":/RES/Invoice.png")), QLineEdit::LeadingPosition);

    FormFields::showPlaces(ui->city, ui->country);

    // Connected before the icon is set, so the button receives the change that follows.
    connect(&m_saveIcon, &ActiveIcon::iconChanged, ui->save, &QToolButton::setIcon);
    m_saveIcon.setIcon(QIcon(QStringLiteral(":/RES/Save.png")));

    FormFields::fitThreeLines(ui->address);
}

DocumentContactForm::~DocumentContactForm()
{
    // Nobody else ever got hold of it.
    if (m_created)
        delete m_contact;
    delete ui;
}

void DocumentContactForm::setDocumentContact(Contact *contact)
{
    // A revert passes the held pointer back in; without this test a record created here would be
    // deleted and then read below.
    if (contact != m_contact) {
        if (m_created)
            delete m_contact;
        m_created = false;
    }
    m_contact = contact;
    if (!contact) {
        clear();
        return;
    }
    ui->name->setText(contact->value(QStringLiteral("name")).toString());
    ui->identity_number->setText(contact->value(QStringLiteral("identity_number")).toString());
    ui->identity_card->setText(contact->value(QStringLiteral("identity_card")).toString());
    ui->phone->setText(contact->value(QStringLiteral("phone")).toString());
    ui->email->setText(contact->value(QStringLiteral("email")).toString());
    ui->approval_number->setText(contact->value(QStringLiteral("approval_number")).toString());
    ui->address->setPlainText(contact->value(QStringLiteral("address")).toString());
    FormFields::selectId(ui->city, contact->value(QStringLiteral("city_id")).toInt());
    FormFields::selectId(ui->country, contact->value(QStringLiteral("country_id")).toInt());
}

// Does not touch `m_contact`, so emptying the inputs alone neither deletes nor changes the record.
void DocumentContactForm::clear()
{
    ui->name->clear();
    ui->address->clear();
    ui->approval_number->clear();
    ui->email->clear();
    ui->phone->clear();
    ui->identity_card->clear();
    ui->identity_number->clear();
}

bool DocumentContactForm::check(QWidget *input, bool passed, const char *message)
{
    if (!passed)
        qCritical() << message;
    // Written on success as well, which takes the mark off an input that was corrected.
    input->setProperty("requiredField", !passed);
    return passed;
}

void DocumentContactForm::on_save_clicked()
{
    // Every input is checked on every attempt, so a corrected one loses its mark.
    int failures = 0;
    // Summing the results makes all three checks run, where a chain of && would stop at the first
    // failure. A one-letter name fails, "Al" passes.
    failures += !check(ui->name, ui->name->text().length() > 1, "Niste unijeli ime");
    failures += !check(ui->identity_number, !ui->identity_number->text().isEmpty(),
                       "Niste unijeli jmbg (13 karaktera)");
    failures += !check(ui->approval_number, !ui->approval_number->text().isEmpty(), "Niste identifikacioni broj");
    // A style sheet rule that depends on a dynamic property is not applied again when the property
    // changes; unpolishing and polishing the widget forces that. It comes before the early return,
    // so failed attempts show their marks.
    for (QWidget *input : { static_cast<QWidget *>(ui->name), static_cast<QWidget *>(ui->identity_number),
                            static_cast<QWidget *>(ui->approval_number) }) {
        input->style()->unpolish(input);
        input->style()->polish(input);
    }
    if (failures > 0)
        return;

    // After a failed write the record is still held, so a second attempt fills it again rather
    // than creating another.
    if (!m_contact) {
        m_contact = new Contact;
        m_created = true;
    }
    m_contact->insert(QStringLiteral("name"), ui->name->text());
    m_contact->insert(QStringLiteral("identity_number"), ui->identity_number->text());
    m_contact->insert(QStringLiteral("identity_card"), ui->identity_card->text());
    m_contact->insert(QStringLiteral("phone"), ui->phone->text());
    m_contact->insert(QStringLiteral("email"), ui->email->text());
    m_contact->insert(QStringLiteral("approval_number"), ui->approval_number->text());
    m_contact->insert(QStringLiteral("address"), ui->address->toPlainText());
    m_contact->insert(QStringLiteral("city_id"), FormFields::currentId(ui->city));
    m_contact->insert(QStringLiteral("country_id"), FormFields::currentId(ui->country));
    qDebug() << objectName() << "Potvrđen kontakt " << QString::fromUtf8(m_contact->toJson(QJsonDocument::Compact));
    // A failed write leaves the dialog open and `m_created` as it was, so a record made here is
    // still this form's to free.
    if (!m_contact->dbSave())
        return;
    // From here on the opener holds it.
    m_created = false;
    // Emitted before `accept`, so receivers run before the dialog closes and already find the
    // saved record in `documentContact()`.
    emit contactChanged();
    accept();
}

void DocumentContactForm::on_remove_clicked()
{
    // With no contact held there is nothing to delete or announce, and the dialog simply closes as
    // accepted.
    if (m_contact) {
        m_contact->dbDelete();
        // A contact handed in belongs to its document, which frees it when it lets it go;
        // only one this form made and nobody took is freed here.
        if (m_created)
            delete m_contact;
        // Cleared before the signal, so receivers get null from `documentContact()` and not a
        // pointer that may have just been freed.
        m_contact = nullptr;
        m_created = false;
        qDebug() << objectName() << "Korisnik obrisao kontakt podatke";
        emit contactChanged();
    }
    accept();
}

void DocumentContactForm::on_revert_clicked()
{
    // Inputs are reloaded from the record in memory; the database is not read again.
    setDocumentContact(m_contact);
}

void DocumentContactForm::on_cancel_clicked()
{
    // Refills the inputs before closing, so typed but unsaved text does not linger in a dialog
    // that is shown again.
    on_revert_clicked();
    reject();
}

void DocumentContactForm::responsive()
{
    // Made without a parent: the dialog has its layout, the form layout takes the box.
    auto *buttons = new QHBoxLayout;
    // This list sets the left-to-right order of the buttons in the new row.
    const QList<QToolButton *> order { ui->cancel, ui->remove, ui->revert, ui->save };
    for (QToolButton *button : order)
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui->cancel->show();
    // The new box belongs to no widget yet and so cannot reparent the buttons itself; the dialog
    // becomes their parent here.
    for (QToolButton *button : order)
        button->setParent(this);
    for (QToolButton *button : order)
        buttons->addWidget(button);
    // From here the form layout owns the box, so nothing else has to delete it.
    ui->formLayout->addRow(QString(), buttons);
}
