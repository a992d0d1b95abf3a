#include "fiscalclosureform.h"

#include "db/fiscal.h"
#include "fiscal/framework/fiscalizer.h"
#include "gui/modaldialog.h"
#include "gui/numpadlineedit.h"
#include "pos/engine/poscore.h"
#include "trade/documents/document.h"
#include "trade/documents/documenttype.h"
#include "trade/documents/fiscalclosure.h"
#include "trade/documents/fiscalclosuremodel.h"

#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace {
const char *const kRed = "QLabel {color : red; }";

QLabel *valueBox(QWidget *parent, QGridLayout *grid, int row, int column, const char *box, const QString &title,
                 const char *name)
{
    auto *group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(box));
    auto *label = new QLabel(QStringLiteral("-"), group);
    label->setObjectName(QLatin1String(name));
    (new QVBoxLayout(group))->addWidget(label);
    grid->addWidget(group, row, column, 1, column < 0 ? 2 : 1);
    return label;
}

QToolButton *button(QWidget *parent, const char *name, const QString &text, const char *icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setIcon(QIcon(QLatin1String(icon)));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}
} // namespace

FiscalClosureForm::FiscalClosureForm(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Uplata/Isplata gotovine"));
    resize(403, 540);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setWidgetResizable(true);
    QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *v = new QVBoxLayout(content);

    auto *back = button(content, "back", QStringLiteral("Odustani"), ":/RES/Back.png");
    back->hide();
    v->addWidget(back);
    // Cash the printer did not book comes first: below the figures and the tabs its
    // "Pošalji ponovo" was out of sight until the cashier scrolled.
    addResend(content, v);
    auto *grid = new QGridLayout();
    auto *idLabel = valueBox(content, grid, 0, 0, "groupBox_2", QStringLiteral("ID"), "id");
    auto *closure = valueBox(content, grid, 1, 0, "groupBox", QStringLiteral("Fiskalni broj"), "closure");
    auto *startedAt = valueBox(content, grid, 2, 0, "groupBox_3", QStringLiteral("Od"), "started_at");
    auto *closedAt = valueBox(content, grid, 2, 1, "groupBox_4", QStringLiteral("Do"), "closed_at");
    auto *deposit = valueBox(content, grid, 3, 0, "groupBox_7", QStringLiteral("Uplata"), "deposit");
    auto *withdrawal = valueBox(content, grid, 3, 1, "groupBox_8", QStringLiteral("Isplata"), "withdrawal");
    auto *residual = valueBox(content, grid, 4, 0, "gbWithdrawn", QStringLiteral("Prenos"), "residual");
    auto *total = valueBox(content, grid, 4, 1, "groupBox_6", QStringLiteral("Promet"), "total");
    v->addLayout(grid);

    auto *tabs = new QTabWidget(content);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    auto page = [&](const char *name, const QString &caption, const char *info, const char *edit, const char *btn,
                    const QString &text, const char *icon, QLabel **infoLabel, QLineEdit **line) {
        auto *tab = new QWidget(tabs);
        tab->setObjectName(QLatin1String(name));
        auto *tv = new QVBoxLayout(tab);
        *infoLabel = new QLabel(tab);
        (*infoLabel)->setObjectName(QLatin1String(info));
        tv->addWidget(*infoLabel);
        auto *row = new QHBoxLayout();
        *line = new NumpadLineEdit(tab);
        (*line)->setObjectName(QLatin1String(edit));
        row->addWidget(*line);
        row->addWidget(button(tab, btn, text, icon));
        tv->addLayout(row);
        tv->addStretch();
        tabs->addTab(tab, caption);
    };
    QLabel *depositInfo = nullptr;
    QLabel *withdrawInfo = nullptr;
    page("startTab", QStringLiteral("Uplata"), "depositInfo", "inDeposit", "start", QString::fromUtf8("Početak dana"),
         ":/RES/Add.png", &depositInfo, &m_inDeposit);
    page("stopTab", QStringLiteral("Isplata"), "withdrawInfo", "inWithdraw", "stop", QStringLiteral("Kraj dana"),
         ":/stop.png", &withdrawInfo, &m_inWithdraw);
    tabs->setCurrentIndex(0);
    v->addWidget(tabs);
    QMetaObject::connectSlotsByName(this);

    FiscalClosureModel *model = FiscalClosureModel::instance();
    FiscalClosure *period = model && model->rowCount() > 0 ? model->at(0) : nullptr;
    if (!period) {
        tabs->setTabEnabled(1, false);
        depositInfo->setText(QStringLiteral("Iznos depozita"));
        m_inDeposit->setText(QStringLiteral("0.00"));
        return;
    }
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    idLabel->setText(QString::number(period->id()));
    closure->setText(period->closure());
    startedAt->setText(period->startedAt().toString(format));
    closedAt->setText(period->closedAt().isValid() ? period->closedAt().toString(format) : QString());
    deposit->setText(QString::number(period->deposit(), 'f', 2));
    withdrawal->setText(QString::number(period->withdrawal(), 'f', 2));
    residual->setText(QString::number(period->residual(), 'f', 2));
    total->setText(QString::number(period->total(), 'f', 2));
    m_inDeposit->setText(deposit->text());
    m_inWithdraw->setText(QString::number(period->residual() + period->total() - period->withdrawal(), 'f', 2));
    if (period->closedAt().isValid()) {
        depositInfo->setText(QStringLiteral("Iznos depozita"));
        withdrawInfo->setText(QStringLiteral("Dodatan promet"));
        withdrawInfo->setStyleSheet(QLatin1String(kRed));
        tabs->setCurrentIndex(0);
    } else {
        depositInfo->setText(QStringLiteral("Ispravka depozita"));
        depositInfo->setStyleSheet(QLatin1String(kRed));
        withdrawInfo->setText(QStringLiteral("Ukupan promet"));
        tabs->setCurrentIndex(1);
    }
}

// Today's deposits and withdrawals the printer did not book, each to be sent again as it is.
void FiscalClosureForm::addResend(QWidget *content, QVBoxLayout *layout)
{
    PosCore *engine = PosCore::instance();
    const QList<int> ids = engine ? engine->unfiscalisedCashDocuments() : QList<int>();
    auto *group = new QGroupBox(QString::fromUtf8("Nije fiskalizovano"), content);
    group->setObjectName(QStringLiteral("failedCashBox"));
    auto *box = new QVBoxLayout(group);
    m_failedCash = new QListWidget(group);
    m_failedCash->setObjectName(QStringLiteral("failedCash"));
    for (const int id : ids) {
        Document document;
        document.dbSelect(id);
        const DocumentType *type = document.documentType();
        auto *entry = new QListWidgetItem(QStringLiteral("%1 %2: %3")
                                              .arg(type ? type->name() : QString(), QString::number(id),
                                                   QString::number(document.fiscal->amount(), 'f', 2)),
                                          m_failedCash);
        entry->setData(Qt::UserRole, id);
    }
    m_failedCash->setCurrentRow(0);
    // A few rows tall, not a list's default: the button below it stays in view.
    const int rowHeight = qMax(m_failedCash->sizeHintForRow(0), m_failedCash->fontMetrics().height() + 4);
    m_failedCash->setMaximumHeight(rowHeight * qBound(1, int(ids.size()), 3) + 2 * m_failedCash->frameWidth() + 4);
    box->addWidget(m_failedCash);
    m_resendInfo = new QLabel(group);
    m_resendInfo->setObjectName(QStringLiteral("resendInfo"));
    m_resendInfo->setWordWrap(true);
    box->addWidget(m_resendInfo);
    box->addWidget(button(group, "resend", QString::fromUtf8("Pošalji ponovo"), ":/RES/revert.png"));
    group->setVisible(!ids.isEmpty());
    layout->addWidget(group);
}

void FiscalClosureForm::on_resend_clicked()
{
    PosCore *engine = PosCore::instance();
    QListWidgetItem *entry = m_failedCash ? m_failedCash->currentItem() : nullptr;
    if (!engine || !entry)
        return;
    const int id = entry->data(Qt::UserRole).toInt();
    QString figures;
    PosCore::CashResend outcome = engine->resendCashDocument(id, false, &figures);
    if (outcome == PosCore::CashResend::Unreadable) {
        // Sent blind, a deposit the printer booked with its answer lost would be booked
        // twice: the cashier compares the printer's report first.
        if (!confirmBlindResend(id)) {
            showResendInfo(QString::fromUtf8("Dokument %1 nije poslat: prvo odštampajte izvještaj štampača").arg(id),
                           false);
            return;
        }
        outcome = engine->resendCashDocument(id, true, &figures);
    }
    switch (outcome) {
    case PosCore::CashResend::Sent:
        showResendInfo(QString::fromUtf8("Dokument %1 je fiskalizovan").arg(id), true);
        break;
    case PosCore::CashResend::AlreadyBooked:
        showResendInfo(QString::fromUtf8("Dokument %1 je štampač već proknjižio, nije poslat ponovo").arg(id), true);
        break;
    case PosCore::CashResend::Mismatch:
        showResendInfo(QString::fromUtf8("Dokument %1 nije poslat: stanje gotovine štampača se ne slaže").arg(id),
                       false);
        tellMismatch(id, figures);
        return;
    default: {
        const Fiscalizer *fiscalizer = Fiscalizer::instance();
        showResendInfo(QString::fromUtf8("Dokument %1 nije fiskalizovan: %2")
                           .arg(QString::number(id), fiscalizer ? fiscalizer->lastError() : QString()),
                       false);
        return;
    }
    }
    delete entry;
    m_failedCash->setCurrentRow(0);
}

void FiscalClosureForm::showResendInfo(const QString &text, bool done)
{
    m_resendInfo->setStyleSheet(done ? QString() : QLatin1String(kRed));
    m_resendInfo->setText(text);
}

bool FiscalClosureForm::confirmBlindResend(int id)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8("Pošalji ponovo"),
                    QString::fromUtf8("Štampač ne javlja uplate i isplate od zadnjeg Z izvještaja: ne zna se da li "
                                      "je dokument %1 već proknjižio.")
                        .arg(id),
                    QMessageBox::Yes | QMessageBox::Cancel);
    box.setInformativeText(QString::fromUtf8("Prvo odštampajte izvještaj štampača (X izvještaj) i na njemu provjerite "
                                             "uplate i isplate. Pošaljite dokument samo ako ga izvještaj nema."));
    box.button(QMessageBox::Yes)->setText(QString::fromUtf8("Pošalji"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Odustani"));
    box.setDefaultButton(QMessageBox::Cancel);
    return ModalDialog::exec(&box, this) == QMessageBox::Yes;
}

void FiscalClosureForm::tellMismatch(int id, const QString &figures)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8("Pošalji ponovo"),
                    QString::fromUtf8("Stanje gotovine štampača se ne slaže sa uplatama i isplatama programa: "
                                      "dokument %1 nije poslat.")
                        .arg(id),
                    QMessageBox::Ok);
    box.setInformativeText(figures
                           + QString::fromUtf8(".\nOdštampajte izvještaj štampača i provjerite uplate i "
                                               "isplate."));
    ModalDialog::exec(&box, this);
}

void FiscalClosureForm::setAmount(double amount)
{
    const bool bothZero = qAbs(amount) <= 1e-12 && qAbs(m_amount) <= 1e-12;
    if (bothZero || qFuzzyCompare(amount, m_amount))
        return;
    m_amount = amount;
    emit amountChanged(amount);
}

void FiscalClosureForm::setDirection(int direction)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    emit directionChanged(direction);
}

void FiscalClosureForm::on_start_clicked()
{
    setDirection(1);
    setAmount(m_inDeposit->text().toDouble());
    accept();
}

void FiscalClosureForm::on_stop_clicked()
{
    setAmount(m_inWithdraw->text().toDouble());
    setDirection(-1);
    accept();
}

bool FiscalClosureForm::applyToEngine()
{
    PosCore *engine = PosCore::instance();
    if (!engine) {
        qCritical() << objectName() << "Nema POS modula, uplata/isplata nije proknjizena";
        return false;
    }
    // "inf", "nan" or a figure too large for a double: nothing is booked or fiscalised.
    if (!qIsFinite(m_amount)) {
        qCritical() << objectName() << "Iznos nije ispravan, uplata/isplata nije proknjizena" << m_amount;
        return false;
    }
    if (m_direction == 1)
        engine->startFiscalPeriod(m_amount);
    else if (m_direction == -1)
        engine->stopFiscalPeriod(m_amount);
    else
        return false;
    return true;
}
