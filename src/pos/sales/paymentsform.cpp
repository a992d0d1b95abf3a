#include "pos/sales/paymentsform.h"

#include "core/systemclock.h"
#include "gui/actionlineedit.h"
#include "gui/activeicon.h"
#include "gui/modaldialog.h"
#include "gui/numpadform.h"
#include "gui/numpadlineedit.h"
#include "gui/viewmodels.h"
#include "gui/widgets.h"
#include "pos/sales/paymentwizardform.h"
#include "trade/documents/document.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymentterminal.h"
#include "trade/payments/paymentterminalmodel.h"
#include "trade/payments/paymenttype.h"
#include "trade/payments/paymenttypemodel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDebug>
#include <QFrame>
#include <QGestureEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

struct ReferenceRule
{
    QString pattern;
    QString placeholder;
};

ReferenceRule referenceRule(int fiscalType)
{
    switch (fiscalType) {
    case PaymentType::CARD:
        return { QStringLiteral("[0-9]{4}"), QStringLiteral("Poslednje 4 cifre sa kartice") };
    case PaymentType::TRANSFER:
        return { QStringLiteral("[0-9]{1,10}"), QStringLiteral("ID Odobrenja/Kupca (PIO)") };
    case PaymentType::VOUCHER:
        return { QStringLiteral("[1-9][0-9]{0,7}-[0-9]{4}-[0-9]{8}"), QStringLiteral("Broj vaučera x-xxxx-xxxxxxxx") };
    default:
        return { QString(), QStringLiteral("Referenca") };
    }
}

bool flag(PaymentType *type, const char *name)
{
    return type && type->value(QString::fromLatin1(name)).toBool();
}

} // namespace

namespace {
// The icon theme's "currency" picture is a dollar: the amount field's sign is drawn instead.
QIcon euroSign(const QColor &colour)
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QFont font = painter.font();
    font.setPixelSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(picture.rect(), Qt::AlignCenter, QString(QChar(0x20AC)));
    return QIcon(picture);
}
} // namespace

PaymentsForm::PaymentsForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName("PaymentsForm");
    setWindowTitle("Placanje");
    setWindowIcon(QIcon(":/RES/Wallet.png"));
    setFocusPolicy(Qt::StrongFocus);
    m_guarantorIcon = new ActiveIcon(this);
    setupUi();

    connect(this, &PaymentsForm::paymentReady, m_received, qOverload<>(&QWidget::setFocus));
    connect(this, &PaymentsForm::paymentsChanged, this, &PaymentsForm::reset);
    connect(PaymentTerminalModel::instance(), &QAbstractItemModel::modelReset, this, &PaymentsForm::bankReset);
    connect(PaymentTypeModel::instance(), &QAbstractItemModel::modelReset, this, &PaymentsForm::paymentReset);
    QMetaObject::connectSlotsByName(this);
    // After the by-name handler, so that Enter checks the payment last.
    connect(m_reference, &QLineEdit::returnPressed, this, &PaymentsForm::preparePayment);
    connect(m_received, &QLineEdit::returnPressed, m_addPayment, &QToolButton::click);
    connect(m_actionDeleteAll, &QAction::triggered, this, &PaymentsForm::deleteAll);
    connect(m_actionDelete, &QAction::triggered, this, &PaymentsForm::deleteSelected);
    connect(this, &PaymentsForm::tapAndHoldItemEvent, this, &PaymentsForm::paymentsTableMenu);
    for (QObject *watched : { static_cast<QObject *>(m_payments), static_cast<QObject *>(m_received),
                              static_cast<QObject *>(m_reference), static_cast<QObject *>(m_guarantorEdit) })
        watched->installEventFilter(this);
    // The combo got its model before the slots were connected: apply the first type now.
    on_placanjeComboBox_currentIndexChanged(m_typeBox->currentIndex());
    if (ResponsiveWidget::isResponsive)
        responsive();
}

PaymentsForm::~PaymentsForm() = default;

void PaymentsForm::setupUi()
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 100);

    m_typeLabel = Widgets::label("typeLabel", "Plaćanje", this);
    m_typeBox = new QComboBox(this);
    m_typeBox->setObjectName("placanjeComboBox");
    m_typeBox->setToolTip("Vrsta plaćanja");
    m_typeBox->setMinimumWidth(150);
    m_typeBox->setIconSize(QSize(48, 48));
    grid->addWidget(m_typeLabel, 0, 0);
    grid->addWidget(m_typeBox, 0, 1);

    m_bankLabel = Widgets::label("bankLabel", "Banka/terminal", this);
    m_bank = new QComboBox(this);
    m_bank->setObjectName("bank");
    m_bank->setToolTip("Platni terminal/banka\n(za kartična plaćanja)");
    m_bank->setIconSize(QSize(48, 48));
    m_terminals = new QSortFilterProxyModel(this);
    m_terminals->setSourceModel(PaymentTerminalModel::instance());
    m_terminals->setFilterKeyColumn(3);
    m_terminals->setFilterFixedString("0");
    grid->addWidget(m_bankLabel, 2, 0);
    grid->addWidget(m_bank, 2, 1);

    m_referenceLabel = Widgets::label("referenceLabel", "Referenca", this);
    m_reference = new ActionLineEdit(this);
    m_reference->setObjectName("reference");
    m_reference->setToolTip("Referenca za plaćanje");
    m_reference->setClearButtonEnabled(true);
    m_reference->setPlaceholderText("Referenca");
    grid->addWidget(m_referenceLabel, 3, 0);
    grid->addWidget(m_reference, 3, 1);

    m_guarantorLabel = Widgets::label("guarantorLabel", "Garant ", this);
    m_guarantorEdit = new ActionLineEdit(this);
    m_guarantorEdit->setObjectName("guarantor");
    m_guarantorEdit->setPlaceholderText("Garant");
    m_guarantorEdit->setToolTip("Garant");
    m_guarantorEdit->setFocusPolicy(Qt::NoFocus);
    QAction *shield = m_guarantorEdit->addAction(QIcon(":/RES/shield.png"), QLineEdit::LeadingPosition);
    shield->setToolTip("Garant za plaćanje");
    connect(m_guarantorIcon, &ActiveIcon::iconChanged, shield, &QAction::setIcon);
    m_guarantorIcon->setIcon(QIcon(":/RES/shield.png"));
    QAction *search = m_guarantorEdit->addAction(QIcon(":/RES/Search.png"), QLineEdit::TrailingPosition);
    search->setToolTip("Napredna pretraga subjekata");
    connect(search, &QAction::triggered, this, &PaymentsForm::selectGuarantor);
    grid->addWidget(m_guarantorLabel, 4, 0);
    grid->addWidget(m_guarantorEdit, 4, 1);

    m_dueLabel = Widgets::label("dueLabel", "Valuta", this);
    m_dueDate = new QDateTimeEdit(this);
    m_dueDate->setObjectName("dueDate");
    m_dueDate->setCalendarPopup(true);
    m_dueDate->setToolTip("Datum valute");
    m_dueDate->setDateTime(SystemClock::now());
    m_dueDays = new QSpinBox(this);
    m_dueDays->setObjectName("dueDays");
    m_dueDays->setRange(0, 366);
    m_dueDays->setToolTip("Broj dana valute");
    auto *dueRow = new QHBoxLayout;
    dueRow->addWidget(m_dueDate, 60);
    dueRow->addWidget(m_dueDays, 40);
    grid->addWidget(m_dueLabel, 5, 0);
    grid->addLayout(dueRow, 5, 1);

    m_received = new NumpadLineEdit(this);
    m_received->setObjectName("received");
    m_received->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_received->setPlaceholderText("Iznos");
    m_received->setToolTip("Iznos");
    m_received->addAction(euroSign(m_received->palette().color(QPalette::Text)), QLineEdit::LeadingPosition)
        ->setToolTip("Iznos za uplatu");
    m_addPayment = new QToolButton(this);
    m_addPayment->setObjectName("addPayment");
    m_addPayment->setText("Dodaj");
    m_addPayment->setToolTip("Dodaj plaćanje");
    m_addPayment->setIcon(QIcon(":/RES/Add.png"));
    m_addPayment->setIconSize(QSize(32, 32));
    m_addPayment->setFocusPolicy(Qt::NoFocus);
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(m_received, 60);
    amountRow->addWidget(m_addPayment, 1);
    grid->addWidget(Widgets::label("label_6", "Iznos", this), 6, 0);
    grid->addLayout(amountRow, 6, 1);
    layout->addLayout(grid);

    auto *line = new QFrame(this);
    line->setObjectName("line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    layout->addWidget(Widgets::label("label_2", "Izvršena plaćanja", this));

    m_payments = new QTableView(this);
    m_payments->setObjectName("payments");
    m_payments->setToolTip("Potvrđena plaćanja");
    m_payments->setMinimumHeight(200);
    m_payments->setFocusPolicy(Qt::NoFocus);
    m_payments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_payments->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_payments->setIconSize(QSize(32, 32));
    m_payments->verticalHeader()->setDefaultSectionSize(50);
    m_payments->grabGesture(Qt::TapAndHoldGesture);
    m_payments->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_actionDeleteAll = new QAction(QIcon(":/RES/broom.png"), "Obriši sva plaćanja", m_payments);
    m_actionDeleteAll->setObjectName("actionDeleteAll");
    m_actionDelete = new QAction(QIcon(":/RES/Erase.png"), "Obriši", m_payments);
    m_actionDelete->setObjectName("actionDelete");
    m_actionDelete->setShortcut(QKeySequence("Ctrl+D"));
    m_actionDelete->setShortcutContext(Qt::WindowShortcut);
    m_payments->addActions({ m_actionDeleteAll, m_actionDelete });
    layout->addWidget(m_payments);

    auto *next = new QAction(this);
    next->setShortcut(QKeySequence(Qt::Key_F3));
    connect(next, &QAction::triggered, this, &PaymentsForm::nextPayment);
    auto *nextBank = new QAction(this);
    nextBank->setShortcut(QKeySequence(Qt::Key_F4));
    connect(nextBank, &QAction::triggered, this, &PaymentsForm::nextTerminal);
    addActions({ next, nextBank });

    // The models go in last, with the by-name slots not yet connected.
    m_bank->setModel(m_terminals);
    m_bank->setModelColumn(1);
    m_typeBox->setModel(PaymentTypeModel::instance());
    m_typeBox->setModelColumn(1);
}

int PaymentsForm::dueDays() const
{
    return m_dueDays->value();
}

void PaymentsForm::setDueDays(int dueDays)
{
    if (dueDays == m_dueDays->value())
        return;
    m_dueDays->setValue(dueDays);
    emit dueDaysChanged(dueDays);
}

bool PaymentsForm::editable(const char *operation) const
{
    if (!m_document || !m_model) {
        qWarning() << objectName() << operation << "Nije postavljen dokument";
        return false;
    }
    if (m_document->readOnly()) {
        qCritical() << objectName() << QString::fromLatin1(operation) + " Dokument je zaključen i ne može se mijenjati"
                    << m_document->id();
        return false;
    }
    return true;
}

void PaymentsForm::setRowVisible(QWidget *label, QWidget *field, bool visible)
{
    label->setVisible(visible);
    field->setVisible(visible);
}

void PaymentsForm::on_placanjeComboBox_currentIndexChanged(int index)
{
    m_dueDate->setMinimumDateTime(SystemClock::now());
    if (index == -1)
        return;
    PaymentTypeModel *types = PaymentTypeModel::instance();
    m_type = types->at(index);
    if (!m_type) {
        qWarning() << objectName() << "Nije pronadjeno placanje sa indeksom " << index;
    } else {
        const bool guarantor = flag(m_type, "guarantor");
        setRowVisible(m_guarantorLabel, m_guarantorEdit, guarantor);
        if (!guarantor)
            m_guarantor = nullptr;
        setRowVisible(m_bankLabel, m_bank, flag(m_type, "terminal"));
        const bool reference = flag(m_type, "reference");
        setRowVisible(m_referenceLabel, m_reference, reference);
        if (reference) {
            const ReferenceRule rule = referenceRule(m_type->fiscalId());
            m_pattern.setPattern(rule.pattern);
            m_reference->setPlaceholderText(rule.placeholder);
        } else {
            m_reference->clear();
        }
        const bool due = m_type->dueDate();
        m_dueDate->setVisible(due);
        m_dueDays->setVisible(due);
        m_dueLabel->setVisible(due);
    }
    if (!m_reference->isHidden())
        m_reference->setFocus();
    else if (m_bank->isEnabled())
        m_bank->setFocus();
    preparePayment();
}

void PaymentsForm::paymentReset()
{
    on_placanjeComboBox_currentIndexChanged(-1);
}

bool PaymentsForm::preparePayment()
{
    if (!m_type)
        return false;
    m_pending.paymentType = m_type;
    m_pending.terminal = nullptr;
    if (flag(m_type, "terminal")) {
        PaymentTerminalModel *terminals = PaymentTerminalModel::instance();
        if (terminals->rowCount() == 0) {
            qWarning() << objectName() << "Platni terminali nisu definisani";
        } else if (m_bank->currentIndex() >= 0) {
            const int row = m_terminals->mapToSource(m_terminals->index(m_bank->currentIndex(), 0)).row();
            m_pending.terminal = row >= 0 && row < terminals->rowCount() ? terminals->at(row) : nullptr;
            if (m_pending.terminal)
                qDebug() << "Terminal " << m_pending.terminal->id() << m_pending.terminal->name();
        }
    }
    bool referenceOk = true;
    if (flag(m_type, "reference")) {
        m_pending.reference = m_reference->text();
        referenceOk = !m_pending.reference.isEmpty() && m_pending.reference.contains(m_pattern);
        if (!m_pending.reference.isEmpty() && !referenceOk)
            qCritical() << objectName() << "Nije zadovoljen format reference " + m_pattern.pattern();
    } else {
        m_pending.reference.clear();
    }
    if (flag(m_type, "guarantor")) {
        if (!m_guarantor) {
            m_guarantorEdit->clear();
            m_guarantorIcon->error();
            return false;
        }
        m_guarantorEdit->setText(m_guarantor->name());
        m_guarantorIcon->success();
    }
    if (!referenceOk)
        return false;
    emit paymentReady();
    return true;
}

bool PaymentsForm::confirmLargeAmount(const QString &text) const
{
    QMessageBox box;
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.setWindowTitle("Potvrda iznosa");
    box.setText("Unijeli ste prevelik iznos za plaćanje\nDa li je iznos " + text + " ispravan?");
    auto addButton = [&box](const QString &label, const QString &icon, QMessageBox::ButtonRole role) {
        auto *button = new QToolButton(&box);
        button->setText(label);
        button->setIcon(QIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        box.addButton(button, role);
        return button;
    };
    QToolButton *cancel = addButton("Odustani", "://RES/Cancel.png", QMessageBox::RejectRole);
    addButton("Potvrdi plaćanje", "://RES/Apply.png", QMessageBox::AcceptRole);
    box.setEscapeButton(cancel);
    box.raise();
    ModalDialog::exec(&box, this);
    return box.clickedButton() && box.clickedButton() != cancel;
}

bool PaymentsForm::addPayment()
{
    if (!m_document || !m_model) {
        qWarning() << objectName() << "addPayment Nije postavljen dokument";
        return false;
    }
    if (m_model->rowCount() > 0) {
        PaymentType *first = m_model->at(0)->paymentType();
        if (!first)
            qWarning() << objectName() << "Vrsta prvog plaćanja nije učitana";
        if (first && first->sole()) {
            qCritical() << objectName() << "Na dokumentu već postoji plaćanje koje se ne može kombinovati";
            return false;
        }
        if (m_type && m_type->sole()) {
            qCritical() << objectName() << "Odabrano plaćanje se ne može kombinovati";
            return false;
        }
    }
    const QString text = m_received->text().trimmed();
    bool number = false;
    const double amount = QLocale::c().toDouble(text, &number);
    // A negative amount only pays out a return: on a sale it would take money off the
    // payments already entered.
    if (!number || !std::isfinite(amount) || (amount < 0 && m_document->total() >= 0)) {
        qWarning() << objectName() << "Neispravan iznos " + text;
        return false;
    }
    if (std::abs(amount) > std::abs(m_document->total() * 100)) {
        if (!confirmLargeAmount(m_received->text()))
            return false;
        qDebug() << objectName() << "Korisnik potvrdio iznos " + m_received->text();
    }
    double change = amount - m_document->unpaid();
    if (change < 0)
        change = 0;
    if (change > 0.01 && !(m_pending.paymentType && m_pending.paymentType->change())) {
        qCritical() << objectName() << "Za ovu vrstu plaćanja nije dozvoljen kusur";
        return false;
    }
    if (!preparePayment()) {
        qWarning() << objectName() << "Plaćanje nije spremno";
        return false;
    }
    auto payment = std::make_unique<DocumentPayment>();
    payment->insert("document_id", m_model->documentId());
    payment->setReceived(amount);
    payment->setPrice(amount - change);
    payment->setPaymentType(m_pending.paymentType);
    payment->setReference(m_pending.reference);
    payment->setDueDate(m_dueDate->dateTime());
    payment->setGuarantorId(m_guarantor ? m_guarantor->id() : 0);
    payment->setTerminalId(m_pending.terminal ? m_pending.terminal->id() : 0);
    if (!payment->isValid()) {
        qCritical() << objectName() << "Niste popunili sva polja";
        return false;
    }
    m_model->merge(payment.release());
    emit paymentsChanged();
    repaintData();
    selectLastRow();
    m_received->selectAll();
    return true;
}

void PaymentsForm::on_addPayment_clicked()
{
    if (!editable("on_addPayment_clicked"))
        return;
    if (!addPayment())
        return;
    emit paymentsChanged();
    selectLastRow();
    m_received->selectAll();
}

void PaymentsForm::editPaymentAmount()
{
    auto numpad = std::make_unique<NumpadForm>();
    numpad->setWindowTitle("Unesite iznos");
    ModalDialog::exec(numpad.get(), this);
    if (numpad->enteredNumber.isEmpty())
        return;
    m_received->setText(numpad->enteredNumber);
    addPayment();
}

void PaymentsForm::deleteSelected()
{
    if (!editable("deleteSelected"))
        return;
    QList<int> rows;
    for (const QModelIndex &index : m_payments->selectionModel() ? m_payments->selectionModel()->selectedIndexes()
                                                                 : QModelIndexList())
        if (!rows.contains(index.row()))
            rows << index.row();
    if (rows.isEmpty()) {
        qWarning() << objectName() << "Nije odabrano placanje za brisanje";
        return;
    }
    std::sort(rows.begin(), rows.end());
    int count = rows.size();
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        qDebug() << objectName() << "brisem placanje" << count--;
        DocumentPayment *payment = m_model->at(*row);
        if (!payment)
            continue;
        // A row whose stored payment cannot be deleted stays, so the table tells the truth; an
        // unsaved one (a document that could not be saved) goes by itself.
        if (payment->dbDelete())
            m_model->removeRecord(payment);
    }
    emit paymentsChanged();
    repaintData();
    selectLastRow();
    m_received->selectAll();
}

void PaymentsForm::deleteAll()
{
    selectAll();
    deleteSelected();
}

void PaymentsForm::clear()
{
    if (!m_model) {
        qWarning() << objectName() << "clear Nije postavljen dokument";
        return;
    }
    m_model->deleteAll();
    m_typeBox->setCurrentIndex(0);
    m_reference->clear();
    emit paymentsChanged();
    repaintData();
}

void PaymentsForm::selectGuarantor()
{
    if (!editable("selectGuarantor"))
        return;
    SubjectSearchForm search;
    if (ModalDialog::exec(&search, this) == QDialog::Accepted) {
        m_guarantor = search.subject;
        if (m_guarantor)
            qDebug() << objectName() << "Odabran garant " << m_guarantor->id() << m_guarantor->name();
        else
            qDebug() << objectName() << "Korisnik poništio garanta kroz formu za izbor";
    }
    preparePayment();
}

void PaymentsForm::clearGuarantor()
{
    m_guarantor = nullptr;
    qDebug() << objectName() << "Korisnik poništio garanta";
    preparePayment();
}

void PaymentsForm::on_bank_currentIndexChanged(int index)
{
    if (index < 0) {
        qDebug() << "Payment terminal deselected";
    } else {
        qDebug() << "Payment terminal changed index " << index;
        if (!m_reference->isHidden())
            m_reference->setFocus();
    }
    preparePayment();
}

void PaymentsForm::bankReset()
{
    on_bank_currentIndexChanged(-1);
}

void PaymentsForm::on_reference_textChanged(const QString &text)
{
    m_pending.reference = text;
}

void PaymentsForm::on_reference_returnPressed()
{
    m_reference->selectAll();
    if (!m_reference->text().isEmpty())
        emit paymentReady();
}

void PaymentsForm::on_dueDays_valueChanged(int days)
{
    m_dueDate->setDateTime(SystemClock::now().addDays(days));
}

void PaymentsForm::on_dueDate_dateTimeChanged(const QDateTime &date)
{
    const int days = static_cast<int>(SystemClock::now().daysTo(date));
    if (days != m_dueDays->value())
        m_dueDays->setValue(days);
}

void PaymentsForm::setDocument(Document *document)
{
    m_document = document;
    m_model = document ? document->documentPaymentModel : nullptr;
    loadDocument();
    repaintData();
}

void PaymentsForm::loadDocument()
{
    ViewModels::show(m_payments, m_model);
}

void PaymentsForm::repaintData()
{
    if (!m_document || !m_model)
        return;
    if (m_model->rowCount() > 0) {
        m_payments->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        m_payments->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    m_payments->resizeRowsToContents();
    // In whole cents: what the sums carry below a cent read "-0.00" on a paid sale.
    const double due = qRound64((m_document->total() - m_document->paymentAcceptedTotal()) * 100) / 100.0;
    m_received->setText(QString::number(due == 0 ? 0.0 : due, 'f', 2));
}

void PaymentsForm::reset()
{
    PaymentTypeModel *types = PaymentTypeModel::instance();
    PaymentType *cash = types->defaultPayment(PaymentType::CASH);
    m_typeBox->setCurrentIndex(cash ? types->rows.indexOf(cash) : -1);
}

void PaymentsForm::payDefaultCash()
{
    reset();
    addPayment();
}

void PaymentsForm::selectLastRow()
{
    if (m_model)
        m_payments->selectRow(m_model->rowCount() - 1);
}

void PaymentsForm::selectAll()
{
    m_payments->selectAll();
}

void PaymentsForm::setFirstCash()
{
    m_typeBox->setCurrentIndex(0);
}

void PaymentsForm::setFirstVirman()
{
    m_typeBox->setCurrentIndex(1);
}

void PaymentsForm::setFirstDebit()
{
    m_typeBox->setCurrentIndex(2);
}

namespace {

void nextRow(QComboBox *box)
{
    if (box->count() == 0)
        return;
    box->setCurrentIndex(box->currentIndex() + 1 >= box->count() ? 0 : box->currentIndex() + 1);
}

} // namespace

void PaymentsForm::nextPayment()
{
    nextRow(m_typeBox);
}

void PaymentsForm::nextTerminal()
{
    nextRow(m_bank);
}

void PaymentsForm::paymentsTableMenu(QPoint pos)
{
    auto *menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction *action : m_payments->actions()) {
        auto *button = new QToolButton(menu);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setDefaultAction(action);
        connect(button, &QToolButton::clicked, menu, &QMenu::close);
        auto *item = new QWidgetAction(menu);
        item->setDefaultWidget(button);
        menu->addAction(item);
    }
    menu->popup(pos);
}

void PaymentsForm::paymentWizzard()
{
    auto *wizard = new PaymentWizardForm;
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->show();
}

void PaymentsForm::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_received->setFocus();
}

bool PaymentsForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_payments && event->type() == QEvent::Gesture) {
        auto *gesture = static_cast<QGestureEvent *>(event)->gesture(Qt::TapAndHoldGesture);
        if (gesture && gesture->state() == Qt::GestureStarted)
            emit tapAndHoldItemEvent(gesture->hotSpot().toPoint());
        return false;
    }
    if ((watched == m_received || watched == m_reference || watched == m_guarantorEdit)
        && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
            QApplication::sendEvent(m_payments, &copy);
            return copy.isAccepted();
        }
    }
    return QWidget::eventFilter(watched, event);
}
