/*
 * Moves one address between its record and the input widgets. Showing a record fills the inputs; a
 * save checks the name and the street, copies the inputs back, writes the row and only then emits
 * `accept`. A remove deletes the row and lets go of the record. The empty flag and the read-only
 * flag signal their changes, and those signals drive the save button's icon and disable the save
 * and remove buttons.
 */
#include "trade/partners/addressform.h"

#include "trade/partners/address.h"
#include "trade/partners/formfields.h"
#include "ui_addressform.h"

#include <QDebug>

AddressForm::AddressForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_AddressForm)
{
    ui->setupUi(this);
    FormFields::showPlaces(ui->city, ui->country);

    // Connected before the first `setIcon`, so an icon change that call signals already reaches
    // the button.
    connect(&m_saveIcon, &ActiveIcon::iconChanged, ui->save, &QToolButton::setIcon);
    m_saveIcon.setIcon(QIcon(QStringLiteral(":/RES/Save.png")));
    connect(this, &AddressForm::formEmpty, &m_saveIcon, &ActiveIcon::clear);
    connect(this, &AddressForm::formChanged, &m_saveIcon, &ActiveIcon::clock);
    connect(this, &AddressForm::accept, &m_saveIcon, &ActiveIcon::success);
    connect(this, &AddressForm::readOnlyChanged, ui->save, &QWidget::setDisabled);
    connect(this, &AddressForm::readOnlyChanged, ui->remove, &QWidget::setDisabled);

    FormFields::fitThreeLines(ui->address);
}

AddressForm::~AddressForm()
{
    delete ui;
}

void AddressForm::setAddress(Address *addr)
{
    m_address = addr;
    if (!addr) {
        clear();
        return;
    }
    ui->name->setText(addr->value(QStringLiteral("name")).toString());
    ui->address->setPlainText(addr->value(QStringLiteral("address")).toString());
    FormFields::selectId(ui->city, addr->value(QStringLiteral("city_id")).toInt());
    FormFields::selectId(ui->country, addr->value(QStringLiteral("country_id")).toInt());
}

void AddressForm::on_save_clicked()
{
    if (m_readOnly) {
        qCritical() << objectName() << "on_save_clicked Dokument je zaključen i ne može se mijenjati";
        return;
    }
    // Lengths count every character, spaces included, as the text is not trimmed: "Jo" is refused,
    // "Ana" passes. The street needs five.
    if (ui->name->text().length() < 3) {
        qCritical() << "Niste unijeli ime";
        return;
    }
    if (ui->address->toPlainText().length() < 5) {
        qCritical() << "Niste unijeli adresu";
        return;
    }
    // A record made here stays held when the write fails, so the next attempt fills the same one
    // instead of making another.
    if (!m_address)
        m_address = new Address;
    m_address->insert(QStringLiteral("name"), ui->name->text());
    m_address->insert(QStringLiteral("address"), ui->address->toPlainText());
    m_address->insert(QStringLiteral("city_id"), FormFields::currentId(ui->city));
    m_address->insert(QStringLiteral("country_id"), FormFields::currentId(ui->country));
    qDebug() << objectName() << "Potvrđena adresa" << QString::fromUtf8(m_address->toJson(QJsonDocument::Compact));
    if (!m_address->dbSave()) {
        qCritical() << objectName() << "Greska cuvanja adrese";
        return;
    }
    emit accept();
}

void AddressForm::on_remove_clicked()
{
    if (m_readOnly) {
        qCritical() << objectName() << "on_remove_clicked Dokument je zaključen i ne može se mijenjati";
        return;
    }
    // The row goes; the record stays with whoever holds it (the document frees its own).
    if (m_address)
        m_address->dbDelete();
    // Dropped before `accept` goes out, because its receivers read `address()` and have to find
    // null.
    m_address = nullptr;
    clear();
    emit accept();
}

void AddressForm::on_cancel_clicked()
{
    // The call is virtual, so a subclass that reverts more than the address does so on cancel as
    // well.
    on_revert_clicked();
    emit reject();
}

void AddressForm::on_revert_clicked()
{
    setAddress(m_address);
}

void AddressForm::clear()
{
    ui->address->clear();
    ui->name->clear();
    // Runs after both texts are gone, so the flag is judged on the final state.
    checkEmpty();
}

void AddressForm::checkEmpty()
{
    setEmpty(ui->name->text().isEmpty() && ui->address->toPlainText().isEmpty());
}

void AddressForm::setEmpty(bool empty)
{
    // Only a change of state signals: the first character turns the form non-empty, further ones
    // emit nothing.
    if (m_empty == empty)
        return;
    m_empty = empty;
    if (empty) {
        qDebug() << objectName() << "Obrisana podaci o adresi";
        emit formEmpty();
    } else {
        qDebug() << objectName() << "Izmijenjeni podaci o adresi";
        emit formChanged();
    }
    emit emptyChanged(empty);
}

void AddressForm::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    emit readOnlyChanged(readOnly);
}
