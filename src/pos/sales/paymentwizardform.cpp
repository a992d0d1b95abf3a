/*
 * Walks the cashier through three stacked pages: the way of paying, the terminal with the card
 * reference, and the amounts. A page's index is its place in the order of adding, and both
 * navigation buttons move one step through goTo. The lists show the shared payment type and
 * terminal models. On the second page the keyboard stays in the reference field: an event filter
 * hands its Up and Down keys to the terminal list, and Enter acts as the next button.
 */
#include "pos/sales/paymentwizardform.h"

#include "gui/widgets.h"
#include "trade/payments/paymentterminalmodel.h"
#include "trade/payments/paymenttypemodel.h"

#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The object name is more than a label: connectSlotsByName uses it to tie the button to
// on_back_clicked or on_next_clicked, so a renamed button stops navigating. The parent owns the
// button.
QToolButton *navigationButton(QWidget *parent, const char *name, const QString &text, const QString &icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(48, 48));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

} // namespace

PaymentWizardForm::PaymentWizardForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName("PaymentWizardForm");
    setWindowTitle("Form");
    resize(355, 433);
    auto *layout = new QVBoxLayout(this);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName("stackedWidget");
    layout->addWidget(m_stack);

    auto *setType = new QWidget(m_stack);
    setType->setObjectName("setType");
    auto *typeLayout = new QVBoxLayout(setType);
    typeLayout->addWidget(Widgets::label("label_2", "Odaberite način plaćanja", setType));
    auto *type = new QListView(setType);
    type->setObjectName("type");
    // The view does not take ownership of a model, so the shared instance outlives this form.
    type->setModel(PaymentTypeModel::instance());
    type->setModelColumn(1);
    type->setIconSize(QSize(48, 48));
    typeLayout->addWidget(type);
    m_stack->addWidget(setType);

    auto *setTerminal = new QWidget(m_stack);
    setTerminal->setObjectName("setTerminal");
    auto *terminalLayout = new QVBoxLayout(setTerminal);
    terminalLayout->addWidget(
        Widgets::label("label_3", "Odaberite banku/terminal (za plaćanja karticom)", setTerminal));
    m_terminal = new QListView(setTerminal);
    m_terminal->setObjectName("terminal");
    m_terminal->setModel(PaymentTerminalModel::instance());
    m_terminal->setModelColumn(1);
    m_terminal->setIconSize(QSize(16, 16));
    // The list must not take the cursor from the reference field; it still moves by keyboard
    // because eventFilter sends it the arrow keys.
    m_terminal->setFocusPolicy(Qt::NoFocus);
    terminalLayout->addWidget(m_terminal);
    auto *referenceRow = new QHBoxLayout;
    referenceRow->setObjectName("referencaHL");
    referenceRow->addWidget(Widgets::label("label", "referenca", setTerminal));
    m_reference = new QLineEdit(setTerminal);
    m_reference->setObjectName("reference");
    m_reference->setPlaceholderText("Poslednje 4 cifre sa kartice");
    referenceRow->addWidget(m_reference);
    terminalLayout->addLayout(referenceRow);
    m_stack->addWidget(setTerminal);

    auto *setAmount = new QWidget(m_stack);
    setAmount->setObjectName("setAmount");
    auto *amountLayout = new QVBoxLayout(setAmount);
    amountLayout->addStretch();
    auto *grid = new QGridLayout;
    grid->addWidget(Widgets::label("label_4", "Vrsta plaćanja", setAmount), 1, 0);
    const struct { const char *label; const char *text; const char *field; bool readOnly; } rows[] = {
        { "label_6", "Potreban iznos", "lineEdit_3", true },
        { "label_7", "Uplaćeno", "lineEdit_2", false },
        { "label_8", "Kusur", "lineEdit_4", true },
    };
    // Row 1 holds the way-of-paying label, so the three fields land in rows 2, 3 and 4, with the
    // label in column 0 and the field in column 2.
    int row = 2;
    for (const auto &r : rows) {
        grid->addWidget(Widgets::label(QLatin1String(r.label), QString::fromUtf8(r.text), setAmount), row, 0);
        auto *field = new QLineEdit(setAmount);
        field->setObjectName(QString::fromLatin1(r.field));
        field->setReadOnly(r.readOnly);
        // A read-only field is also left out of the Tab order, so the cursor can land on
        // "Uplaćeno" alone.
        if (r.readOnly)
            field->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(field, row++, 2);
    }
    amountLayout->addLayout(grid);
    m_stack->addWidget(setAmount);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(navigationButton(this, "back", "Nazad", ":/RES/Back.png"));
    buttons->addStretch();
    auto *next = navigationButton(this, "next", "Potvrdi", ":/RES/Apply.png");
    buttons->addWidget(next);
    layout->addLayout(buttons);

    // Needs both buttons to exist under their names already; a button made after this call would
    // stay unconnected.
    QMetaObject::connectSlotsByName(this);
    // Enter in the reference field confirms the terminal page and leads on to the amounts.
    connect(m_reference, &QLineEdit::returnPressed, next, &QToolButton::click);
    m_reference->installEventFilter(this);
    m_stack->setCurrentIndex(0);
}

// The callers pass the neighbouring index unchecked: back on page 0 asks for -1 and next on page 2
// asks for 3, and both are ignored here.
void PaymentWizardForm::goTo(int index)
{
    // Outside the three pages the page stays.
    if (index >= 0 && index < m_stack->count())
        m_stack->setCurrentIndex(index);
}

void PaymentWizardForm::on_back_clicked()
{
    goTo(m_stack->currentIndex() - 1);
}

void PaymentWizardForm::on_next_clicked()
{
    goTo(m_stack->currentIndex() + 1);
}

// Lets the cashier choose a terminal with Up and Down while typing the reference. Events of other
// watched objects go to the base class.
bool PaymentWizardForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_reference)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            // A fresh event on the stack is enough: sendEvent delivers it before returning and
            // does not take ownership. Returning true below keeps the key from the line edit as
            // well.
            QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
            QApplication::sendEvent(m_terminal, &copy);
            qDebug() << (key->key() == Qt::Key_Up ? "lineEdit -> Qt::Key_Up" : "lineEdit -> Qt::Key_Down");
            return true;
        }
    }
    // Other keys, and the release of an arrow key, go on to the field as usual.
    return false;
}
