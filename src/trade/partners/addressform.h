#pragma once

#include "gui/activeicon.h"

#include <QWidget>

class Address;
class Ui_AddressForm;

/// Edits one `Address` in place: the recipient's name, a three-line street box, a city and
/// a country, with cancel, remove, revert and save buttons. The owner passes the record
/// its document holds (the form does not copy it) and the document's lock through
/// `readOnly`; on `accept()` it takes `address()` for the document (null after a remove),
/// on `reject()` it keeps the document's delivery data. The save button's icon follows
/// the edit: plain when empty, a blinking clock while changed, a tick once accepted. Saves
/// and removes write the address row at once, on the GUI thread's connection.
class AddressForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool empty READ empty WRITE setEmpty NOTIFY emptyChanged)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY readOnlyChanged)

public:
    explicit AddressForm(QWidget *parent = nullptr);
    ~AddressForm() override;

    Address *address() const { return m_address; }
    bool empty() const { return m_empty; }
    bool readOnly() const { return m_readOnly; }

signals:
    void accept();
    void reject();
    void formEmpty();
    void formChanged();
    void emptyChanged(bool empty);
    void readOnlyChanged(bool readOnly);

public slots:
    /// Shows `addr`, or empties the texts for null; the combo boxes keep their row when
    /// the record names a city or country they lack.
    void setAddress(Address *addr);
    virtual void on_save_clicked();
    virtual void on_remove_clicked();
    virtual void on_cancel_clicked();
    virtual void on_revert_clicked();
    void clear();
    void setEmpty(bool empty);
    void checkEmpty();
    void setReadOnly(bool readOnly);

protected:
    Ui_AddressForm *ui;

private:
    Address *m_address = nullptr;
    ActiveIcon m_saveIcon;
    bool m_empty = true;
    bool m_readOnly = false;
};
