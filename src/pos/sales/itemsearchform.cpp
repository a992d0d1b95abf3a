/*
 * Runs a search dialog over the item catalogue around one prepared SELECT, m_search. The
 * constructor builds the widgets, loads the stored settings and lets applyConfig turn them into
 * the statement; after that an edit in a search field or a list choice runs search, which binds
 * the fields, executes and gives the query to the table's model. Moving the table's current row
 * fills selectedItem, and confirming is refused while that is null. Column numbers 0 to 7 tie
 * together the select list, the captions, the check boxes and the bits of the stored masks.
 */
#include "itemsearchform.h"

#include "db/baza.h"
#include "db/sqlquery.h"
#include "gui/decimalnumberdelegate.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScroller>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQueryModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A filter bound as 0 switches itself off through the "= 0" half of its condition, so one prepared
// statement serves every mix of filters. The part number does the same with '%%'; without that
// half, LIKE on a null part number would drop the row. The left joins keep items that have no
// stock and repeat an item for each of its stock entries. applyConfig must replace the /item.name/
// marker before the text is prepared.
const char *const itemSearchStatement
    = "Select item.id AS id, item.code AS Sifra, item.part_number as `Kataloški broj`, item.name AS Artikal, "
      "item.measure AS Mjera, tax.name as Porez, item.price AS Cijena, its.quantity AS kolicina FROM item left join "
      "item_stock its on item.id = its.item_id LEFT JOIN subject on its.subject_id = subject.id LEFT JOIN tax on "
      "tax.id = item.tax_id where item.type_id > 0 AND item.status_id = 1 AND (LOWER(/item.name/) like "
      "LOWER(:pItem)) AND (LOWER(item.code) LIKE LOWER(:pCode)) AND (item.id = :pItemId OR :pItemId = 0) AND "
      "(LOWER(item.part_number) LIKE LOWER(:pPartNumber) OR (:pPartNumber = '%%'))AND (item.tax_id = :pTaxId OR "
      ":pTaxId = 0) AND (item.collection_id = :pCollectionId OR :pCollectionId = 0) AND (item.price >= :pMinPrice "
      "OR :pMinPrice = 0) AND (item.price <= :pMaxPrice OR :pMaxPrice = 0) ";

// Indexed by result column, in the order of the select list. These texts label the check boxes;
// the table's own headings come from the aliases in the statement.
const char *const itemSearchCaptions[] = { "ID", "Šifra", "Kataloški broj", "Naziv",
                                           "Mjera", "Porez", "Cijena", "Zalihe" };
const char *const itemSearchShowNames[] = { "showID", "showCode", "showNumber", "showName",
                                            "showMeasure", "showTax", "showPrice", "showStock" };
const char *const itemSearchSearchNames[] = { "searchID", "searchCode", "searchNumber", "searchName",
                                              "searchMeasure", "searchTax", "searchPrice", "searchStock" };
// Bit n stands for column n: 73 is 64 + 8 + 1, so bits 6, 3 and 0 show the price, the name and the
// ID.
constexpr int itemSearchDefaultShow = 73;
// 8 is bit 3 alone, the name column.
constexpr int itemSearchDefaultSearch = 8;

// With two strings Qt takes an organization and an application name, not a path to open. The
// caller owns the returned object.
QSettings *itemSearchSettings()
{
    // The per-user native store: settings.ini.conf in the user's configuration folder.
    return new QSettings(QStringLiteral("./settings.ini"), QString());
}

// A column mask from the store; anything but a whole number of eight bits is unreadable.
int itemSearchMask(const QSettings &settings, const QString &key, int fallback)
{
    const QVariant stored = settings.value(key);
    // A key that was never saved falls back silently; only a stored but unusable value is logged.
    if (!stored.isValid())
        return fallback;
    bool ok = false;
    const int mask = stored.toInt(&ok);
    // Bits above 7 have no check box. A stored 300 is refused as a whole and gives the fallback;
    // it is not cut down to its low eight bits, which would be 44.
    if (!ok || mask < 0 || mask > 255) {
        qWarning() << "Neispravno podešavanje" << key << stored.toString();
        return fallback;
    }
    return mask;
}

// Reads one side of the window in pixels, with the same split as itemSearchMask: silent when
// missing, logged when unusable. Both limits are inclusive, so 50 and 20000 pass while 49 and
// 20001 give the fallback.
int itemSearchSize(const QSettings &settings, const QString &key, int fallback)
{
    const QVariant stored = settings.value(key);
    if (!stored.isValid())
        return fallback;
    bool ok = false;
    const int size = stored.toInt(&ok);
    if (!ok || size < 50 || size > 20000) {
        qWarning() << "Neispravno podešavanje" << key << stored.toString();
        return fallback;
    }
    return size;
}

// The object name is more than a label: connectSlotsByName uses it to join a button named "cancel"
// to on_cancel_clicked. Changing a name here cuts that link without a build error. The parent owns
// the button.
QToolButton *itemSearchButton(QWidget *parent, const char *name, const char *icon, const QString &tip,
                              bool checkable = false)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setIconSize(QSize(48, 48));
    button->setToolTip(tip);
    button->setCheckable(checkable);
    return button;
}

QLineEdit *itemSearchField(QWidget *parent, const char *name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setClearButtonEnabled(true);
    return field;
}

// A bound value as the statement's log shows it.
QString itemSearchLoggedValue(const QVariant &value)
{
    // Only text gets quotes, so in the log a bound number 12 can be told from a bound string '12'.
    if (value.type() == QVariant::String)
        return QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
    return value.toString();
}

// A price bound: empty binds the integer 0, text that is no number binds 0.
QVariant itemSearchPrice(const QString &text)
{
    // 0 makes the "= 0" half of the price condition true, so an empty field sets no limit.
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && qIsFinite(value) ? value : 0.0;
}
} // namespace

ItemSearchForm::ItemSearchForm(QDialog *parent)
    : QDialog(parent)
    , m_search(Baza::instance()->threadConnection())
{
    // Has to come first, because the steps below use the widget pointers it sets.
    buildWidgets();
    selectedItem = nullptr;
    m_priceEditable = true;
    setHomeId(0);
    groupBox->hide();
    // The group stays hidden, but loadConfig and saveConfig still carry its boxes, so a stored
    // search mask survives a save.
    searchGroup->hide();

    resultModel = new QSqlQueryModel(this);
    tableView->setModel(resultModel);

    // The order matters: loadConfig fills the boxes and fields that applyConfig reads, so the
    // first prepared statement already follows the stored settings. The model has no columns yet,
    // which is why search applies the column visibility again.
    loadConfig();
    applyConfig();
    hideConfig();

    name->installEventFilter(this);
    codeSelection->installEventFilter(this);

    // Rows of item with type_id 0 serve as the groups; the main statement skips them with type_id
    // > 0 and compares their ids with collection_id.
    fillList(itemTypeList, QStringLiteral("SELECT DISTINCT id, name FROM item where type_id = 0 order by name ASC"),
             "greška pretrage grupa artikala");
    fillList(taxGroupList, QStringLiteral("SELECT DISTINCT id, name FROM tax order by name ASC"),
             "greška pretrage poreza ");

    auto *price = new DecimalNumberDelegate(this);
    price->setDecimalPlaces(2);
    price->setBold(true);
    // 6 and 7 are the places of Cijena and kolicina in the select list. Moving a selected column
    // means changing these numbers and the stretched section 3 in search as well.
    tableView->setItemDelegateForColumn(6, price);
    auto *stock = new DecimalNumberDelegate(this);
    stock->setDecimalPlaces(3);
    stock->setValueColor(0, Qt::red);
    tableView->setItemDelegateForColumn(7, stock);
    setWindowFlags(Qt::WindowStaysOnTopHint);
    if (ResponsiveWidget::isResponsive)
        responsive();
    // The gesture goes on the viewport, since in a scroll area that is the widget which receives
    // the mouse.
    QScroller::grabGesture(tableView->viewport(), QScroller::LeftMouseButtonGesture);

    // Connected only after the lists and settings are filled. Nothing in the constructor runs a
    // search, so the table stays empty until the user types, chooses or clicks.
    for (QLineEdit *field : { name, itemId, code, partNumber, priceMax, priceMin })
        connect(field, &QLineEdit::textChanged, this, &ItemSearchForm::search);
    connect(searchButton, &QToolButton::clicked, this, &ItemSearchForm::search);
    // activated fires for a choice made by the user and not when code changes the index, so
    // filling a list starts no query.
    connect(itemTypeList, QOverload<int>::of(&QComboBox::activated), this, &ItemSearchForm::search);
    connect(taxGroupList, QOverload<int>::of(&QComboBox::activated), this, &ItemSearchForm::search);
    // Looks up existing children by object name, so it must follow buildWidgets.
    QMetaObject::connectSlotsByName(this);
}

// Creates the widget tree and sets the public pointers. It loads no data and connects no signal;
// the constructor does both afterwards.
void ItemSearchForm::buildWidgets()
{
    setObjectName(QStringLiteral("ItemSearchForm"));
    setWindowTitle(QStringLiteral("Pretraga artikala"));
    resize(647, 810);
    auto *outer = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    configButton = itemSearchButton(this, "configButton", ":/RES/SelectAll.png",
                                    QString::fromUtf8("Prikaži podešavanja"), true);
    filters = itemSearchButton(this, "filters", ":/RES/Funnel.png", QStringLiteral("Napredna pretraga"), true);
    auto *nameColumn = new QVBoxLayout;
    nameLabel = new QLabel(QStringLiteral("Naziv artikla"), this);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    name = itemSearchField(this, "name");
    codeSelection = new QWidget(this);
    codeSelection->setObjectName(QStringLiteral("codeSelection"));
    nameColumn->addWidget(nameLabel);
    nameColumn->addWidget(name);
    nameColumn->addWidget(codeSelection);
    searchButton = itemSearchButton(this, "search", ":/RES/Search.png", QString::fromUtf8("Pretraži"));
    top->addWidget(configButton);
    top->addWidget(filters);
    top->addLayout(nameColumn, 1);
    top->addWidget(searchButton);
    outer->addLayout(top);

    groupBox = new QGroupBox(QStringLiteral("Napredna pretraga"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *form = new QFormLayout(groupBox);
    itemId = itemSearchField(groupBox, "itemId");
    code = itemSearchField(groupBox, "code");
    partNumber = itemSearchField(groupBox, "partNumber");
    itemTypeList = new QComboBox(groupBox);
    itemTypeList->setObjectName(QStringLiteral("itemTypeList"));
    taxGroupList = new QComboBox(groupBox);
    taxGroupList->setObjectName(QStringLiteral("taxGroupList"));
    priceMin = itemSearchField(groupBox, "priceMin");
    priceMax = itemSearchField(groupBox, "priceMax");
    auto *prices = new QHBoxLayout;
    prices->addWidget(new QLabel(QStringLiteral("min"), groupBox));
    prices->addWidget(priceMin);
    prices->addWidget(new QLabel(QStringLiteral("max"), groupBox));
    prices->addWidget(priceMax);
    form->addRow(QStringLiteral("ID"), itemId);
    form->addRow(QString::fromUtf8("Šifra"), code);
    form->addRow(QString::fromUtf8("Kataloški broj"), partNumber);
    form->addRow(QStringLiteral("Kategorija"), itemTypeList);
    form->addRow(QStringLiteral("Porez"), taxGroupList);
    form->addRow(QStringLiteral("Cijena"), prices);
    outer->addWidget(groupBox);

    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setWidgetResizable(true);
    auto *settingsPanel = new QWidget(scrollArea);
    auto *settingsLayout = new QVBoxLayout(settingsPanel);
    showGroup = new QGroupBox(QStringLiteral("Prikaži kolone"), settingsPanel);
    showGroup->setToolTip(QString::fromUtf8("Izbor kolona koje se prikazuju u tabeli rezultata pretrage"));
    searchGroup = new QGroupBox(QStringLiteral("Kolone za pretragu"), settingsPanel);
    auto *showGrid = new QGridLayout(showGroup);
    auto *searchGrid = new QGridLayout(searchGroup);
    // The append order makes the index in showBoxes and searchBoxes equal to the column number and
    // the mask bit, which loadConfig, saveConfig and applyShowFields rely on. The grid has four
    // boxes to a row: column 5 goes to row 1, place 1.
    for (int column = 0; column < 8; ++column) {
        auto *show = new QCheckBox(QString::fromUtf8(itemSearchCaptions[column]), showGroup);
        show->setObjectName(QLatin1String(itemSearchShowNames[column]));
        showGrid->addWidget(show, column / 4, column % 4);
        showBoxes << show;
        auto *searched = new QCheckBox(QString::fromUtf8(itemSearchCaptions[column]), searchGroup);
        searched->setObjectName(QLatin1String(itemSearchSearchNames[column]));
        searchGrid->addWidget(searched, column / 4, column % 4);
        searchBoxes << searched;
    }
    auto *nameOptions = new QGroupBox(QStringLiteral("Naziv artikla - opcije"), settingsPanel);
    auto *optionsGrid = new QGridLayout(nameOptions);
    caseSensitive = new QCheckBox(QStringLiteral("Razlikuj mala i velika slova"), nameOptions);
    caseSensitive->setObjectName(QStringLiteral("caseSensitive"));
    ignoreString = itemSearchField(nameOptions, "ignoreString");
    sqlPercent = itemSearchField(nameOptions, "sqlPercent");
    sqlPercent->setText(QStringLiteral("%"));
    optionsGrid->addWidget(caseSensitive, 0, 0, 1, 2);
    optionsGrid->addWidget(new QLabel(QString::fromUtf8("Isključeni znaci iz pretrage"), nameOptions), 1, 0);
    optionsGrid->addWidget(ignoreString, 1, 1);
    optionsGrid->addWidget(new QLabel(QStringLiteral("Specijalni znak (sql %)"), nameOptions), 2, 0);
    optionsGrid->addWidget(sqlPercent, 2, 1);
    auto *configButtons = new QHBoxLayout;
    loadConfigButton = itemSearchButton(nameOptions, "loadConfig", ":/RES/refresh.png",
                                        QString::fromUtf8("Učitaj podešavanja"));
    applyConfigButton = itemSearchButton(nameOptions, "applyConfig", ":/RES/Apply.png",
                                         QStringLiteral("Primijeni podešavanja"));
    saveConfigButton = itemSearchButton(nameOptions, "saveConfig", ":/RES/Save.png",
                                        QString::fromUtf8("Sačuvaj podešavanja"));
    for (QToolButton *button : { loadConfigButton, applyConfigButton, saveConfigButton }) {
        button->setText(QStringLiteral("..."));
        configButtons->addWidget(button);
    }
    optionsGrid->addLayout(configButtons, 3, 0, 1, 2);
    settingsLayout->addWidget(showGroup);
    settingsLayout->addWidget(searchGroup);
    settingsLayout->addWidget(nameOptions);
    scrollArea->setWidget(settingsPanel);
    outer->addWidget(scrollArea);

    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setAlternatingRowColors(true);
    // One whole row at a time, because the form hands back a single item.
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setWordWrap(true);
    tableView->horizontalHeader()->setMinimumSectionSize(50);
    tableView->horizontalHeader()->setDefaultSectionSize(60);
    // Columns sized to their contents measure the rows in view only: a keystroke that
    // lists thousands of rows must not pay for sizing them.
    tableView->horizontalHeader()->setResizeContentsPrecision(0);
    tableView->verticalHeader()->hide();
    tableView->verticalHeader()->setMinimumSectionSize(45);
    tableView->verticalHeader()->setDefaultSectionSize(45);
    outer->addWidget(tableView, 1);

    auto *bottom = new QHBoxLayout;
    cancel = itemSearchButton(this, "cancel", ":/RES/Back.png", QStringLiteral("Odustani"));
    // As a shortcut of this button, Escape goes through on_cancel_clicked and clears selectedItem.
    // The plain QDialog handling of the key would reject and leave the pointer set.
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    currentName = new QLabel(this);
    currentName->setObjectName(QStringLiteral("currentName"));
    currentName->setAlignment(Qt::AlignCenter);
    currentName->setWordWrap(true);
    confirm = itemSearchButton(this, "confirm", ":/RES/Apply.png", QStringLiteral("Potvrdi izbor"));
    // Key_Enter is the Enter of the numeric keypad; the main Return key has a code of its own,
    // Key_Return.
    confirm->setShortcut(QKeySequence(Qt::Key_Enter));
    bottom->addWidget(cancel);
    bottom->addWidget(currentName, 1);
    bottom->addWidget(confirm);
    outer->addLayout(bottom);
}

// Fills a filter list with names as text and ids as data; search binds the data of the current
// entry.
void ItemSearchForm::fillList(QComboBox *list, const QString &sql, const char *failure)
{
    SqlQuery query(Baza::instance()->threadConnection());
    // On failure the list stays empty. Its currentData is then invalid and reads as 0, so that
    // filter is simply off.
    if (!query.exec(sql)) {
        qCritical() << failure << query.lastError().text();
        return;
    }
    // Added first, so it becomes the current entry, and its 0 means no filter.
    list->addItem(QStringLiteral("*"), 0);
    while (query.next())
        list->addItem(query.value(QStringLiteral("name")).toString(), query.value(QStringLiteral("id")).toInt());
}

void ItemSearchForm::setHomeId(int homeId)
{
    // Stops a notification for an unchanged value; the constructor's call with 0 meets the default
    // 0 and emits nothing.
    if (m_homeId == homeId)
        return;
    m_homeId = homeId;
    emit homeIdChanged(m_homeId);
}

void ItemSearchForm::setPriceEditable(bool priceEditable)
{
    // The same guard as in setHomeId: the signal goes out only for a real change.
    if (m_priceEditable == priceEditable)
        return;
    m_priceEditable = priceEditable;
    emit priceEditableChanged(m_priceEditable);
}

// The counterpart of the character removal in search. The column and the typed pattern must lose
// the same characters, or names holding them could not match.
QString ItemSearchForm::nameExpression() const
{
    // Each ignored character enters the statement only as the driver writes a text value,
    // so a quote or a backslash cannot end the literal.
    const QSqlDriver *driver = m_search.driver();
    QString expression = QStringLiteral("item.name");
    for (const QChar character : ignoreString->text()) {
        QSqlField field(QStringLiteral("c"), QVariant::String);
        field.setValue(QString(character));
        // Without a driver the literal is built by hand, with a single quote doubled as SQL
        // requires.
        QString literal = driver ? driver->formatValue(field)
                                 : QLatin1Char('\'') + QString(character).replace(QLatin1Char('\''), QLatin1String("''"))
                                       + QLatin1Char('\'');
        // Each round wraps the previous expression. With "-." ignored, item.name becomes
        // REPLACE(item.name, '-','') and then REPLACE(REPLACE(item.name, '-',''), '.','').
        expression = QStringLiteral("REPLACE(") + expression + QStringLiteral(", ") + literal + QStringLiteral(",'')");
    }
    return expression;
}

// Rebuilds and prepares the statement from the template, so repeated calls do not pile up changes.
// It runs no search: rows already listed stay until the next one, while the column visibility
// changes at once.
void ItemSearchForm::applyConfig()
{
    QString statement = QLatin1String(itemSearchStatement);
    // Deleting the word leaves harmless brackets, as in "(:pItem)", and compares the texts as they
    // are. It affects the code and the part number as well as the name. The match is
    // case-sensitive so that only the capitalised function name goes.
    if (caseSensitive->isChecked())
        statement.remove(QStringLiteral("LOWER"), Qt::CaseSensitive);
    statement.replace(QStringLiteral("/item.name/"), nameExpression());
    // Kept with its placeholders, for the log lines in search and for statementText.
    m_statementText = statement;
    qDebug() << "Search query: " << statement;
    if (!m_search.prepare(statement))
        qCritical() << m_search.lastError().text();
    applyShowFields();
}

// Hides columns by their number in the result. search repeats the call because the columns exist
// only once a query has been set on the model.
void ItemSearchForm::applyShowFields()
{
    for (int column = 0; column < showBoxes.size(); ++column)
        tableView->setColumnHidden(column, !showBoxes.at(column)->isChecked());
}

// Binds every placeholder anew, runs the statement, refreshes the table and moves to the first
// hit. It needs the statement that applyConfig prepared.
void ItemSearchForm::search()
{
    // The typed name matches anywhere. With "-" ignored and "*" as the special character, "a-b*c"
    // becomes "%a-b*c%", then "%ab*c%" and finally "%ab%c%". The ignored characters are read live
    // here, while the statement follows them only after applyConfig.
    QString pattern = QLatin1Char('%') + name->text() + QLatin1Char('%');
    for (const QChar character : ignoreString->text())
        pattern.remove(character, Qt::CaseSensitive);
    pattern.replace(sqlPercent->text(), QStringLiteral("%"), Qt::CaseSensitive);

    // Text that is no whole number, such as "12a", gives 0 and turns the ID filter off.
    bool ok = false;
    int id = itemId->text().toInt(&ok);
    if (!ok)
        id = 0;
    m_search.bindValue(QStringLiteral(":pCode"), QString(QLatin1Char('%') + code->text() + QLatin1Char('%')));
    m_search.bindValue(QStringLiteral(":pItemId"), id);
    m_search.bindValue(QStringLiteral(":pItem"), pattern);
    // An empty field binds "%%", the exact text the statement compares with to let rows without a
    // part number through. A change to this wrapping needs the same change there.
    m_search.bindValue(QStringLiteral(":pPartNumber"),
                       QString(QLatin1Char('%') + partNumber->text() + QLatin1Char('%')));
    // The entry "*" carries 0, and an empty list also reads as 0; both mean no filter.
    m_search.bindValue(QStringLiteral(":pTaxId"), taxGroupList->currentData().toInt());
    m_search.bindValue(QStringLiteral(":pCollectionId"), itemTypeList->currentData().toInt());
    m_search.bindValue(QStringLiteral(":pMinPrice"), itemSearchPrice(priceMin->text()));
    m_search.bindValue(QStringLiteral(":pMaxPrice"), itemSearchPrice(priceMax->text()));

    QElapsedTimer timer;
    timer.start();
    if (m_search.exec()) {
        // The statement with its values written in is built only when debug lines are kept:
        // a search runs on every keystroke.
        if (QLoggingCategory::defaultCategory()->isDebugEnabled()) {
            QString shown = m_statementText;
            const QMap<QString, QVariant> bound = m_search.boundValues();
            // The word boundary after the key keeps :pItem from replacing the beginning of
            // :pItemId.
            for (auto it = bound.cbegin(); it != bound.cend(); ++it)
                shown.replace(QRegularExpression(QRegularExpression::escape(it.key()) + QStringLiteral("\\b")),
                              itemSearchLoggedValue(it.value()));
            qDebug() << objectName() << "Time: " << timer.elapsed() << "\n" << shown;
        }
    } else {
        qCritical() << "\r\n" << m_search.lastError().text() << "\r\n" << m_statementText << ", time: "
                    << timer.elapsed();
    }
    qDebug() << " query time " << timer.elapsed();
    // Also done after a failed statement, so rows of an earlier search do not stay beside the new
    // search text.
    resultModel->setQuery(m_search);
    qDebug() << " set query " << timer.elapsed();
    qDebug() << " set model " << timer.elapsed();
    if (ResponsiveWidget::isResponsive)
        responsive();
    qDebug() << " query responsive " << timer.elapsed();
    QHeaderView *header = tableView->horizontalHeader();
    // This form of the call sets the mode for every section, so it has to precede the single
    // setting for section 3, the name, which takes the remaining width.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    qDebug() << " resize columns to contents (skipp)" << timer.elapsed();
    qDebug() << " headerview mode to contents" << timer.elapsed();
    // A failed statement leaves a model without columns: there is no section to stretch.
    if (header->count() > 3)
        header->setSectionResizeMode(3, QHeaderView::Stretch);
    qDebug() << " headerview mode stretch nth" << timer.elapsed();
    qDebug() << " resize rows to content(skipp)" << timer.elapsed();
    applyShowFields();
    // The model object never changes, so the view keeps its selection model and one connection
    // lasts. Without the flag each search would add another, and displayCurrentItem would run
    // several times for one row change.
    if (!m_selectionConnected && tableView->selectionModel()) {
        connect(tableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                &ItemSearchForm::displayCurrentItem);
        m_selectionConnected = true;
    }
    if (resultModel->rowCount() == 0) {
        // Nothing listed: an item chosen by an earlier search must not be confirmed now.
        selectedItem = nullptr;
        currentName->clear();
        return;
    }
    // The table has no current row after new results, so a Down key lands on the first one. That
    // fires currentRowChanged and fills selectedItem.
    next();
}

void ItemSearchForm::displayCurrentItem()
{
    const QModelIndex current = tableView->currentIndex();
    // Without a selected row selectedItem keeps its value, and the label is redrawn to agree with
    // it.
    if (!tableView->selectionModel() || !tableView->selectionModel()->hasSelection() || !current.isValid()) {
        qWarning() << objectName() << "Nije odabran artikal ";
        showCurrentName();
        return;
    }
    // Read by field name, so neither hidden columns nor the order of the select list matter.
    const int id = resultModel->record(current.row()).value(QStringLiteral("id")).toInt();
    // A null result blanks the label and makes on_confirm_clicked refuse the row.
    selectedItem = static_cast<Item *>(ItemModel::instance()->map.value(id));
    showCurrentName();
}

void ItemSearchForm::showCurrentName()
{
    if (selectedItem)
        currentName->setText(selectedItem->code() + QLatin1Char('\n') + selectedItem->name());
    else
        currentName->clear();
}

// Sends the table a made-up key press, so it moves by its own rules without having the focus.
// sendEvent delivers at once, which lets the event live on the stack, and selectedItem is up to
// date on return.
void ItemSearchForm::prev()
{
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(tableView, &up);
}

// The downward twin of prev; search also uses it to enter a fresh result list.
void ItemSearchForm::next()
{
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(tableView, &down);
}

// Lets the user walk through the results with the arrow keys while the cursor stays in the name
// field.
bool ItemSearchForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == name || watched == codeSelection) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            event->accept();
            if (key == Qt::Key_Up)
                prev();
            else
                next();
            // Swallows the key, so the watched widget does not act on it too.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The common end for the button, its shortcut and a double click. Refusing a null selectedItem
// here means a caller that sees the dialog accepted through it has an item to read.
void ItemSearchForm::on_confirm_clicked()
{
    if (!selectedItem) {
        qCritical() << objectName() << "Nije odabran artikal";
        return;
    }
    accept();
}

void ItemSearchForm::on_cancel_clicked()
{
    // A caller that reads the pointer after a cancel must not find the row that happened to be
    // current.
    selectedItem = nullptr;
    reject();
}

void ItemSearchForm::on_tableView_doubleClicked(const QModelIndex &)
{
    on_confirm_clicked();
}

// The panel opens and closes through its maximum height, not its visibility. A height of 0 is the
// closed state that on_configButton_clicked tests.
void ItemSearchForm::showConfig()
{
    configButton->setChecked(true);
    scrollArea->setMaximumHeight(scrollArea->sizeHint().height());
    scrollArea->setMinimumHeight(0);
}

void ItemSearchForm::hideConfig()
{
    configButton->setChecked(false);
    scrollArea->setMaximumHeight(0);
    scrollArea->setMinimumHeight(0);
}

void ItemSearchForm::on_configButton_clicked()
{
    // The click has already toggled the checkable button, so the height decides, and showConfig or
    // hideConfig then sets the checked state to match.
    if (scrollArea->maximumHeight() == 0)
        showConfig();
    else
        hideConfig();
}

void ItemSearchForm::on_filters_clicked()
{
    // Hiding the box only hides it: search goes on reading the filter values inside.
    groupBox->setVisible(filters->isChecked());
}

// Fills the widgets only. The statement and the visible columns follow when applyConfig runs, so
// callers pair the two.
void ItemSearchForm::loadConfig()
{
    std::unique_ptr<QSettings> settings(itemSearchSettings());
    if (settings->status() != QSettings::NoError)
        qWarning() << objectName() << "Settings status: " << settings->status();
    ignoreString->setText(settings->value(QStringLiteral("itemsearch/ignoreString")).toString());
    sqlPercent->setText(settings->value(QStringLiteral("itemsearch/sqlPercent"), QStringLiteral("%")).toString());
    caseSensitive->setChecked(settings->value(QStringLiteral("itemsearch/caseSensitive"), true).toBool());
    const int shown = itemSearchMask(*settings, QStringLiteral("itemsearch/showFields"), itemSearchDefaultShow);
    const int searched = itemSearchMask(*settings, QStringLiteral("itemsearch/searchFields"), itemSearchDefaultSearch);
    // Unpacks the masks: for 73 the test succeeds at bits 0, 3 and 6 and those three boxes are
    // ticked.
    for (int bit = 0; bit < 8; ++bit) {
        showBoxes.at(bit)->setChecked(shown & (1 << bit));
        searchBoxes.at(bit)->setChecked(searched & (1 << bit));
    }
    // With nothing usable stored, the present size is the fallback and the form does not change.
    const int formHeight = itemSearchSize(*settings, QStringLiteral("itemsearch/formHeight"), height());
    const int formWidth = itemSearchSize(*settings, QStringLiteral("itemsearch/formWidth"), width());
    resize(formWidth, formHeight);
}

// The reverse of loadConfig: ticked boxes 3 and 6 are stored as 8 + 64 = 72. The present window
// size is stored along with them.
void ItemSearchForm::saveConfig()
{
    std::unique_ptr<QSettings> settings(itemSearchSettings());
    int shown = 0;
    int searched = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (showBoxes.at(bit)->isChecked())
            shown |= 1 << bit;
        if (searchBoxes.at(bit)->isChecked())
            searched |= 1 << bit;
    }
    settings->setValue(QStringLiteral("itemsearch/ignoreString"), ignoreString->text());
    settings->setValue(QStringLiteral("itemsearch/sqlPercent"), sqlPercent->text());
    settings->setValue(QStringLiteral("itemsearch/caseSensitive"), caseSensitive->isChecked());
    settings->setValue(QStringLiteral("itemsearch/showFields"), shown);
    settings->setValue(QStringLiteral("itemsearch/searchFields"), searched);
    settings->setValue(QStringLiteral("itemsearch/formWidth"), width());
    settings->setValue(QStringLiteral("itemsearch/formHeight"), height());
    // Writes now instead of at destruction, so the status logged next covers the write itself.
    settings->sync();
    qDebug() << "Settings status: " << settings->status();
}

void ItemSearchForm::on_saveConfig_clicked()
{
    saveConfig();
    applyConfig();
    hideConfig();
}

void ItemSearchForm::on_applyConfig_clicked()
{
    // Uses the panel's values without storing them; on_loadConfig_clicked can still bring the
    // saved ones back.
    applyConfig();
}

void ItemSearchForm::on_loadConfig_clicked()
{
    // Replaces unsaved changes in the panel with the stored settings before preparing again.
    loadConfig();
    applyConfig();
}
