/*
 * Lets the cashier pick a discount definition, adjust its percent or amount and choose how it is
 * applied. Selecting a list row maps it through the filter to a definition, which fills the number
 * fields and decides which can be edited. Confirming builds `m_discount` from the definition and
 * the typed values and points `selectedDiscount` at it, so that result lives no longer than the
 * form. The caller needs the dialog result together with `selectedDiscount` to know the outcome.
 */
#include "trade/documents/adddiscountform.h"

#include "gui/lineedit.h"
#include "gui/numpadlineedit.h"
#include "gui/widgets.h"
#include "trade/documents/discountmodel.h"

#include <QAction>
#include <QButtonGroup>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
/// A number typed with a decimal point; anything else reads 0.
double number(const QString &text)
{
    // QString::number, which fills the fields, also writes a decimal point whatever the system
    // language, so a displayed 12.50 reads back as 12.5.
    return QLocale::c().toDouble(text);
}
} // namespace

AddDiscountForm::AddDiscountForm(QWidget *parent)
    : QDialog(parent)
{
    setupUi();
    m_model = DiscountModel::instance();
    // The list shows the filtered view, so a row number taken from it must go through mapToSource
    // before it indexes `m_model`.
    discountList->setModel(m_model->filterModel());
    discountList->setModelColumn(1);
    discountList->setObjectName(QStringLiteral("Lista popusta"));

    m_applyGroup = new QButtonGroup(this);
    // The button ids are the Discount values themselves, so checkedId() goes straight into
    // setApply(). `nextApplyType` steps through them modulo 3 and needs them to be 0, 1 and 2.
    m_applyGroup->addButton(applyReplace, Discount::Replace);
    m_applyGroup->addButton(applyBase, Discount::OnBase);
    m_applyGroup->addButton(applyDiscount, Discount::OnDiscounted);

    for (QWidget *watched : std::initializer_list<QWidget *>{ discountList, percent, amount, apply })
        watched->installEventFilter(this);

    auto *f8 = new QAction(this);
    f8->setShortcut(Qt::Key_F8);
    connect(f8, &QAction::triggered, this, &AddDiscountForm::nextApplyType);
    addAction(f8);
    auto *f7 = new QAction(this);
    f7->setShortcut(Qt::Key_F7);
    connect(f7, &QAction::triggered, this, &AddDiscountForm::nextDiscount);
    addAction(f7);

    // Connected after setModel, which gives the view a new selection model, and before the first
    // row is made current, so that this selection already fills the fields.
    connect(discountList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddDiscountForm::selectionChanged);
    if (discountList->model()->rowCount() > 0)
        makeCurrent(0);
    setWindowFlags(Qt::WindowStaysOnTopHint);
}

AddDiscountForm::~AddDiscountForm() = default;

void AddDiscountForm::setupUi()
{
    setObjectName(QStringLiteral("AddDiscountForm"));
    resize(398, 566);
    setWindowTitle(tr("Popusti"));

    auto *column = new QVBoxLayout;
    auto *listLabel = new QLabel(tr("[F7 ↑ ↓] Izbor popusta"), this);
    discountList = new QListView(this);
    discountList->setObjectName(QStringLiteral("discountList"));
    discountList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    discountList->setSelectionBehavior(QAbstractItemView::SelectRows);
    discountList->setSelectionRectVisible(true);
    listLabel->setBuddy(discountList);
    column->addWidget(listLabel);
    column->addWidget(discountList);

    auto field = [this, column](QWidget *edit, const QString &name, const QString &label) {
        edit->setObjectName(name);
        auto *caption = new QLabel(label, this);
        caption->setBuddy(edit);
        column->addWidget(caption);
        column->addWidget(edit);
    };
    percent = new NumpadLineEdit(this);
    field(percent, QStringLiteral("percent"), tr("procenat"));
    amount = new NumpadLineEdit(this);
    field(amount, QStringLiteral("amount"), tr("iznos"));
    reference = new LineEdit(this);
    field(reference, QStringLiteral("reference"), tr("referenca"));

    apply = new QGroupBox(tr("[F8] Način primjene"), this);
    apply->setObjectName(QStringLiteral("apply"));
    auto *applyLayout = new QVBoxLayout(apply);
    applyReplace = new QRadioButton(tr("Zamijeni postojeće popuste"), apply);
    applyReplace->setObjectName(QStringLiteral("applyReplace"));
    // A choice checked from the start matters: `nextApplyType` does nothing without one, and
    // `on_add_clicked` stores the id of the checked button.
    applyReplace->setChecked(true);
    applyBase = new QRadioButton(tr("Dodaj na osnovnu cijenu"), apply);
    applyBase->setObjectName(QStringLiteral("applyBase"));
    applyDiscount = new QRadioButton(tr("Dodaj na cijenu sa popustima"), apply);
    applyDiscount->setObjectName(QStringLiteral("applyDiscount"));
    for (QRadioButton *button : { applyReplace, applyBase, applyDiscount })
        applyLayout->addWidget(button);
    column->addWidget(apply);

    auto *buttons = new QHBoxLayout;
    constexpr auto look = Widgets::ButtonLook(Qt::ToolButtonTextUnderIcon, QSize(48, 48)).withExpanding();
    back = Widgets::toolButton(QStringLiteral("back"), QStringLiteral(":/RES/Back.png"), tr("[Esc]\nOdustani"), this,
                               look, QKeySequence(QStringLiteral("Esc")));
    remove = Widgets::toolButton(QStringLiteral("remove"), QStringLiteral(":/RES/broom.png"),
                                 tr("[Ctrl+R]\nPoništi\npopuste"), this, look, QKeySequence(QStringLiteral("Ctrl+R")));
    // No shortcut is passed for Enter; the returnPressed connections below bring it here from the
    // three text fields.
    add = Widgets::toolButton(QStringLiteral("add"), QStringLiteral(":/RES/Add.png"), tr("[Enter]\nDodaj"), this, look);
    for (QToolButton *button : { back, remove, add })
        buttons->addWidget(button);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(column, 10);
    // Why "Dodaj" added nothing, under the buttons where the cashier looks.
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_message->setWordWrap(true);
    layout->addLayout(buttons, 1);
    layout->addWidget(m_message);

    setTabOrder(applyReplace, applyBase);
    setTabOrder(applyBase, applyDiscount);
    setTabOrder(applyDiscount, add);
    setTabOrder(add, back);
    setTabOrder(back, remove);

    for (QLineEdit *edit : std::initializer_list<QLineEdit *>{ percent, amount, reference })
        connect(edit, &QLineEdit::returnPressed, add, &QToolButton::click);
    // Ties slots such as `on_add_clicked` to the child whose object name stands in the slot's
    // name, so it has to run once the children exist and are named. Renaming a button without its
    // slot leaves the button dead.
    QMetaObject::connectSlotsByName(this);
}

bool AddDiscountForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    // Returning true keeps the key from the watched widget. Up and Down thus change the discount
    // while a number field has the focus, and the list does not move a second step by itself.
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Down:
        qDebug() << watched->objectName();
        nextDiscount();
        return true;
    case Qt::Key_Up:
        prevDiscount();
        return true;
    case Qt::Key_F4:
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void AddDiscountForm::makeCurrent(int row)
{
    // Sets the current index and the selection together: stepping and `on_add_clicked` read the
    // current index, while the fields are filled by the change of selection.
    const QModelIndex index = discountList->model()->index(row, discountList->modelColumn());
    discountList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void AddDiscountForm::nextApplyType()
{
    QAbstractButton *checked = m_applyGroup->checkedButton();
    if (!checked)
        return;
    // Steps in a circle: from id 2, (2 + 1) % 3 gives 0, the first button again.
    m_applyGroup->button((m_applyGroup->id(checked) + 1) % 3)->click();
}

void AddDiscountForm::nextDiscount()
{
    const int count = discountList->model()->rowCount();
    if (count == 0)
        return;
    const QModelIndex current = discountList->currentIndex();
    // Wraps at the end: with four rows, row 3 leads to row 0, and so does having no current row.
    makeCurrent(!current.isValid() || current.row() + 1 >= count ? 0 : current.row() + 1);
}

void AddDiscountForm::prevDiscount()
{
    const int count = discountList->model()->rowCount();
    if (count == 0)
        return;
    const QModelIndex current = discountList->currentIndex();
    // The reverse circle: with four rows, row 0 or no current row leads to row 3.
    makeCurrent(!current.isValid() || current.row() == 0 ? count - 1 : current.row() - 1);
}

void AddDiscountForm::selectionChanged(QItemSelection selected, QItemSelection)
{
    // Nothing newly selected means rows were only deselected; the fields then keep the last
    // definition.
    if (selected.indexes().isEmpty())
        return;
    const int row = selected.indexes().first().row();
    qDebug() << "List index activated " << row;
    on_discount_currentIndexChanged(row);
}

void AddDiscountForm::on_discount_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    auto *view = static_cast<QSortFilterProxyModel *>(discountList->model());
    // If the filter hides the first two definitions and keeps the order, view row 0 is source row
    // 2.
    const QModelIndex source = view->mapToSource(view->index(index, 0));
    // Points at the model's own record, not at a copy, until the dialog is confirmed.
    selectedDiscount = m_model->at(source.row());
    if (!selectedDiscount)
        return;
    const bool editable = selectedDiscount->edit();
    if (!editable)
        qDebug() << objectName() << "discount not editable";
    // A definition with a percent above 0 is a percent discount, and an amount it may also carry
    // is ignored. The field of the other kind is cleared and locked, so it reads as 0 on
    // confirmation: a 10 percent definition shows 10.00 and yields amount 0.
    if (selectedDiscount->percent() > 0) {
        amount->clear();
        amount->setReadOnly(true);
        percent->setText(QString::number(selectedDiscount->percent(), 'f', 2));
        percent->setReadOnly(!editable);
        if (editable)
            percent->setFocus();
    } else {
        amount->setText(QString::number(selectedDiscount->amount(), 'f', 2));
        amount->setReadOnly(!editable);
        percent->clear();
        percent->setReadOnly(true);
        if (editable)
            amount->setFocus();
    }
    // The definition's reference text serves as the prompt. An empty one locks the field, and
    // `on_add_clicked` takes a field that is not locked as mandatory.
    const QString label = selectedDiscount->reference();
    reference->setPlaceholderText(label);
    reference->setReadOnly(label.isEmpty());
}

void AddDiscountForm::on_add_clicked()
{
    auto *view = static_cast<QSortFilterProxyModel *>(discountList->model());
    const QModelIndex current = discountList->currentIndex();
    // Looked up again from the list, because after an earlier confirmation `selectedDiscount`
    // points at `m_discount`, which is reset below.
    Discount *definition = current.isValid() ? m_model->at(view->mapToSource(current).row()) : nullptr;
    m_message->clear();
    if (!definition) {
        // Nothing happened at all before: a shop without discount definitions, or none chosen.
        m_message->setText(view->rowCount() == 0
                               ? tr("Nema definisanih popusta za odabrane stavke (Tabele, tabela discount)")
                               : tr("Odaberite popust iz liste"));
        qWarning() << objectName() << m_message->text();
    }
    if (definition) {
        if (!reference->isReadOnly() && reference->text().isEmpty()) {
            reference->setProperty("requiredField", true);
            qCritical() << objectName()
                        << tr("Za primijenu popusta `%1` obavezno je unijeti polje referenca: `%2`")
                               .arg(definition->name(), reference->placeholderText());
            reference->setFocus();
            reference->selectAll();
        } else {
            reference->setProperty("requiredField", false);
            // Starting from an empty discount keeps values of an earlier confirmation out of this
            // one.
            m_discount = Discount();
            m_discount.setId(definition->id());
            m_discount.setName(definition->name());
            m_discount.setEdit(definition->edit());
            // The numbers come from the fields, not from the definition, so the cashier's changes
            // count.
            m_discount.setPercent(number(percent->text()));
            m_discount.setAmount(number(amount->text()));
            m_discount.setApply(m_applyGroup->checkedId());
            m_discount.setReference(reference->text());
            m_discount.setItemId(definition->itemId());
            m_discount.setCollectionId(definition->collectionId());
            // With both values 0 the dialog stays open and shows why; `selectedDiscount` is left
            // alone.
            if (m_discount.percent() == 0 && m_discount.amount() == 0) {
                qCritical() << "Nije dozvoljen popust 0%, popust možete ukloniti na 'Poništi popuste'";
                m_message->setText(QStringLiteral("Nije dozvoljen popust 0%, popust možete ukloniti na 'Poništi popuste'"));
            } else {
                selectedDiscount = &m_discount;
                accept();
            }
        }
    }
    // Style sheet rules on a property such as `requiredField` are applied when a widget is
    // polished, so a changed value shows only after this. It also runs after success, which lifts
    // an earlier mark.
    reference->style()->unpolish(reference);
    reference->style()->polish(reference);
}

void AddDiscountForm::on_back_clicked()
{
    // `selectedDiscount` keeps the last chosen definition here, so only the rejected result tells
    // that nothing was picked.
    reject();
}

void AddDiscountForm::on_remove_clicked()
{
    // Accepting with null is how the caller learns that the discounts are to be removed.
    selectedDiscount = nullptr;
    accept();
}
