#include "trade/documents/selectpaymenttypeform.h"

#include "core/money.h"
#include "gui/modaldialog.h"
#include "gui/numpadform.h"
#include "gui/numpadlineedit.h"
#include "trade/documents/document.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymentterminal.h"
#include "trade/payments/paymentterminalmodel.h"
#include "trade/payments/paymenttype.h"
#include "trade/payments/paymenttypemodel.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QToolButton>

#include <memory>

SelectPaymentTypeForm::SelectPaymentTypeForm(QWidget *parent)
    : QWidget(parent)
{
    setupUi();
    auto *f3 = new QAction(this);
    f3->setShortcut(Qt::Key_F3);
    connect(f3, &QAction::triggered, this, &SelectPaymentTypeForm::nextPayment);
    addAction(f3);
    auto *f4 = new QAction(this);
    f4->setShortcut(Qt::Key_F4);
    connect(f4, &QAction::triggered, this, &SelectPaymentTypeForm::nextTerminal);
    addAction(f4);

    connect(PaymentTerminalModel::instance(), &QAbstractItemModel::modelReset, this, &SelectPaymentTypeForm::bankReset);
    connect(PaymentTypeModel::instance(), &QAbstractItemModel::modelReset, this, &SelectPaymentTypeForm::paymentReset);
    connect(reference, &QLineEdit::returnPressed, this, &SelectPaymentTypeForm::preparePayment);
    connect(bank, qOverload<int>(&QComboBox::currentIndexChanged), reference, qOverload<>(&QWidget::setFocus));
    if (ResponsiveWidget::isResponsive)
        responsive();
}

SelectPaymentTypeForm::~SelectPaymentTypeForm() = default;

void SelectPaymentTypeForm::setupUi()
{
    setWindowTitle(QStringLiteral("Form"));
    auto *layout = new QFormLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    placanjeLabel = new QLabel(tr("[F3] Način\nplaćanja"), this);
    placanjeLabel->setObjectName(QStringLiteral("placanjeLabel"));
    placanjeComboBox = new QComboBox(this);
    placanjeComboBox->setObjectName(QStringLiteral("placanjeComboBox"));
    placanjeComboBox->setMinimumWidth(150);
    placanjeComboBox->setIconSize(QSize(48, 48));
    // The focus moves on before the type's own handling runs.
    connect(placanjeComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { bank->setFocus(); });
    layout->addRow(placanjeLabel, placanjeComboBox);

    bankLabel = new QLabel(tr("[F4]\nTerminal"), this);
    bankLabel->setObjectName(QStringLiteral("bankLabel"));
    bank = new QComboBox(this);
    bank->setObjectName(QStringLiteral("bank"));
    layout->addRow(bankLabel, bank);

    referenceLabel = new QLabel(tr("referenca"), this);
    referenceLabel->setObjectName(QStringLiteral("referenceLabel"));
    reference = new LineEdit(this);
    reference->setObjectName(QStringLiteral("reference"));
    reference->setInputMethodHints(Qt::ImhDigitsOnly);
    reference->setClearButtonEnabled(true);
    layout->addRow(referenceLabel, reference);

    auto *guarantorLabel = new QLabel(tr("garant"), this);
    guarantorLabel->setObjectName(QStringLiteral("referenceLabel_2"));
    guarantor = new LineEdit(this);
    guarantor->setObjectName(QStringLiteral("guarantor"));
    guarantor->setFocusPolicy(Qt::NoFocus);
    guarantor->setStyleSheet(QStringLiteral("min-height: 4em;"));
    guarantor->setMinimumHeight(40);
    guarantor->setInputMethodHints(Qt::ImhDigitsOnly);
    guarantor->setClearButtonEnabled(true);
    QAction *shield = guarantor->addAction(QIcon(QStringLiteral(":/RES/shield.png")), QLineEdit::LeadingPosition);
    connect(shield, &QAction::triggered, this, &SelectPaymentTypeForm::selectGuarantor);
    layout->addRow(guarantorLabel, guarantor);

    auto *amountLabel = new QLabel(tr("iznos"), this);
    amountLabel->setObjectName(QStringLiteral("karticaLabel_2"));
    received = new NumpadLineEdit(this);
    received->setObjectName(QStringLiteral("received"));
    received->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    received->setInputMethodHints(Qt::ImhDigitsOnly);
    received->setClearButtonEnabled(true);
    layout->addRow(amountLabel, received);

    addPaymentButton = new QToolButton(this);
    addPaymentButton->setObjectName(QStringLiteral("addPayment"));
    addPaymentButton->setText(tr("Dodaj\nplaćanje"));
    addPaymentButton->setIcon(QIcon(QStringLiteral(":/RES/Add.png")));
    addPaymentButton->setIconSize(QSize(32, 32));
    addPaymentButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addPaymentButton->setFocusPolicy(Qt::NoFocus);
    layout->addRow(QString(), addPaymentButton);

    placanjeComboBox->setModel(PaymentTypeModel::instance());
    placanjeComboBox->setModelColumn(1);
    m_terminals = new QSortFilterProxyModel(this);
    m_terminals->setSourceModel(PaymentTerminalModel::instance());
    m_terminals->setFilterKeyColumn(3);
    m_terminals->setFilterFixedString(QStringLiteral("0"));
    bank->setModel(m_terminals);
    bank->setModelColumn(1);
    QMetaObject::connectSlotsByName(this);
}

void SelectPaymentTypeForm::responsive()
{
    placanjeLabel->hide();
    bankLabel->hide();
    referenceLabel->hide();
}

void SelectPaymentTypeForm::setMinimal(bool minimal)
{
    if (m_minimal == minimal)
        return;
    m_minimal = minimal;
    emit minimalChanged(minimal);
}

void SelectPaymentTypeForm::setDocument(Document *doc)
{
    m_document = doc;
    m_payments = doc ? doc->documentPaymentModel : nullptr;
    repaintData();
}

void SelectPaymentTypeForm::repaintData()
{
    if (!m_document)
        return;
    received->setText(QString::number(m_document->total() - m_document->paymentAcceptedTotal(), 'f', 2));
}

void SelectPaymentTypeForm::clear()
{
    if (!m_document)
        return;
    placanjeComboBox->setCurrentIndex(0);
    reference->clear();
    setGuarantor(nullptr);
    repaintData();
}

void SelectPaymentTypeForm::nextPayment()
{
    const int count = placanjeComboBox->count();
    if (count > 0)
        placanjeComboBox->setCurrentIndex((placanjeComboBox->currentIndex() + 1) % count);
}

void SelectPaymentTypeForm::nextTerminal()
{
    const int count = bank->count();
    if (count > 0)
        bank->setCurrentIndex((bank->currentIndex() + 1) % count);
}

void SelectPaymentTypeForm::on_placanjeComboBox_currentIndexChanged(int index)
{
    if (index == -1)
        return;
    m_type = PaymentTypeModel::instance()->at(index);
    if (!m_type) {
        qWarning() << objectName() << "Nije pronadjeno placanje sa indeksom " << index;
        return;
    }
    const bool terminal = m_type->value(QStringLiteral("terminal")).toBool();
    bankLabel->setEnabled(terminal);
    bank->setEnabled(terminal);
    const bool needsReference = m_type->value(QStringLiteral("reference")).toBool();
    referenceLabel->setEnabled(needsReference);
    reference->setEnabled(needsReference);
    if (needsReference) {
        reference->setPlaceholderText(m_type->fiscalId() == PaymentType::CARD ? tr("Poslednje 4 cifre sa kartice")
                                                                             : tr("ID Broj kupca"));
    } else {
        reference->clear();
    }
    if (!reference->isHidden())
        reference->setFocus();
    else if (bank->isEnabled())
        bank->setFocus();
    preparePayment();
}

void SelectPaymentTypeForm::on_placanjeComboBox_activated(const QString &text)
{
    qDebug() << "Aktivirano placanje " << text;
}

void SelectPaymentTypeForm::on_reference_textChanged(const QString &text)
{
    m_reference = text;
}

void SelectPaymentTypeForm::on_reference_returnPressed()
{
    reference->selectAll();
    if (!reference->text().isEmpty())
        emit paymentReady();
}

void SelectPaymentTypeForm::on_bankaComboBox_currentIndexChanged(int)
{
    preparePayment();
}

void SelectPaymentTypeForm::preparePayment()
{
    if (!m_type)
        return;
    m_preparedType = m_type;
    m_terminal = nullptr;
    if (m_type->value(QStringLiteral("terminal")).toBool()) {
        PaymentTerminalModel *terminals = PaymentTerminalModel::instance();
        if (terminals->rowCount() == 0) {
            qWarning() << objectName() << "Platni terminali nisu definisani";
        } else {
            const int row = bank->currentIndex() < 0
                ? -1
                : m_terminals->mapToSource(m_terminals->index(bank->currentIndex(), 0)).row();
            m_terminal = terminals->at(row);
            if (m_terminal)
                qDebug() << "Terminal " << m_terminal->id() << m_terminal->name();
        }
    }
    if (m_type->value(QStringLiteral("reference")).toBool()) {
        m_reference = reference->text();
        if (m_reference.isEmpty())
            return;
    } else {
        m_reference.clear();
    }
    emit paymentReady();
}

void SelectPaymentTypeForm::reset()
{
    PaymentTypeModel *types = PaymentTypeModel::instance();
    PaymentType *cash = types->defaultPayment(PaymentType::CASH);
    placanjeComboBox->setCurrentIndex(cash ? types->rows.indexOf(cash) : -1);
}

void SelectPaymentTypeForm::selectFirstCash()
{
    placanjeComboBox->setCurrentIndex(0);
}

void SelectPaymentTypeForm::selectFirstVirman()
{
    placanjeComboBox->setCurrentIndex(1);
}

void SelectPaymentTypeForm::selectFirstDebit()
{
    placanjeComboBox->setCurrentIndex(2);
}

void SelectPaymentTypeForm::bankReset()
{
    qDebug() << "Payment terminal deselected";
    on_bankaComboBox_currentIndexChanged(-1);
}

void SelectPaymentTypeForm::paymentReset()
{
    on_placanjeComboBox_currentIndexChanged(-1);
}

void SelectPaymentTypeForm::selectGuarantor()
{
    SubjectSearchForm search;
    if (ModalDialog::exec(&search) != QDialog::Accepted)
        return;
    Subject *chosen = search.subject;
    if (chosen && chosen->value(QStringLiteral("status")).toString().contains(QLatin1Char('B'))) {
        qCritical() << chosen->name() + QStringLiteral(" nema odobrenu prodaju, klijent nije izmijenjen");
        return;
    }
    if (chosen)
        qDebug() << objectName() << "Odabran klijent " << chosen->id() << chosen->name();
    else
        qDebug() << objectName() << "Poništen klijent";
    setGuarantor(chosen);
}

void SelectPaymentTypeForm::setGuarantor(Subject *s)
{
    guarantor->setText(s ? s->name() : QString());
    m_guarantor = s;
}

void SelectPaymentTypeForm::editPaymentAmount()
{
    auto numpad = std::make_unique<NumpadForm>();
    numpad->setWindowTitle(tr("Unesite iznos"));
    ModalDialog::exec(numpad.get());
    if (numpad->enteredNumber.isEmpty())
        return;
    received->setText(numpad->enteredNumber);
    addPayment();
}

void SelectPaymentTypeForm::on_addPayment_clicked()
{
    if (!m_document)
        return;
    if (m_document->readOnly()) {
        qCritical() << objectName() << "on_addPayment_clicked Dokument je zaključen i ne može se mijenjati"
                    << m_document->id();
        return;
    }
    addPayment();
}

bool SelectPaymentTypeForm::addPayment()
{
    if (!m_document || !m_payments)
        return false;
    auto payment = std::make_unique<DocumentPayment>();
    payment->insert(QStringLiteral("document_id"), m_payments->documentId());
    const double amount = QLocale::c().toDouble(received->text());
    payment->setReceived(amount);
    if (m_preparedType)
        payment->setPaymentType(m_preparedType);
    payment->setReference(m_reference);
    payment->setTerminalId(m_terminal ? m_terminal->id() : 0);
    payment->setGuarantorId(m_guarantor ? m_guarantor->id() : 0);
    if (!(amount > 0)) {
        qWarning() << objectName() << "Uplaćen iznos mora biti veći od 0";
        return false;
    }
    // The payment counts for at most what is still unpaid; the rest is change.
    const double unpaid = Money::round(m_document->total() - m_document->paymentAcceptedTotal(), 2);
    payment->setPrice(unpaid > 0 && amount > unpaid ? unpaid : amount);
    if (!payment->isValid()) {
        qCritical() << objectName() << "Niste popunili sva polja";
        return false;
    }
    m_payments->merge(payment.release());
    emit paymentsChanged();
    repaintData();
    received->selectAll();
    return true;
}
