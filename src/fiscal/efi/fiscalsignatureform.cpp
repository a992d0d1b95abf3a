#include "fiscalsignatureform.h"

#include "core/object.h"
#include "core/systemclock.h"
#include "db/fiscal.h"
#include "fiscal/efi/corvalenfiscalizer.h"
#include "trade/users/user.h"

#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

FiscalSignatureForm::FiscalSignatureForm(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Digitalni potpis"));
    resize(422, 618);
    auto *layout = new QVBoxLayout(this);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    auto *fields = new QWidget;
    fields->setObjectName(QStringLiteral("tab"));
    auto *form = new QFormLayout(fields);
    m_company = addField(form, QStringLiteral("PIB"), "company");
    m_issueDate = addField(form, QStringLiteral("Datum/Vrijeme"), "issue_date");
    m_number = addField(form, QStringLiteral("Redni broj računa"), "number");
    m_store = addField(form, QStringLiteral("Fiskalni kod poslovnog  prostora"), "store");
    m_device = addField(form, QStringLiteral("Fiskalni  kod naplatnog uređaja (ENU)"), "device");
    m_software = addField(form, QStringLiteral("Fiskalni kod softvera"), "software");
    m_amount = addField(form, QStringLiteral("Iznos"), "amount");
    m_tabs->addTab(fields, QStringLiteral("Potpisivanje "));
    auto *free = new QWidget;
    free->setObjectName(QStringLiteral("tab_2"));
    auto *freeLayout = new QVBoxLayout(free);
    m_text = new QPlainTextEdit(free);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setPlainText(
        QStringLiteral("12345678|2019-06-12T17:05:43+02:00|9952|bb123bb123|cc123cc123|ss123ss123|99.01"));
    freeLayout->addWidget(m_text);
    m_tabs->addTab(free, QStringLiteral("Potpisivanje "));
    m_tabs->setCurrentIndex(0);
    layout->addWidget(m_tabs);

    auto *buttons = new QHBoxLayout;
    auto *exit = new QToolButton(this);
    exit->setObjectName(QStringLiteral("exit"));
    exit->setIcon(QIcon(QStringLiteral(":/RES/Back.png")));
    exit->setIconSize(QSize(48, 48));
    exit->setText(QStringLiteral("..."));
    m_calculate = new QToolButton(this);
    m_calculate->setObjectName(QStringLiteral("calculate"));
    m_calculate->setIcon(QIcon(QStringLiteral(":/RES/Edit.png")));
    m_calculate->setIconSize(QSize(48, 48));
    m_calculate->setText(QStringLiteral("Izračunaj potpis"));
    buttons->addWidget(exit);
    buttons->addWidget(m_calculate);
    layout->addLayout(buttons);
    auto *resultLabel = new QLabel(QStringLiteral("Potpis (IKOF)"), this);
    resultLabel->setObjectName(QStringLiteral("label_2"));
    layout->addWidget(resultLabel);
    m_signature = new QLineEdit(this);
    m_signature->setObjectName(QStringLiteral("signature"));
    layout->addWidget(m_signature);

    connect(m_calculate, &QToolButton::clicked, this, &FiscalSignatureForm::on_calculate_clicked);
    connect(exit, &QToolButton::clicked, this, &QDialog::reject);
    m_calculate->setEnabled(false); // nothing to sign with until a fiscaliser is bound
    setFiscalizer(nullptr);
    setWindowFlags(Qt::WindowStaysOnTopHint);
}

QLineEdit *FiscalSignatureForm::addField(QFormLayout *form, const QString &label, const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    form->addRow(label, edit);
    return edit;
}

void FiscalSignatureForm::setFiscalizer(CorvalenFiscalizer *)
{
    const QList<QObject *> found = Object::findClass(QStringLiteral("CorvalenFiscalizer"));
    if (found.size() != 1)
        return;
    auto *fiscalizer = qobject_cast<CorvalenFiscalizer *>(found.first());
    if (!fiscalizer)
        return;
    m_fiscalizer = fiscalizer;
    m_company->setText(fiscalizer->company());
    m_store->setText(fiscalizer->store());
    m_device->setText(fiscalizer->device());
    m_software->setText(fiscalizer->software());
    m_amount->setText(QStringLiteral("0.00"));
    m_number->setText(QStringLiteral("0"));
    m_issueDate->setText(fiscalizer->dtString(SystemClock::now()));
    m_text->setPlainText(fieldsToLine());
    m_calculate->setEnabled(true);
}

QString FiscalSignatureForm::fieldsToLine()
{
    if (!m_fiscalizer)
        return QString();
    Fiscal record;
    record.setCompany(m_company->text());
    record.setStore(m_store->text());
    record.setDevice(m_device->text());
    record.setSoftware(m_software->text());
    record.setNumber(m_number->text());
    record.setIssueDate(QDateTime::fromString(m_issueDate->text(), Qt::ISODate));
    bool ok = false;
    const double amount = m_amount->text().toDouble(&ok);
    record.setAmount(ok ? amount : 0.0);
    return m_fiscalizer->signatureLine(&record);
}

void FiscalSignatureForm::on_calculate_clicked()
{
    if (!m_fiscalizer)
        return;
    const QString line = m_tabs->currentIndex() == 0 ? fieldsToLine() : m_text->toPlainText();
    const QString user = User::one ? User::one->username() : QString();
    qInfo() << m_fiscalizer->objectName() << "Racunanje IKOF, korisnik" << user << "linija" << line;
    // The issuer code of the fiscaliser itself, also for the SOAP client, whose own
    // operation of that name gives the raw signature.
    const QByteArray code = m_fiscalizer->CorvalenFiscalizer::signMessage(line.toUtf8());
    const int nul = code.indexOf('\0');
    m_signature->setText(QString::fromLatin1(nul < 0 ? code : code.left(nul)));
}
