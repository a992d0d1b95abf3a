#pragma once

#include <QWidget>

class LineEdit;
class NumpadLineEdit;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSignalMapper;
class ReceiptItem;

/// A compact entry panel that builds one sales line at a time: the cashier finds an item
/// by code, barcode or a configured search field (or reads a car-park ticket "T…", priced
/// by the time since entry), may change quantity, price and discount, and hands the line
/// on with `itemSelected`. The receiver owns the line from then on; without a receiver
/// the line is freed. Only a line of a found item is handed on. Made by class name from
/// the configuration; GUI thread only.
class ItemSimpleSearchForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString searchFields READ searchFields WRITE setSearchFields NOTIFY searchFieldsChanged)
    Q_PROPERTY(bool priceEditable READ priceEditable WRITE setPriceEditable NOTIFY priceEditableChanged)
    /// Whether a found line is handed on at once (the "add at once" choice, the default) or
    /// waits for the add button; a pay desk whose line opens a barrier keeps it waiting.
    Q_PROPERTY(bool addAtOnce READ addAtOnce WRITE setAddAtOnce NOTIFY addAtOnceChanged)

public:
    Q_INVOKABLE explicit ItemSimpleSearchForm(QWidget *parent = nullptr);
    ~ItemSimpleSearchForm() override;

    QString searchFields() const { return m_searchFields; }
    bool priceEditable() const { return m_priceEditable; }
    bool addAtOnce() const;
    /// The line being built; the form owns it until it is handed on.
    ReceiptItem *line() const { return m_line; }

    bool eventFilter(QObject *watched, QEvent *event) override;

    /// A number as the form's fields hold it: a decimal point, no group separators,
    /// blanks around ignored.
    static double readNumber(const QString &text, bool *ok);

signals:
    void itemSelected(ReceiptItem *item);
    void reset();
    void searchFieldsChanged(QString searchFields);
    void priceEditableChanged(bool priceEditable);
    void addAtOnceChanged(bool addAtOnce);

public slots:
    void itemChanged();
    void setSearchFields(QString searchFields);
    void searchField(QString field);
    void searchByField(QString field, QString value, bool lastCall);
    void selectDiscount();
    void setPriceEditable(bool priceEditable);
    void setAddAtOnce(bool addAtOnce);
    void barcodeInput(QString barcode);
    void resetFocus();

private slots:
    void on_itemAdd_clicked();
    void on_kolicinaLineEdit_textChanged(const QString &text);
    void on_popustLineEdit_textChanged(const QString &text);
    void on_cijenaLineEdit_textChanged(const QString &text);
    void on_barcode_returnPressed();
    void on_code_returnPressed();

private:
    void setupUi();
    /// Prices the ticket `value` and goes on as a search does; false when refused.
    void searchTicket(const QString &value, bool lastCall);
    /// Clears the line and loads the item whose `field` equals `value`; false when the
    /// query could not run.
    bool findItem(const QString &field, const QString &value);
    /// The list of item property `name` of item `itemId`, or `fallback`.
    QStringList itemProperty(const QString &name, const QString &itemId, const QString &fallback);
    void finishSearch(bool lastCall);
    void display(QLineEdit *edit, const QString &text);

    ReceiptItem *m_line = nullptr;
    QString m_searchFields;
    bool m_priceEditable = false;
    /// Set while the form writes its own display fields, whose change handlers must then
    /// leave the line alone.
    bool m_refreshing = false;
    QSignalMapper *m_searchMapper = nullptr;
    /// The fields of the configured search rows, top to bottom.
    QList<QLineEdit *> m_searchRows;

    QFormLayout *m_formLayout = nullptr;
    LineEdit *m_barcode = nullptr;
    LineEdit *m_code = nullptr;
    QLineEdit *m_artikal = nullptr;
    QLineEdit *m_mjera = nullptr;
    QLineEdit *m_stanje = nullptr;
    NumpadLineEdit *m_cijena = nullptr;
    QLineEdit *m_popust = nullptr;
    QLineEdit *m_ukupno = nullptr;
    QRadioButton *m_keepAndEdit = nullptr;
    QRadioButton *m_addDefault = nullptr;
    QPushButton *m_discountButton = nullptr;
    NumpadLineEdit *m_kolicina = nullptr;
    QPushButton *m_itemAdd = nullptr;
};
