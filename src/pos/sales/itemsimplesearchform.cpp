/*
 * Keeps one open receipt line, m_line, which the cashier fills by code, barcode, car-park ticket
 * or a configured item column. The lookups meet in searchByField: findItem or searchTicket loads
 * the line, and finishSearch shows it and either adds it at once or moves the focus to the add
 * button, leaving time to edit price, quantity or discount. on_itemAdd_clicked gives the line away
 * through itemSelected and puts a new one in its place, so m_line always points at a line the form
 * owns. m_refreshing marks the form's own writes, which the price and discount handlers must not
 * take for input.
 */
#include "pos/sales/itemsimplesearchform.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/record.h"
#include "db/sqlquery.h"
#include "fiscal/framework/receiptitem.h"
#include "gui/lineedit.h"
#include "gui/modaldialog.h"
#include "gui/numpadlineedit.h"
#include "pos/sales/parkingticket.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/documents/adddiscountform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace {
// The object name also wires slots: on_popustLineEdit_textChanged is found through the name given
// here.
QLineEdit *simpleFormReadOnlyField(QWidget *parent, const char *name, Qt::Alignment alignment)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setAlignment(alignment);
    return edit;
}

// The icon is drawn as a background at the left edge, and the 20 pixel left padding keeps the text
// clear of it.
LineEdit *simpleFormSearchField(QWidget *parent, const char *name, const char *icon)
{
    auto *edit = new LineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAlignment(Qt::AlignCenter);
    edit->setStyleSheet(QStringLiteral("background-image: url(%1); background-repeat: no-repeat; "
                                       "background-position: left; font-family: SegoeUI; font-size: 12px; "
                                       "padding: 2px 2px 2px 20px;")
                            .arg(QLatin1String(icon)));
    return edit;
}

// Writes with a dot and no group separators whatever the system locale, which is the format
// readNumber accepts: 1234.5 with two decimals gives "1234.50".
QString simpleFormAmount(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}
} // namespace

ItemSimpleSearchForm::ItemSimpleSearchForm(QWidget *parent)
    : QWidget(parent)
    , m_line(new ReceiptItem)
{
    setupUi();
    // Needs the children and their object names, so it must follow setupUi.
    QMetaObject::connectSlotsByName(this);
    // After the button's own handler, so the first search row takes the focus last.
    connect(m_itemAdd, &QPushButton::clicked, this, &ItemSimpleSearchForm::reset);
    // Once the quantity is entered, the focus goes back to the code field for the next item.
    connect(m_kolicina, &QLineEdit::editingFinished, this, &ItemSimpleSearchForm::resetFocus);
    // The filter sees a key before the field does, so "*" can act as a command although the field
    // ignores it.
    m_code->installEventFilter(this);
}

ItemSimpleSearchForm::~ItemSimpleSearchForm()
{
    // Only the line still open is deleted here; lines already handed on are no longer the form's.
    delete m_line;
}

// Builds the widgets and the tab order. It runs before connectSlotsByName, so the object names set
// here must match the on_ slots.
void ItemSimpleSearchForm::setupUi()
{
    setObjectName(QStringLiteral("ItemSimpleSearchForm"));
    resize(438, 568);
    setFocusPolicy(Qt::StrongFocus);
    auto *main = new QVBoxLayout(this);

    auto *box = new QGroupBox(QStringLiteral("Artikal"), this);
    box->setObjectName(QStringLiteral("groupBox"));
    m_formLayout = new QFormLayout(box);
    m_formLayout->setObjectName(QStringLiteral("formLayout"));
    m_barcode = simpleFormSearchField(box, "barcode", ":/RES/Reader.png");
    m_code = simpleFormSearchField(box, "code", ":/RES/Hashtag.png");
    // The form reads "*" as its quantity key and "/" is reserved: neither enters the code.
    m_code->addIgnoreKey(Qt::Key_Asterisk);
    m_code->addIgnoreKey(Qt::Key_Slash);
    m_artikal = simpleFormReadOnlyField(box, "artikalLineEdit", Qt::AlignCenter);
    m_mjera = simpleFormReadOnlyField(box, "mjeraLineEdit", Qt::AlignCenter);
    m_stanje = simpleFormReadOnlyField(box, "stanjeLineEdit", Qt::AlignRight);
    m_cijena = new NumpadLineEdit(box);
    m_cijena->setObjectName(QStringLiteral("cijenaLineEdit"));
    m_cijena->setReadOnly(true);
    m_cijena->setAlignment(Qt::AlignRight);
    m_popust = simpleFormReadOnlyField(box, "popustLineEdit", Qt::AlignRight);
    m_ukupno = simpleFormReadOnlyField(box, "ukupnoLineEdit", Qt::AlignRight);
    m_formLayout->addRow(QStringLiteral("barkod"), m_barcode);
    m_formLayout->addRow(QStringLiteral("šifra"), m_code);
    m_formLayout->addRow(QStringLiteral("artikal"), m_artikal);
    m_formLayout->addRow(QStringLiteral("mjera"), m_mjera);
    m_formLayout->addRow(QStringLiteral("stanje"), m_stanje);
    m_formLayout->addItem(new QSpacerItem(0, 0));
    m_formLayout->addRow(QStringLiteral("cijena"), m_cijena);
    m_formLayout->addRow(QStringLiteral("popust"), m_popust);
    m_formLayout->addRow(QStringLiteral("ukupno"), m_ukupno);
    main->addWidget(box);

    auto *row = new QHBoxLayout;
    auto *choice = new QFrame(this);
    choice->setObjectName(QStringLiteral("frame"));
    auto *choiceLayout = new QVBoxLayout(choice);
    m_keepAndEdit = new QRadioButton(QStringLiteral("Zadrži i izmijeni"), choice);
    m_keepAndEdit->setObjectName(QStringLiteral("radioButton_2"));
    m_addDefault = new QRadioButton(QStringLiteral("Dodaj jedinicu mjere"), choice);
    m_addDefault->setObjectName(QStringLiteral("itemAddDefault"));
    // Radio buttons under one parent exclude each other, so checking one is enough to switch the
    // mode. Adding at once is the mode at start.
    m_addDefault->setChecked(true);
    choiceLayout->addWidget(m_keepAndEdit);
    choiceLayout->addWidget(m_addDefault);
    row->addWidget(choice);
    m_discountButton = new QPushButton(QIcon(QStringLiteral(":/RES/Discount.png")), QStringLiteral("Popust"), this);
    m_discountButton->setObjectName(QStringLiteral("discountButton"));
    m_discountButton->setIconSize(QSize(32, 32));
    // Connected by hand, since selectDiscount does not follow the on_ naming that
    // connectSlotsByName looks for.
    connect(m_discountButton, &QPushButton::clicked, this, &ItemSimpleSearchForm::selectDiscount);
    row->addWidget(m_discountButton);
    row->addWidget(new QLabel(QStringLiteral("količina"), this));
    m_kolicina = new NumpadLineEdit(this);
    m_kolicina->setObjectName(QStringLiteral("kolicinaLineEdit"));
    m_kolicina->setAlignment(Qt::AlignCenter);
    row->addWidget(m_kolicina);
    m_itemAdd = new QPushButton(QIcon(QStringLiteral(":/RES/Item.png")), QStringLiteral("Dodaj\nartikal"), this);
    m_itemAdd->setObjectName(QStringLiteral("itemAdd"));
    m_itemAdd->setIconSize(QSize(32, 32));
    // Lets Return press the button while it has the focus, so after finishSearch has moved the
    // focus here one key adds the line.
    m_itemAdd->setAutoDefault(true);
    row->addWidget(m_itemAdd, 1);
    main->addLayout(row);

    main->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *logo = new QFrame(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setFixedSize(320, 64);
    logo->setStyleSheet(QStringLiteral("#logo { border-image: url(:/RES/corvalen-logo.png) 0 0 0 0 stretch stretch; }"));
    main->addWidget(logo, 0, Qt::AlignHCenter);
    main->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Each call puts its second widget right after its first, so the calls must stay in this
    // chain. The code comes before the barcode although it is drawn below it.
    setTabOrder(m_code, m_barcode);
    setTabOrder(m_barcode, m_cijena);
    setTabOrder(m_cijena, m_itemAdd);
    setTabOrder(m_itemAdd, m_discountButton);
    setTabOrder(m_discountButton, m_keepAndEdit);
    setTabOrder(m_keepAndEdit, m_addDefault);
    setTabOrder(m_addDefault, m_artikal);
    setTabOrder(m_artikal, m_mjera);
    setTabOrder(m_mjera, m_stanje);
    setTabOrder(m_stanje, m_popust);
}

// The one reader for typed numbers, fixed to the C locale so that it agrees with simpleFormAmount.
// " 1.5 " gives 1.5; "1,234" is refused because group separators are rejected. Empty text is no
// number either and sets ok to false.
double ItemSimpleSearchForm::readNumber(const QString &text, bool *ok)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c.toDouble(text.trimmed(), ok);
}

// ---- Properties ----------------------------------------------------------------------

void ItemSimpleSearchForm::setPriceEditable(bool priceEditable)
{
    if (m_priceEditable == priceEditable)
        return;
    m_priceEditable = priceEditable;
    m_cijena->setReadOnly(!priceEditable);
    emit priceEditableChanged(m_priceEditable);
}

bool ItemSimpleSearchForm::addAtOnce() const
{
    // The radio button itself holds the state; there is no second copy to keep in step.
    return m_addDefault->isChecked();
}

void ItemSimpleSearchForm::setAddAtOnce(bool addAtOnce)
{
    if (addAtOnce == this->addAtOnce())
        return;
    (addAtOnce ? m_addDefault : m_keepAndEdit)->setChecked(true);
    emit addAtOnceChanged(addAtOnce);
}

// Meant to be set once at start-up; a later value replaces the rows of the earlier one. A
// column that `item` lacks gets no row, so no search can name it.
void ItemSimpleSearchForm::setSearchFields(QString searchFields)
{
    if (m_searchFields == searchFields)
        return;
    m_searchFields = searchFields;
    // Created once and kept, so a later list of fields does not connect searchField twice.
    if (!m_searchMapper) {
        m_searchMapper = new QSignalMapper(this);
        connect(m_searchMapper, &QSignalMapper::mappedString, this, &ItemSimpleSearchForm::searchField);
    }
    for (QLineEdit *old : qAsConst(m_searchRows)) {
        // The mapping goes first, while the pointer is still valid, because removeRow deletes the
        // field together with its label.
        m_searchMapper->removeMappings(old);
        m_formLayout->removeRow(old);
    }
    m_searchRows.clear();
    const QStringList columns = Record::fields(QStringLiteral("item"));
    // Entries are separated by commas, and each is a column with an optional label after a colon:
    // "part_number:Broj,name" gives a row labelled Broj and one labelled name.
    const QStringList entries = searchFields.split(QLatin1Char(','));
    QList<QStringList> accepted;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        const QString column = parts.at(0).trimmed();
        if (column.isEmpty() || !columns.contains(column)) {
            qWarning() << objectName() << "polje za pretragu ne postoji u tabeli item, preskacem" << entry;
            continue;
        }
        accepted.append({ column, parts.size() > 1 ? parts.at(1) : column });
    }
    // Runs backwards because each row is inserted at the top: the configured order comes out right
    // and the rows stand above the barcode. With no accepted entry the loop does not run.
    for (int i = accepted.size() - 1; i >= 0; --i) {
        const QString column = accepted.at(i).at(0);
        const QString label = accepted.at(i).at(1);
        auto *field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("search_") + column);
        field->setAlignment(Qt::AlignCenter);
        m_formLayout->insertRow(0, label, field);
        m_searchRows.prepend(field);
        // map finds the sending field and passes on the column mapped to it, which arrives in
        // searchField.
        connect(field, &QLineEdit::returnPressed, m_searchMapper, qOverload<>(&QSignalMapper::map));
        m_searchMapper->setMapping(field, column);
        // The entry handled last is the top row, and it takes the focus on reset. The field is the
        // context object, so the connection ends when the row is deleted.
        if (i == 0)
            connect(this, &ItemSimpleSearchForm::reset, field, [field] {
                field->selectAll();
                field->setFocus();
            });
        qDebug() << objectName() << "dodajem polje za pretragu" << "(" << column << label << ")";
    }
    emit searchFieldsChanged(m_searchFields);
}

// ---- Searching -----------------------------------------------------------------------

void ItemSimpleSearchForm::on_code_returnPressed()
{
    searchByField(QStringLiteral("code"), m_code->text(), true);
    m_barcode->clear();
    // Selects what is left of the code, so the next entry overwrites it.
    m_code->selectAll();
}

void ItemSimpleSearchForm::on_barcode_returnPressed()
{
    barcodeInput(m_barcode->text());
}

// A car-park ticket is no item barcode: a scanner at the pay desk reads it here, and it is
// priced as if it were typed into the code field.
void ItemSimpleSearchForm::barcodeInput(QString barcode)
{
    // 0 is the answer for a barcode that belongs to no item. The order gives a known barcode
    // precedence over a ticket, even when it starts with T.
    const int id = ItemBarcodeModel::instance()->findItemId(barcode);
    if (id != 0)
        searchByField(QStringLiteral("id"), QString::number(id), true);
    else if (barcode.startsWith(QLatin1Char('T')))
        searchByField(QStringLiteral("code"), barcode, true);
    else
        qWarning() << "nije pronadjen barcode" << barcode;
    // A successful add has cleared the field, and the text may have come from a caller instead of
    // the keyboard. It is written back, selected so that the next scan replaces it.
    m_barcode->setText(barcode);
    m_barcode->selectAll();
}

void ItemSimpleSearchForm::searchField(QString field)
{
    // Null before setSearchFields has made the mapper and for a column that has no row; both end
    // here.
    auto *edit = qobject_cast<QLineEdit *>(m_searchMapper ? m_searchMapper->mapping(field) : nullptr);
    if (!edit)
        return;
    edit->selectAll();
    searchByField(field, edit->text(), true);
}

// Returns false only when the statement itself fails, and then before m_line is touched. An
// unknown value still returns true and leaves a cleared line, so callers have to look at itemId.
bool ItemSimpleSearchForm::findItem(const QString &field, const QString &value)
{
    qDebug() << "Pretrazujem artikal po polju" << field << " = " << value;
    QSqlDatabase db = Baza::instance()->threadConnection();
    SqlQuery query(db);
    // A column name cannot be bound as a value, so it is escaped as an identifier; the searched
    // value is bound.
    query.prepare(QStringLiteral("select item.* from item where ")
                  + db.driver()->escapeIdentifier(field, QSqlDriver::FieldName) + QStringLiteral(" = :rid"));
    query.bindValue(QStringLiteral(":rid"), value);
    if (!query.exec()) {
        qCritical() << query.lastError().text();
        return false;
    }
    m_line->clear();
    // Only the first matching row is used, and the line is loaded by its id whichever column was
    // searched.
    if (query.next())
        m_line->loadItem(query.value(QStringLiteral("id")).toInt());
    else
        qWarning() << "nije pronadjen artikal" << field << " = " << value;
    return true;
}

// The common entry for the lookups. With lastCall false the line is loaded but neither shown nor
// added, so a caller can try several searches and finish with the last.
void ItemSimpleSearchForm::searchByField(QString field, QString value, bool lastCall)
{
    // Disabling the form stops searches started by code as well, not just typed ones.
    if (!isEnabled()) {
        qWarning() << "Pretraga nije dozvoljena";
        return;
    }
    // Decided by the value alone, whatever the field: text starting with a capital T is read as a
    // ticket and never looked up as an item code.
    if (value.startsWith(QLatin1Char('T'))) {
        searchTicket(value, lastCall);
        return;
    }
    // The column name comes from the code or the configuration; still only a column of
    // `item` reaches the statement.
    if (!Record::fields(QStringLiteral("item")).contains(field)) {
        qWarning() << objectName() << "polje za pretragu ne postoji u tabeli item" << field;
        return;
    }
    findItem(field, value);
    finishSearch(lastCall);
}

void ItemSimpleSearchForm::finishSearch(bool lastCall)
{
    if (!lastCall)
        return;
    // Must precede the add: on_itemAdd_clicked reads the price back from its field, which until
    // now may show the previous item's price.
    itemChanged();
    // Calling the slot directly emits no clicked signal and so no reset; after a successful add
    // the focus ends in the code field.
    if (m_addDefault->isChecked())
        on_itemAdd_clicked();
    else
        m_itemAdd->setFocus();
}

// Reads one property of an item as a list split at colons, so "10:20" gives "10" and "20". A
// missing row or a failed query leaves the fallback, split the same way.
QStringList ItemSimpleSearchForm::itemProperty(const QString &name, const QString &itemId, const QString &fallback)
{
    QStringList list = fallback.split(QLatin1Char(':'));
    SqlQuery query(Baza::instance()->threadConnection());
    // The lowest id is the first row on every driver.
    query.prepare(QStringLiteral("select value from item_property where name = :name and item_id = :iid order by id"));
    query.bindValue(QStringLiteral(":name"), name);
    query.bindValue(QStringLiteral(":iid"), itemId);
    if (!query.exec())
        qWarning() << objectName() << query.lastError().text();
    else if (query.next())
        list = query.value(0).toString().split(QLatin1Char(':'));
    qDebug().noquote() << QStringLiteral("item_property %1 = ").arg(name) << list;
    return list;
}

// Prices an entry ticket: the ticket names the item and the elapsed time, the item's properties
// give the steps, and ParkingTicket::walk works out quantity and price from them.
void ItemSimpleSearchForm::searchTicket(const QString &value, bool lastCall)
{
    qDebug() << "Pretraga po ulaznici" << value;
    ParkingTicket ticket;
    // A refused ticket returns before findItem, so the open line and the fields stay as they were.
    // badCheck only decides how loudly it is logged.
    if (!ticket.read(value, SystemClock::now())) {
        if (ticket.badCheck)
            qCritical() << ticket.error << value;
        else
            qWarning() << ticket.error << value;
        return;
    }
    if (!findItem(QStringLiteral("id"), ticket.itemIdText))
        return;
    // The ticket names an item that was not found: the fields are refreshed to show that, and
    // nothing is added.
    if (m_line->itemId == 0) {
        if (lastCall)
            itemChanged();
        return;
    }
    qDebug() << "Prepoznato vrijeme ulaza" << ticket.entry;
    // An item without these properties gets one entry in each list: interval "3600", quantity "=1"
    // and its own price, so a price of 2.5 becomes "=2.50". findItem must have loaded the line
    // before that price is read.
    const QStringList intervals = itemProperty(QStringLiteral("multi-interval"), ticket.itemIdText, QStringLiteral("3600"));
    const QStringList quantities = itemProperty(QStringLiteral("multi-quantity"), ticket.itemIdText, QStringLiteral("=1"));
    const QStringList prices = itemProperty(QStringLiteral("multi-price"), ticket.itemIdText,
                                            QStringLiteral("=") + simpleFormAmount(m_line->price(), 2));
    bool ok = false;
    // walk receives both numbers by pointer and starts from what the two fields hold now; empty or
    // unreadable text counts as 0.
    double quantity = readNumber(m_kolicina->text(), &ok);
    if (!ok)
        quantity = 0;
    double price = readNumber(m_cijena->text(), &ok);
    if (!ok)
        price = 0;
    ParkingTicket::walk(intervals, quantities, prices, ticket.elapsed, &quantity, &price);
    m_line->setPrice(price);
    m_line->setQuantity(quantity);
    finishSearch(lastCall);
}

// ---- Handing on and editing ----------------------------------------------------------

void ItemSimpleSearchForm::on_itemAdd_clicked()
{
    bool ok = true;
    // An empty field keeps the price the line already has. Unreadable text sets the line's price
    // to 0 and stops the add, with the texts left in place for correction.
    if (!m_cijena->text().isEmpty()) {
        const double price = readNumber(m_cijena->text(), &ok);
        m_line->setPrice(ok ? price : 0);
        if (!ok) {
            qWarning() << "Unesite ispravnu cijenu";
            return;
        }
    }
    // Works like the price: empty keeps the line's quantity and unreadable text stops the add.
    if (!m_kolicina->text().isEmpty()) {
        const double quantity = readNumber(m_kolicina->text(), &ok);
        if (!ok) {
            qWarning() << "Unesite ispravnu količinu";
            return;
        }
        m_line->setQuantity(quantity);
    }
    // A line without an item (an unknown code, a failed query) would sell "?" at 0.
    if (m_line->itemId == 0) {
        qWarning() << objectName() << "Artikal nije odabran, stavka nije dodata";
        return;
    }
    // The new line is in place before the signal goes out, so a receiver that calls back into the
    // form does not touch the line it has just been given.
    ReceiptItem *line = m_line;
    m_line = new ReceiptItem;
    // The leading 2 is the code Qt's SIGNAL macro puts before a signature, and receivers compares
    // this exact text. If the signal or its argument type is renamed, this must follow, or the
    // count is 0 and the lines are deleted instead of handed on.
    static const char itemSelectedSignal[] = "2itemSelected(ReceiptItem*)";
    if (receivers(itemSelectedSignal) > 0)
        emit itemSelected(line);
    else
        delete line;
    m_barcode->clear();
    m_code->clear();
    itemChanged();
    // Empty text is no number, so the change handler returns early and the new line keeps its own
    // quantity.
    m_kolicina->clear();
    m_code->setFocus();
}

void ItemSimpleSearchForm::display(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
}

// Writes m_line into the fields, or clears them when it holds no item. The quantity field is left
// out, because it is input only.
void ItemSimpleSearchForm::itemChanged()
{
    m_refreshing = true;
    if (m_line->itemId != 0) {
        display(m_artikal, m_line->name());
        // While the cashier types a price the field is left alone; otherwise a typed "2" would
        // turn into "2.00" before the next digit.
        if (!m_cijena->hasFocus())
            display(m_cijena, simpleFormAmount(m_line->price(), 2));
        display(m_mjera, m_line->unit);
        display(m_popust, simpleFormAmount(m_line->discount(), 2));
        display(m_ukupno, simpleFormAmount(m_line->total(), 2));
        display(m_stanje, simpleFormAmount(m_line->stock, 3));
    } else {
        for (QLineEdit *edit : { m_artikal, static_cast<QLineEdit *>(m_cijena), m_mjera, m_popust, m_ukupno, m_stanje })
            edit->clear();
    }
    // Lowered before events are processed, so that real input handled there counts as input.
    m_refreshing = false;
    // Repaints at once but also runs waiting input events. A slot may run in here, and m_line can
    // be a different line on return.
    QCoreApplication::processEvents();
}

// Needs no m_refreshing test, because itemChanged never writes this field. Half-typed text leaves
// the line alone, and a negative number such as -3 counts as 0.
void ItemSimpleSearchForm::on_kolicinaLineEdit_textChanged(const QString &text)
{
    bool ok = false;
    const double quantity = readNumber(text, &ok);
    if (!ok)
        return;
    m_line->setQuantity(qMax(quantity, 0.0));
    itemChanged();
}

void ItemSimpleSearchForm::on_cijenaLineEdit_textChanged(const QString &text)
{
    // itemChanged writes the price rounded to two decimals; reading that back would overwrite the
    // line's exact price.
    if (m_refreshing)
        return;
    bool ok = false;
    const double price = readNumber(text, &ok);
    if (!ok)
        return;
    m_line->setPrice(price);
    itemChanged();
}

// The field shows the line's discount amount; only a cashier's percent, a reduction,
// changes the line. Reading back what the form wrote would turn an amount into a percent.
void ItemSimpleSearchForm::on_popustLineEdit_textChanged(const QString &text)
{
    if (m_refreshing)
        return;
    bool ok = false;
    const double percent = readNumber(text, &ok);
    if (!ok)
        return;
    // A reduction is stored as a negative percent: 10 gives -10, 120 is held at -99 and -5 counts
    // as 0. There is no refresh here, since itemChanged would replace the typed percent with the
    // discount amount.
    m_line->discountPercent = -qBound(0.0, percent, 99.0);
}

void ItemSimpleSearchForm::selectDiscount()
{
    if (m_line->itemId == 0) {
        qWarning() << objectName() << "Potrebno je prvo odabrati artikal";
        return;
    }
    auto *form = new AddDiscountForm;
    if (ModalDialog::exec(form, this) == QDialog::Accepted)
        m_line->applyDiscount(form->selectedDiscount);
    // Deleted only after selectedDiscount has been read from it, and deferred to the event loop so
    // that events still under way for the dialog can finish.
    form->deleteLater();
    itemChanged();
}

void ItemSimpleSearchForm::resetFocus()
{
    m_code->setFocus();
}

// Makes "*" in the code field a quantity key: typing 3 and then "*" moves the 3 to the quantity
// and empties the field for the item's code.
bool ItemSimpleSearchForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_code && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Asterisk) {
        bool ok = false;
        const double number = readNumber(m_code->text(), &ok);
        // With an empty field, a 0 or text that is no number there is no quantity to take over, so
        // the numpad opens instead.
        if (ok && number != 0.0) {
            m_kolicina->setDouble(number);
            m_code->clear();
        } else {
            m_kolicina->showNumpad();
        }
    }
    // The key is passed on, not swallowed; the ignore list set in setupUi is what keeps "*" out of
    // the code.
    return QWidget::eventFilter(watched, event);
}
