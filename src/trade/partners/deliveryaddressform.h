#pragma once

#include "gui/responsivewidget.h"
#include "trade/partners/addressform.h"

#include <QDate>

class DeliveryType;
class QComboBox;
class QDateEdit;

/// The delivery data of the current sales document: a delivery date and a delivery type
/// above the address fields of `AddressForm`. The sales screen shows the document's
/// values with `setType`, `setDate` and `setAddress`, and after `accept()` takes
/// `address()`, `savedType()` and `date()` for the document. The saved type is the type
/// chosen at the last save and survives a new document; it points into
/// `DeliveryTypeModel` and is not owned. GUI thread.
class DeliveryAddressForm : public AddressForm, public ResponsiveWidget
{
    Q_OBJECT

public:
    explicit DeliveryAddressForm(QWidget *parent = nullptr);

    /// Selects `type`'s row, or no row for a type the model lacks; null changes nothing.
    void setType(DeliveryType *type);
    /// Shows `date`, or today for an invalid one, and remembers it for a revert.
    void setDate(QDate date);
    DeliveryType *savedType() const { return m_savedType; }
    QDate date() const;

    void responsive() override;

public slots:
    void on_save_clicked() override;
    void on_remove_clicked() override;
    void on_revert_clicked() override;

private:
    DeliveryType *m_savedType = nullptr;
    QDateEdit *m_dateEdit;
    QComboBox *m_typeCombo;
    QDate m_date;
};
