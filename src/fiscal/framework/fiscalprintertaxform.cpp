#include "fiscalprintertaxform.h"

#include "db/baza.h"
#include "fiscal/framework/fiscalprinter.h"
#include "fiscal/framework/fiscaltaxmodel.h"
#include "gui/cashieractions.h"
#include "trade/catalogue/taxmodel.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton *wideButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return b;
}
} // namespace

FiscalPrinterTaxForm::FiscalPrinterTaxForm(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Form"));
    auto *v = new QVBoxLayout(this);
    auto *label2 = new QLabel(QString::fromUtf8("Poreske stope u fiskalnom uređaju"), this);
    label2->setObjectName(QStringLiteral("label_2"));
    v->addWidget(label2);
    auto *buttons = new QHBoxLayout();
    buttons->addWidget(wideButton(this, "getTaxRates", QString::fromUtf8("Učitaj\nporeze")));
    buttons->addWidget(wideButton(this, "setTaxRate", QString::fromUtf8("Pošalji\nporeze")));
    v->addLayout(buttons);

    m_fpTax = new QTableView(this);
    m_fpTax->setObjectName(QStringLiteral("fpTax"));
    m_fpTax->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fpTax->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fpTax->horizontalHeader()->hide();
    m_fpTax->verticalHeader()->hide();
    m_fpTax->horizontalHeader()->setDefaultSectionSize(57);
    m_fpTax->horizontalHeader()->setStretchLastSection(true);
    m_fpTax->setModel(FiscalTaxModel::instance());
    v->addWidget(m_fpTax);

    auto *label = new QLabel(QStringLiteral("Poreske stope u aplikaciji"), this);
    label->setObjectName(QStringLiteral("label"));
    v->addWidget(label);
    m_dbTax = new QTableView(this);
    m_dbTax->setObjectName(QStringLiteral("dbTax"));
    m_dbTax->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dbTax->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dbTax->setModel(TaxModel::instance());
    m_dbTax->hideColumn(4);
    m_dbTax->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_dbTax->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    v->addWidget(m_dbTax);

    auto *groupRow = new QHBoxLayout();
    m_group = new QLineEdit(this);
    m_group->setObjectName(QStringLiteral("dbTaxGroup"));
    auto *save = wideButton(this, "dbTaxSave", QStringLiteral("Mapiraj\nPorez"));
    groupRow->addWidget(m_group);
    groupRow->addWidget(save);
    v->addLayout(groupRow);

    connect(m_dbTax->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &FiscalPrinterTaxForm::dbTaxSelected);
    connect(save, &QToolButton::clicked, this, &FiscalPrinterTaxForm::dbTaxSave);
    QMetaObject::connectSlotsByName(this);
}

void FiscalPrinterTaxForm::connectPrinter(FiscalPrinter *printer)
{
    if (!printer || printer == m_fp)
        return;
    if (m_fp)
        disconnect(this, nullptr, m_fp, nullptr);
    m_fp = printer;
    // The printer's own table: only some drivers fill the process-wide one.
    m_fpTax->setModel(&printer->taxModel);
    connect(this, &FiscalPrinterTaxForm::getTaxRates, printer, &FiscalPrinter::getTaxRates);
    connect(this, &FiscalPrinterTaxForm::setTaxRates, printer, &FiscalPrinter::setTaxRates);
}

void FiscalPrinterTaxForm::dbTaxSelected(const QModelIndex &index)
{
    if (!index.isValid()) {
        m_group->clear();
        return;
    }
    qDebug() << objectName() << "Odabran porez " << index.row();
    Tax *tax = TaxModel::instance()->at(index.row());
    if (tax)
        m_group->setText(QChar(65 + tax->fiscalId()));
}

void FiscalPrinterTaxForm::dbTaxSave()
{
    const QString text = m_group->text().toUpper();
    if (text.size() != 1 || text.at(0) < QLatin1Char('A') || text.at(0) > QLatin1Char('H')) {
        qWarning() << objectName() << "Unesite poresku grupu A-H";
        return;
    }
    const QModelIndexList selected = m_dbTax->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        qWarning() << objectName() << "Odaberite poresku stopu iz liste za bazu podataka";
        return;
    }
    TaxModel *model = TaxModel::instance();
    Tax *tax = model->at(selected.constFirst().row());
    if (!tax)
        return;
    // The form is open to whoever reads the printer's status; changing what the printer is
    // told about a tax is the administrator's.
    if (!CashierActions::admit(CashierActions::entry("FiscalPrinterTaxForm", "dbTaxSave"))) {
        qWarning() << objectName() << "Mapiranje poreza odbijeno: potrebna je prijava administratora";
        return;
    }
    tax->insert(QStringLiteral("tax_group"), text.at(0).unicode() - 65);
    tax->dbSave();
    model->replace(tax->id(), tax);
}

void FiscalPrinterTaxForm::on_getTaxRates_clicked()
{
    emit getTaxRates();
}

void FiscalPrinterTaxForm::on_setTaxRate_clicked()
{
    TaxModel *model = TaxModel::instance();
    // An empty map would set every group's rate to zero, and rates in fiscal memory can be
    // changed only a few times and never undone.
    if (!model->generateFiscalMap() || model->fiscalMap.isEmpty()) {
        qWarning() << objectName() << "Fiskalne stope nisu ispravno mapirane";
        return;
    }
    QStringList pairs;
    for (auto it = model->fiscalMap.cbegin(); it != model->fiscalMap.cend(); ++it)
        pairs << QStringLiteral("%1 %2").arg(FiscalTaxModel::letter(it.key())).arg(it.value(), 0, 'f', 2);
    qDebug() << objectName() << pairs;
    if (!CashierActions::admit(CashierActions::entry("FiscalPrinterTaxForm", "setTaxRate"))) {
        qWarning() << objectName() << "Slanje poreza odbijeno: potrebna je prijava administratora";
        return;
    }

    QMessageBox box;
    box.setWindowTitle(QString::fromUtf8("Pošalji poreze"));
    box.setText(QString::fromUtf8("Poreske stope u fiskalnom uređaju se mogu promijeniti ograničen broj puta.\n"
                                  "Pošalji stope?\n")
                + pairs.join(QLatin1Char('\n')));
    box.addButton(QStringLiteral("Odustani"), QMessageBox::RejectRole);
    QPushButton *send = box.addButton(QString::fromUtf8("Pošalji"), QMessageBox::AcceptRole);
    Baza::runDialog(&box);
    if (box.clickedButton() == send)
        emit setTaxRates();
}
