#include "trade/documents/installmentgeneratorform.h"

#include "core/money.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "gui/actionlineedit.h"
#include "gui/datetimeproxymodel.h"
#include "gui/numpadlineedit.h"
#include "trade/documents/document.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/installment.h"
#include "trade/payments/installmentmodel.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}
} // namespace

InstallmentGeneratorForm::InstallmentGeneratorForm(QWidget *parent)
    : QWidget(parent)
{
    setupUi();
    firstDate->setDate(SystemClock::now().date().addMonths(1));
    amount->setTitle(tr("Iznos rate"));
    count->setTitle(tr("Broj rata"));
    amount->addAction(QIcon(QStringLiteral(":/RES/euro.png")), QLineEdit::LeadingPosition);
    count->addAction(QIcon(QStringLiteral(":/RES/asterisk.png")), QLineEdit::LeadingPosition);

    auto *f4 = new QAction(this);
    f4->setShortcut(Qt::Key_F4);
    connect(f4, &QAction::triggered, this, &InstallmentGeneratorForm::selectDate);
    addAction(f4);
    auto *clear = new QAction(QIcon(QStringLiteral(":/RES/broom.png")), QString(), this);
    clear->setToolTip(tr("Obriši rate"));
    connect(clear, &QAction::triggered, this, &InstallmentGeneratorForm::clearInstallments);
    addAction(clear);
    installmentSum->addAction(clear, QLineEdit::TrailingPosition);
    // The due dates in the system's format, not the locale's short form.
    m_shownPlan = new DateTimeProxyModel(this);
    installmentTable->setModel(m_shownPlan);
}

InstallmentGeneratorForm::~InstallmentGeneratorForm() = default;

int InstallmentGeneratorForm::maxCount() const
{
    return m_maxCount;
}

void InstallmentGeneratorForm::setMaxCount(int maxCount)
{
    m_maxCount = maxCount;
}

void InstallmentGeneratorForm::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("InstallmentGeneratorForm"));
    resize(642, 413);
    setFocusPolicy(Qt::WheelFocus);
    setWindowTitle(tr("Plan otplate"));

    installmentTable = new QTableView(this);
    installmentTable->setObjectName(QStringLiteral("installmentTable"));
    installmentTable->horizontalHeader()->setStretchLastSection(true);
    installmentSum = new ActionLineEdit(this);
    installmentSum->setObjectName(QStringLiteral("installmentSum"));
    installmentSum->setReadOnly(true);
    installmentSum->setFocusPolicy(Qt::NoFocus);
    installmentSum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *left = new QVBoxLayout;
    left->setObjectName(QStringLiteral("verticalLayout_2"));
    left->addWidget(installmentTable);
    left->addWidget(installmentSum);

    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto row = [this, grid](int at, const QString &name, const QString &text, QWidget *field) {
        auto *label = new QLabel(text, this);
        label->setObjectName(name);
        grid->addWidget(label, at, 0);
        grid->addWidget(field, at, 1);
    };
    installmentNeed = new QLineEdit(this);
    installmentNeed->setObjectName(QStringLiteral("installmentNeed"));
    installmentNeed->setReadOnly(true);
    installmentNeed->setFocusPolicy(Qt::NoFocus);
    row(0, QStringLiteral("label_2"), tr("Za odloženo\n plaćanje"), installmentNeed);
    firstDate = new QDateEdit(this);
    firstDate->setObjectName(QStringLiteral("firstDate"));
    QFont bold = firstDate->font();
    bold.setWeight(75);
    firstDate->setFont(bold);
    firstDate->setCalendarPopup(true);
    firstDate->setDisplayFormat(QStringLiteral("dd. MMM. yyyy."));
    row(1, QStringLiteral("label_3"), tr("Datum\nprve rate"), firstDate);
    count = new NumpadLineEdit(this);
    count->setObjectName(QStringLiteral("count"));
    count->setPlaceholderText(tr("Broj rata"));
    row(2, QStringLiteral("label_4"), tr("Broj rata"), count);
    amount = new NumpadLineEdit(this);
    amount->setObjectName(QStringLiteral("amount"));
    amount->setPlaceholderText(tr("Iznos rate"));
    row(3, QStringLiteral("label_5"), tr("Iznos rate"), amount);
    generate = new QToolButton(this);
    generate->setObjectName(QStringLiteral("generate"));
    generate->setText(tr("Generiši rate"));
    generate->setIcon(QIcon(QStringLiteral(":/RES/Plan.png")));
    generate->setIconSize(QSize(48, 48));
    generate->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    grid->addWidget(generate, 4, 1);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 1);

    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->addLayout(left, 100);
    layout->addLayout(grid, 70);

    setTabOrder(firstDate, installmentTable);
    setTabOrder(installmentTable, installmentNeed);
    connect(count, &QLineEdit::returnPressed, amount, qOverload<>(&QWidget::setFocus));
    connect(amount, &QLineEdit::returnPressed, generate, &QToolButton::click);
    connect(amount, &QLineEdit::returnPressed, count, qOverload<>(&QWidget::setFocus));
    connect(firstDate, &QDateEdit::editingFinished, count, qOverload<>(&QWidget::setFocus));
    QMetaObject::connectSlotsByName(this);
}

void InstallmentGeneratorForm::responsive()
{
    generate->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void InstallmentGeneratorForm::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    count->setFocus(Qt::OtherFocusReason);
}

void InstallmentGeneratorForm::setCurrentDocument(Document *receipt)
{
    if (!receipt) {
        qWarning() << objectName() << "Tekuci dokument prazan!";
        return;
    }
    if (m_document)
        disconnect(m_document, &Document::validated, this, &InstallmentGeneratorForm::prepareForm);
    m_document = receipt;
    connect(m_document, &Document::validated, this, &InstallmentGeneratorForm::prepareForm);
    InstallmentModel *plan = m_document->installmentModel;
    m_shownPlan->setSourceModel(plan);
    for (int column : { 0, 1, 4, 5, 6 })
        installmentTable->setColumnHidden(column, true);
    installmentTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    const int existing = plan ? plan->rowCount() : 0;
    count->setText(existing ? QString::number(existing) : QStringLiteral("6"));
    prepareForm();
}

void InstallmentGeneratorForm::showSum()
{
    installmentSum->setText(twoDecimals(m_document->installmentModel->sum()));
}

void InstallmentGeneratorForm::prepareForm()
{
    if (!m_document)
        return;
    showSum();
    installmentNeed->setText(twoDecimals(m_document->documentPaymentModel->requirementSum(QStringLiteral("installment"))));
    // No count, no amount per instalment: nothing is divided by zero.
    const int instalments = count->intValue();
    if (instalments < 1)
        amount->clear();
    else
        amount->setText(twoDecimals(installmentNeed->text().toDouble() / instalments));
}

void InstallmentGeneratorForm::on_count_textChanged(QString const &)
{
    prepareForm();
}

void InstallmentGeneratorForm::selectDate()
{
    firstDate->setFocus(Qt::OtherFocusReason);
    firstDate->calendarWidget()->hide();
    firstDate->calendarWidget()->show();
}

void InstallmentGeneratorForm::on_generate_clicked()
{
    if (!m_document)
        return;
    if (m_document->readOnly()) {
        qCritical() << objectName() << "on_generate_clicked Dokument je zaključen i ne može se mijenjati"
                    << m_document->id();
        return;
    }
    const int limit = qMax(1, m_maxCount);
    if (count->intValue() > limit) {
        // A mistyped count would build its rows on the GUI thread for minutes: the plan
        // stays as it was, and the user is told the limit.
        qWarning() << objectName() << "Broj rata" << count->intValue() << "je veci od najveceg" << limit;
        QMessageBox box(QMessageBox::Warning, tr("Plan otplate"),
                        tr("Broj rata ne može biti veći od %1.").arg(limit), QMessageBox::Ok, this);
        Baza::runDialog(&box);
        return;
    }
    InstallmentModel *plan = m_document->installmentModel;
    // The stored plan is deleted by the document's next save, in its transaction: a stop
    // or a failed save before it keeps the stored plan.
    plan->deleteAllOnSave();

    const double need = installmentNeed->text().toDouble();
    qint64 rest = Money::cents(need);
    int sign = 1;
    if (rest < 0) {
        sign = -1;
        rest = -rest;
    }
    const qint64 each = Money::cents(amount->doubleValue()) * sign;
    const int instalments = count->intValue();
    auto warn = [&](int made) {
        qWarning() << " sa ratom " << twoDecimals(amount->doubleValue()) << " iznos " << twoDecimals(need)
                   << " otplacen u " << made << " rata ";
    };
    if (instalments >= 1 && rest == 0) {
        warn(0);
    } else if (instalments >= 1) {
        const QDate first = firstDate->date();
        const QDate today = SystemClock::now().date();
        for (int i = 0;; ++i) {
            const QDate due = first.addMonths(i);
            auto *row = new Installment;
            qint64 cents;
            if (i == instalments - 1) {
                cents = rest;
            } else {
                cents = rest - each >= 0 ? each : rest;
                rest -= each;
            }
            row->insert(QStringLiteral("amount"), double(cents * sign) / 100);
            row->insert(QStringLiteral("payment_date"), due <= today ? QVariant(due) : QVariant());
            row->insert(QStringLiteral("due_date"), QDateTime(due, QTime(0, 0)));
            qDebug() << plan->objectName() << "Add row to model" << *row;
            plan->add(row);
            if (i + 1 == instalments)
                break;
            if (rest <= 0) {
                warn(i + 1);
                break;
            }
        }
    }
    installmentTable->resizeColumnsToContents();
    showSum();
    emit installmentsChanged();
}

void InstallmentGeneratorForm::clearInstallments()
{
    if (!m_document)
        return;
    if (m_document->readOnly()) {
        qCritical() << objectName() << "clearInstallments Dokument je zaključen i ne može se mijenjati"
                    << m_document->id();
        return;
    }
    m_document->installmentModel->deleteAllOnSave();
    emit installmentsChanged();
}
