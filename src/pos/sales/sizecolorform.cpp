/*
 * Lets the user pick a stock lot for a document line or type its attributes, with both tabs
 * writing to one working ItemStock record. setDocumentItem seeds the record from the line and
 * loads the item's lots; selectRow then copies a lot in, while the edit slots store typed values
 * and set the id to 0. Both ways run check and updateForm, which write the messages and refill the
 * editors. confirm copies the record to the line only when missingFlags returns 0, and then
 * accepts the dialog.
 */
#include "pos/sales/sizecolorform.h"

#include "core/systemclock.h"
#include "gui/tableview.h"
#include "trade/catalogue/item.h"
#include "trade/documents/documentitem.h"
#include "trade/partners/itemstockmodel.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The object name is part of the wiring: connectSlotsByName pairs on_size_textEdited with the
// child named size, so a changed name leaves its slot unconnected.
template<class W>
W *sizeColorWidget(QWidget *parent, const char *name)
{
    auto *widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QToolButton *sizeColorButton(QWidget *parent, const char *name, const char *text, const char *icon, QKeySequence key)
{
    auto *button = sizeColorWidget<QToolButton>(parent, name);
    button->setText(QString::fromUtf8(text));
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(48, 48));
    // Must follow setText, which replaces the button's shortcut with the mnemonic of the new text,
    // or clears it when there is none.
    button->setShortcut(key);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

/// The lot attributes of a line or of another lot.
template<class Source>
void takeLotValues(ItemStock &into, const Source &from)
{
    // The id is left out because a line calls it itemStockId and a lot calls it id; each caller
    // sets it separately.
    into.setSize(from.size());
    into.setColor(from.color());
    into.setBatch(from.batch());
    into.setSerial(from.serial());
    into.setDot(from.dot());
    into.setExpires(from.expires());
    into.setProduced(from.produced());
}

} // namespace

SizeColorForm::SizeColorForm(QWidget *parent)
    : QDialog(parent)
    , m_stock(new ItemStock)
{
    setObjectName(QStringLiteral("SizeColorForm"));
    m_model = new ItemStockModel(this);
    setupUi();
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    connect(m_model, &QAbstractItemModel::modelReset, this, &SizeColorForm::onModelReset);
    // The state arrives as an int and becomes a bool: Unchecked is 0 and disables the editor,
    // Checked is 2 and enables it.
    connect(producedCB, &QCheckBox::stateChanged, produced, &QWidget::setEnabled);
    connect(expiresCB, &QCheckBox::stateChanged, expires, &QWidget::setEnabled);
    const QDateTime today(SystemClock::now().date(), QTime(0, 0));
    for (QDateTimeEdit *editor : { produced, expires }) {
        const QSignalBlocker quiet(editor);
        editor->setEnabled(false);
        editor->setDateTime(today);
    }
    tabWidget->setCurrentIndex(0);
    QHeaderView *rowsHeader = tableView->verticalHeader();
    const int height = rowsHeader->defaultSectionSize();
    rowsHeader->setDefaultSectionSize(height * 2);
    rowsHeader->setMinimumHeight(height * 2);
    // Comes after setupUi because only children that already exist are connected, and after the
    // date presets above so that they cannot reach the dateTimeChanged slots as edits.
    QMetaObject::connectSlotsByName(this);
}

SizeColorForm::~SizeColorForm()
{
    // The lots go before the working record: emptying the list moves the table's current row.
    // The model empties itself from its base destructor: no view may ask it then.
    if (QItemSelectionModel *selection = tableView->selectionModel())
        selection->disconnect(this);
    tableView->setModel(nullptr);
    delete m_model;
}

void SizeColorForm::setupUi()
{
    setWindowTitle(QStringLiteral("Izbor zaliha artikla"));
    resize(788, 549);
    auto *outer = new QVBoxLayout(this);
    tabWidget = sizeColorWidget<QTabWidget>(this, "tabWidget");
    // Created without a parent; addTab below hands the page to the tab widget, which then owns it.
    listTab = sizeColorWidget<QWidget>(nullptr, "tab");
    auto *listLayout = new QVBoxLayout(listTab);
    tableView = sizeColorWidget<TableView>(listTab, "tableView");
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setTextElideMode(Qt::ElideNone);
    listLayout->addWidget(tableView);
    tabWidget->addTab(listTab, QStringLiteral("Lista zaliha"));

    handTab = sizeColorWidget<QWidget>(nullptr, "tab_2");
    auto *grid = new QGridLayout(handTab);
    // Each row holds the addresses of the member pointers to fill, so the loop creates the widgets
    // and stores them in one pass. The six texts take grid rows 0 to 5 and the two dates rows 6
    // and 7, which leaves row 8 to take the spare height.
    struct TextRow
    {
        const char *label, *labelName, *editorName, *messageName;
        QLabel **labelWidget;
        QLineEdit **editor;
        QLabel **message;
    };
    const TextRow texts[] = {
        { "id", "stockIdL", "stockId", "stockIdM", &stockIdL, &stockId, &stockIdM },
        { "veličina", "sizeL", "size", "sizeM", &sizeL, &size, &sizeM },
        { "boja", "colorL", "color", "colorM", &colorL, &color, &colorM },
        { "serijski broj", "serialL", "serial", "serialM", &serialL, &serial, &serialM },
        { "serija/šarža", "batchL", "batch", "batchM", &batchL, &batch, &batchM },
        { "dot", "dotL", "dot", "dotM", &dotL, &dot, &dotM },
    };
    auto messageLabel = [this](const char *name) {
        auto *message = sizeColorWidget<QLabel>(handTab, name);
        message->setWordWrap(true);
        return message;
    };
    int row = 0;
    for (const TextRow &text : texts) {
        *text.labelWidget = sizeColorWidget<QLabel>(handTab, text.labelName);
        (*text.labelWidget)->setText(QString::fromUtf8(text.label));
        *text.editor = sizeColorWidget<QLineEdit>(handTab, text.editorName);
        *text.message = messageLabel(text.messageName);
        grid->addWidget(*text.labelWidget, row, 0);
        grid->addWidget(*text.editor, row, 1);
        grid->addWidget(*text.message, row, 2);
        ++row;
    }
    const struct
    {
        const char *label, *boxName, *editorName, *messageName;
        QCheckBox **box;
        QDateTimeEdit **editor;
        QLabel **message;
    } dates[] = {
        { "Datum proizvodnje", "producedCB", "produced", "producedM", &producedCB, &produced, &producedM },
        { "Rok upotrebe", "expiresCB", "expires", "expiresM", &expiresCB, &expires, &expiresM },
    };
    for (const auto &date : dates) {
        *date.box = sizeColorWidget<QCheckBox>(handTab, date.boxName);
        (*date.box)->setText(QString::fromUtf8(date.label));
        *date.editor = sizeColorWidget<QDateTimeEdit>(handTab, date.editorName);
        (*date.editor)->setCalendarPopup(true);
        *date.message = messageLabel(date.messageName);
        grid->addWidget(*date.box, row, 0);
        grid->addWidget(*date.editor, row, 1);
        grid->addWidget(*date.message, row, 2);
        ++row;
    }
    // Nothing can be typed until updateForm enables the editors that the line's item calls for.
    for (QWidget *editor : std::initializer_list<QWidget *> { stockId, size, color, serial, batch, dot, produced, expires }) {
        editor->setEnabled(false);
        editor->setFocusPolicy(Qt::StrongFocus);
    }
    grid->setRowStretch(row, 1);
    tabWidget->addTab(handTab, QString::fromUtf8("Ručni unos"));
    outer->addWidget(tabWidget, 100);

    auto *bottom = new QHBoxLayout;
    cancel = sizeColorButton(this, "cancel", "[Esc]\nOdustani", ":/RES/Back.png", QKeySequence(Qt::Key_Escape));
    itemName = sizeColorWidget<QLabel>(this, "itemName");
    itemName->setWordWrap(true);
    confirmButton = sizeColorButton(this, "confirm", "[Enter]\nOdaberi", ":/RES/Apply.png", QKeySequence(Qt::Key_Enter));
    bottom->addWidget(cancel);
    bottom->addWidget(itemName, 1);
    bottom->addWidget(confirmButton);
    outer->addLayout(bottom);
}

void SizeColorForm::setExcludeFlag(ItemStock::Options excludeFlag)
{
    // The model gets the flag before the equality test, so it is set even when the form's own
    // value stays the same. The lots are not loaded again here.
    m_model->excludeFlag = excludeFlag;
    if (m_excludeFlag == excludeFlag)
        return;
    m_excludeFlag = excludeFlag;
    emit excludeFlagChanged(m_excludeFlag);
}

void SizeColorForm::setRowCount(int rowCount)
{
    if (m_rowCount == rowCount)
        return;
    m_rowCount = rowCount;
    emit rowCountChanged(m_rowCount);
}

// The line is borrowed and must outlive its use here. A null line only clears the pointer: the
// widgets keep what they showed, check returns false and confirm refuses. A line whose item is not
// found stops before the lots are loaded.
void SizeColorForm::setDocumentItem(DocumentItem *line)
{
    m_line = line;
    if (!line)
        return;
    takeLotValues(*m_stock, *line);
    m_stock->setId(line->itemStockId());
    updateForm();
    const Item *article = line->item();
    if (!article) {
        qCritical() << objectName() << "Nije pronadjen artikal id: " << line->itemId();
        return;
    }
    itemName->setText(article->code() + QStringLiteral(" (id: ") + QString::number(line->itemId()) + QStringLiteral(")\n")
                      + article->name());
    m_model->setItemId(line->itemId());
    m_model->load(0);
    // True on the first load only. The connection has to follow setModel, which creates the
    // selection model, and making it again for a second line would run rowChanged twice for each
    // move.
    if (tableView->model() != m_model) {
        tableView->setModel(m_model);
        connect(tableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &SizeColorForm::rowChanged);
    }
    tableView->hideEmptyColumns();
    tableView->hideColumn(1);
    tableView->hideColumn(9);
    tableView->resizeColumnsToContents();
    for (int column : { 1, 2, 3 })
        tableView->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    setRowCount(m_model->rowCount());
    // An item without lots opens on the hand tab, since the list has nothing to choose from.
    tabWidget->setCurrentWidget(m_model->rowCount() > 0 ? listTab : handTab);
}

void SizeColorForm::onModelReset()
{
    tableView->hideEmptyColumns();
    for (int column : { 9, 2, 1 })
        tableView->hideColumn(column);
}

void SizeColorForm::updateForm()
{
    if (!m_line)
        return;
    const Item *article = m_line->item();
    if (!article) {
        qCritical() << objectName() << "Nije pronadjen artikal id: " << m_line->itemId();
        return;
    }
    const Item::Flags flags = article->flags();
    stockId->setEnabled(false);
    stockIdL->setEnabled(flags.testFlag(Item::Stock));
    // The item's flags decide what can be edited. An item with only Size and Expires gets the size
    // editor, the expiry editor and their label and box enabled, and the other pairs disabled.
    const QList<QPair<Item::Flag, QList<QWidget *>>> enabledBy {
        { Item::Size, { size, sizeL } },         { Item::Color, { color, colorL } },
        { Item::Serial, { serial, serialL } },   { Item::Expires, { expires, expiresCB } },
        { Item::Produced, { produced, producedCB } }, { Item::Batch, { batch, batchL } },
        { Item::DOT, { dot, dotL } },
    };
    for (const auto &pair : enabledBy)
        for (QWidget *widget : pair.second)
            widget->setEnabled(flags.testFlag(pair.first));
    // Filling the editors is no edit by hand: the values keep naming their lot.
    const QList<QPair<QLineEdit *, QString>> texts {
        { size, m_stock->size() },   { color, m_stock->color() }, { serial, m_stock->serial() },
        { batch, m_stock->batch() }, { dot, m_stock->dot() },     { stockId, QString::number(m_stock->id()) },
    };
    // Setting a text moves the cursor to its end, so equal texts are skipped. When X is typed in
    // the middle of AB and the record returns AXB, the cursor stays behind the X.
    for (const auto &text : texts)
        if (text.first->text() != text.second)
            text.first->setText(text.second);
    for (const auto &date : { qMakePair(produced, m_stock->produced()), qMakePair(expires, m_stock->expires()) }) {
        // Unlike textEdited, dateTimeChanged is also emitted for values set by code. Unblocked, it
        // would reach datedByHand and reset the id of a lot just chosen.
        const QSignalBlocker quiet(date.first);
        // A record without a date leaves the editor on the date it showed before, at first today,
        // so a visible date does not prove that the record holds one.
        if (date.second.isValid())
            date.first->setDateTime(date.second);
    }
}

bool SizeColorForm::check()
{
    if (!m_line)
        return false;
    const int missing = m_line->missingFlags(m_stock.get());
    const QList<QPair<int, QPair<QLabel *, const char *>>> messages {
        { Item::Stock, { stockIdM, "Zalihe nisu odabrane već ručno unijete" } },
        { Item::Size, { sizeM, "Potrebno je unijeti/odabrati veličinu" } },
        { Item::Color, { colorM, "Potrebno je unijeti/odabrati boju" } },
        { Item::Batch, { batchM, "Potrebno je unijeti/odabrati seriju" } },
        { Item::Serial, { serialM, "Potrebno je unijeti/odabrati serijski broj" } },
        { Item::Produced, { producedM, "Potrebno je unijeti/odabrati datum proizvodnje" } },
        { Item::Expires, { expiresM, "Potrebno je unijeti/odabrati rok trajanja" } },
        { Item::DOT, { dotM, "Potrebno je unijeti/odabrati DOT" } },
    };
    for (const auto &message : messages)
        message.second.first->setText((missing & message.first) ? QString::fromUtf8(message.second.second) : QString());
    // A missing lot shows its message but does not fail the check. With only Stock missing the
    // result is true; with Stock and Size missing the Size bit remains and the result is false.
    return (missing & ~int(Item::Stock)) == 0;
}

void SizeColorForm::confirm()
{
    // Stricter than check: the Stock bit alone also stops the confirmation. check is called here
    // for its messages, not its result, and the hand tab is opened because the message labels are
    // there.
    if (!m_line || m_line->missingFlags(m_stock.get()) != 0) {
        check();
        tabWidget->setCurrentWidget(handTab);
        return;
    }
    m_line->applyItemStock(m_stock.get());
    // The lot carries no serial number: a typed one reaches the line only from here.
    m_line->setSerial(m_stock->serial());
    accept();
}

void SizeColorForm::selectRow(int row)
{
    // An invalid index has row -1, which arrives when the table loses its current row. It is not
    // passed to the model but treated like a row without a lot, and the record is reverted.
    const ItemStock *listed = row >= 0 ? m_model->at(row) : nullptr;
    if (!listed) {
        qDebug() << objectName() << "error row " << row;
        m_stock->revert();
    } else {
        takeLotValues(*m_stock, *listed);
        m_stock->setId(listed->id());
    }
    updateForm();
    check();
}

void SizeColorForm::rowChanged(const QModelIndex &current, const QModelIndex &previous)
{
    qDebug() << "currentRowChanged slot" << previous.row() << " -> " << current.row();
    selectRow(current.row());
}

// Takes the lot only when there is exactly one; with none or several the choice stays with the
// user. It needs the lots loaded by setDocumentItem first, and it does not move the table's
// current row.
void SizeColorForm::autoSelect()
{
    if (m_model->rowCount() == 1)
        selectRow(0);
    updateForm();
}

void SizeColorForm::on_confirm_clicked()
{
    confirm();
}

void SizeColorForm::on_cancel_clicked()
{
    reject();
}

// A click on the row that is already current does not emit currentRowChanged. This slot takes the
// lot again in that case, for example after a hand edit has set the id to 0.
void SizeColorForm::on_tableView_clicked(const QModelIndex &index)
{
    selectRow(index.row());
}

void SizeColorForm::on_tableView_doubleClicked(const QModelIndex &index)
{
    selectRow(index.row());
    on_confirm_clicked();
}

void SizeColorForm::editedByHand(void (ItemStock::*store)(const QString &), const QString &text)
{
    // Choosing lot 12 and then typing another colour leaves id 0, with the remaining values still
    // those of lot 12.
    m_stock->setId(0);
    (m_stock.get()->*store)(text);
    check();
    updateForm();
}

void SizeColorForm::datedByHand(QDateTimeEdit *editor, void (ItemStock::*store)(const QDateTime &),
                                const QDateTime &value)
{
    // The signal also fires for changes made by code, and a user cannot change a disabled editor,
    // so a change arriving while it is disabled is not stored.
    if (!editor->isEnabled())
        return;
    m_stock->setId(0);
    (m_stock.get()->*store)(value);
    check();
    updateForm();
}

void SizeColorForm::on_size_textEdited(const QString &text)
{
    editedByHand(&ItemStock::setSize, text);
}

void SizeColorForm::on_color_textEdited(const QString &text)
{
    editedByHand(&ItemStock::setColor, text);
}

void SizeColorForm::on_serial_textEdited(const QString &text)
{
    editedByHand(&ItemStock::setSerial, text);
}

void SizeColorForm::on_batch_textEdited(const QString &text)
{
    editedByHand(&ItemStock::setBatch, text);
}

void SizeColorForm::on_dot_textEdited(const QString &text)
{
    editedByHand(&ItemStock::setDot, text);
}

void SizeColorForm::on_stockId_textEdited(const QString &)
{
}

void SizeColorForm::on_produced_dateTimeChanged(const QDateTime &dateTime)
{
    datedByHand(produced, &ItemStock::setProduced, dateTime);
}

void SizeColorForm::on_expires_dateTimeChanged(const QDateTime &dateTime)
{
    datedByHand(expires, &ItemStock::setExpires, dateTime);
}
