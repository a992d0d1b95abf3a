/*
 * Extends the address form with a delivery date and a delivery type placed above the inherited
 * fields. Save and remove first settle the type, then hand over to the base class, which does the
 * checks, the database work and the `accept` signal. Revert puts back the saved type, the held
 * address and the last date passed to `setDate`.
 */
#include "trade/partners/deliveryaddressform.h"

#include "core/systemclock.h"
#include "trade/partners/deliverytypemodel.h"
#include "ui_addressform.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDebug>

namespace {
QDate today()
{
    return SystemClock::now().date();
}
} // namespace

DeliveryAddressForm::DeliveryAddressForm(QWidget *parent)
    : AddressForm(parent)
    , m_dateEdit(new QDateEdit(this))
    , m_typeCombo(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("Isporuka"));
    m_dateEdit->setCalendarPopup(true);
    m_dateEdit->setCurrentSection(QDateTimeEdit::DaySection);
    m_dateEdit->setDate(today());
    m_typeCombo->setModel(DeliveryTypeModel::instance());
    m_typeCombo->setModelColumn(1);

    // The address form's rows move down one to make room for the date and the type.
    QGridLayout *grid = ui->gridLayout;
    // Each turn takes the item at index 0 and appends it one row lower, so the next unmoved item
    // slides to the front: A B C becomes B C A. The count is read once at the start, so each item
    // moves exactly once.
    for (int n = grid->count(); n > 0; --n) {
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(0, &row, &column, &rowSpan, &columnSpan);
        grid->addItem(grid->takeAt(0), row + 1, column, rowSpan, columnSpan);
    }
    grid->addWidget(m_dateEdit, 0, 0);
    grid->addWidget(m_typeCombo, 0, 1);
    m_dateEdit->setFocus();
    m_dateEdit->selectAll();
}

QDate DeliveryAddressForm::date() const
{
    // Gives what the picker shows now, including a change by the user that `m_date` does not hold.
    return m_dateEdit->date();
}

void DeliveryAddressForm::setType(DeliveryType *type)
{
    if (!type)
        return;
    m_typeCombo->setCurrentIndex(DeliveryTypeModel::instance()->rows.indexOf(type));
}

void DeliveryAddressForm::setDate(QDate date)
{
    // The date is kept as given, even when invalid, so a revert falls back to today again.
    m_date = date;
    m_dateEdit->setDate(date.isValid() ? date : today());
}

void DeliveryAddressForm::on_save_clicked()
{
    // Checked here too, ahead of the base class, so that a locked document leaves `m_savedType`
    // untouched.
    if (readOnly()) {
        qCritical() << objectName() << "on_save_clicked Dokument je zaključen i ne može se mijenjati";
        return;
    }
    // The template logs a row outside the list ("invalid list index") and gives null.
    m_savedType = DeliveryTypeModel::instance()->at(m_typeCombo->currentIndex());
    AddressForm::on_save_clicked();
}

void DeliveryAddressForm::on_remove_clicked()
{
    if (readOnly()) {
        qCritical() << objectName() << "on_remove_clicked Dokument je zaključen i ne može se mijenjati";
        return;
    }
    // Type and date are reset first because the base call emits `accept`, whose receivers read
    // them.
    m_savedType = nullptr;
    m_dateEdit->setDate(today());
    AddressForm::on_remove_clicked();
}

void DeliveryAddressForm::on_revert_clicked()
{
    setType(m_savedType);
    setAddress(address());
    setDate(m_date);
}

void DeliveryAddressForm::responsive()
{
    for (QToolButton *button : { ui->cancel, ui->remove, ui->save, ui->revert })
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}
