#include "fiscalprinterform.h"

#include "core/object.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "fiscal/framework/fiscalprinter.h"
#include "fiscal/framework/fiscalprinterklenform.h"
#include "fiscal/framework/fiscalprinterstatemodel.h"
#include "fiscal/framework/fiscalprintertaxform.h"
#include "gui/widgets.h"
#include "trade/payments/paymentsmodel.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDebug>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedPointer>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The printer window's buttons; those of the general page are as high as its amount field.
constexpr Widgets::ButtonLook kPrinterButton(Qt::ToolButtonTextBesideIcon, QSize(32, 32));
constexpr Widgets::ButtonLook kTallPrinterButton = kPrinterButton.withMinimumHeight(40);

QFrame *line(QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

QDateTimeEdit *dateTimeEdit(QWidget *parent, const char *name, const QDate &date, const QTime &time)
{
    auto *e = new QDateTimeEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    e->setAlignment(Qt::AlignCenter);
    e->setCalendarPopup(true);
    e->setDateTime(QDateTime(date, time));
    return e;
}
} // namespace

FiscalPrinterForm::FiscalPrinterForm(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QString::fromUtf8("Fiskalni štampač - status"));
    setWindowIcon(QIcon(QStringLiteral(":/RES/kiosk_printer.png")));
    auto *outer = new QHBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(splitter);

    auto *statusi = new QGroupBox(QStringLiteral("Status"), splitter);
    statusi->setObjectName(QStringLiteral("statusi"));
    auto *left = new QVBoxLayout(statusi);
    m_lastError = new QLabel(statusi);
    m_lastError->setObjectName(QStringLiteral("lastError"));
    m_lastError->setWordWrap(true);
    m_lastError->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    left->addWidget(m_lastError);
    m_state = new QTableView(statusi);
    m_state->setObjectName(QStringLiteral("state"));
    m_state->horizontalHeader()->setStretchLastSection(true);
    left->addWidget(m_state);
    splitter->addWidget(statusi);

    m_tabs = new QTabWidget(splitter);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    splitter->addWidget(m_tabs);

    auto *general = new QWidget(m_tabs);
    general->setObjectName(QStringLiteral("general"));
    buildGeneralPage(general);
    m_tabs->addTab(general, QString::fromUtf8("Opšte"));

    auto *tax = new QWidget(m_tabs);
    tax->setObjectName(QStringLiteral("tax"));
    taxForm = new FiscalPrinterTaxForm(tax);
    taxForm->setObjectName(QStringLiteral("taxForm"));
    (new QVBoxLayout(tax))->addWidget(taxForm);
    m_tabs->addTab(tax, QStringLiteral("Porezi"));

    auto *payment = new QWidget(m_tabs);
    payment->setObjectName(QStringLiteral("payment"));
    m_tabs->addTab(payment, QString::fromUtf8("Plaćanja"));

    auto *print = new QWidget(m_tabs);
    print->setObjectName(QStringLiteral("print"));
    buildPrintPage(print);
    m_tabs->addTab(print, QString::fromUtf8("Štampa"));

    auto *journal = new QWidget(m_tabs);
    journal->setObjectName(QStringLiteral("journal"));
    klenForm = new FiscalPrinterKlenForm(journal);
    klenForm->setObjectName(QStringLiteral("klenForm"));
    (new QVBoxLayout(journal))->addWidget(klenForm);
    m_tabs->addTab(journal, QString::fromUtf8("Žurnal"));

    m_tabs->setCurrentIndex(1);
    QMetaObject::connectSlotsByName(this);
}

void FiscalPrinterForm::buildGeneralPage(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    auto *grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    struct Cell { int row, column; const char *name; const char *text; const char *icon; };
    static const Cell cells[] = {
        { 0, 0, "test", "Test", ":/RES/Touch.png" },
        { 0, 1, "setDateTime", "Podesi\nsat", ":/RES/Time.png" },
        { 0, 2, "drawer", "Otvori\nfioku", ":/RES/drawer.png" },
        { 0, 3, "cancelReceipt", "Poništi\nračun", ":/RES/broom.png" },
        { 1, 0, "deleteAllItems", "Obriši\nartikle", ":/RES/Erase.png" },
        { 1, 1, "verifyAllItems", "Programiraj\nartikle", ":/RES/Product.png" },
        { 1, 2, "duplicate", "Duplikat\nračuna", ":/RES/Copy.png" },
        { 1, 3, "completePayment", "Plati\nostatak", ":/RES/Wallet.png" },
        { 2, 0, "xReport", "Presjek\nstanja (X)", ":/RES/x_green.png" },
        { 2, 1, "zReport", "Dnevni\nizvještaj (Z)", ":/RES/z_gold.png" },
        { 2, 2, "Otkazi", "Prekini\nštampu", ":/RES/Cancel.png" },
        { 2, 3, "closeReceipt", "Zatvori\nračun", ":/RES/Apply.png" },
    };
    for (const Cell &c : cells)
        grid->addWidget(Widgets::toolButton(QLatin1String(c.name), QLatin1String(c.icon), QString::fromUtf8(c.text),
                                            page, kTallPrinterButton),
                        c.row, c.column);
    grid->addWidget(line(page), 3, 0, 1, 4);
    grid->addWidget(line(page), 4, 0, 1, 4);
    m_depozit = new QDoubleSpinBox(page);
    m_depozit->setObjectName(QStringLiteral("depozit"));
    m_depozit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_depozit->setDecimals(2);
    m_depozit->setRange(-1000.0, 1000.0);
    m_depozit->setValue(0.0);
    m_depozit->setMinimumHeight(40);
    grid->addWidget(m_depozit, 5, 2);
    grid->addWidget(Widgets::toolButton(QStringLiteral("Depozit"), QStringLiteral(":/RES/Money.png"),
                                        QStringLiteral("Depozit"), page, kTallPrinterButton),
                    5, 3);
    v->addLayout(grid);
    v->addWidget(line(page));

    const QDate today = SystemClock::now().date();
    auto *columns = new QHBoxLayout();
    auto *leftColumn = new QGridLayout();
    m_period = new QRadioButton(QStringLiteral("za period"), page);
    m_period->setObjectName(QStringLiteral("period"));
    m_period->setChecked(true);
    leftColumn->addWidget(m_period, 0, 0, 1, 2);
    m_datumOd = dateTimeEdit(page, "datumOd", QDate(today.year(), today.month(), 1), QTime(0, 0, 0));
    m_datumDo = dateTimeEdit(page, "datumDo", today, QTime(23, 59, 59));
    leftColumn->addWidget(new QLabel(QStringLiteral("od"), page), 1, 0);
    leftColumn->addWidget(m_datumOd, 1, 1);
    leftColumn->addWidget(new QLabel(QStringLiteral("do"), page), 2, 0);
    leftColumn->addWidget(m_datumDo, 2, 1);
    columns->addLayout(leftColumn);

    auto *rightColumn = new QVBoxLayout();
    m_closure = new QRadioButton(QStringLiteral("zakljucenja"), page);
    m_closure->setObjectName(QStringLiteral("closure"));
    rightColumn->addWidget(m_closure);
    for (QSpinBox **box : { &m_danOd, &m_danDo }) {
        *box = new QSpinBox(page);
        (*box)->setRange(0, 10000);
        (*box)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*box)->setEnabled(false);
        connect(m_closure, &QRadioButton::toggled, *box, &QWidget::setEnabled);
        rightColumn->addWidget(*box);
    }
    m_danOd->setObjectName(QStringLiteral("danOd"));
    m_danDo->setObjectName(QStringLiteral("danDo"));
    columns->addLayout(rightColumn);
    v->addLayout(columns);

    auto *reports = new QHBoxLayout();
    reports->addWidget(Widgets::toolButton(QStringLiteral("sumReport"), QStringLiteral(":/RES/Sum.png"),
                                           QStringLiteral("Sumarno"), page, kTallPrinterButton));
    reports->addWidget(Widgets::toolButton(QStringLiteral("detailReport"), QStringLiteral(":/RES/Details.png"),
                                           QStringLiteral("Detaljno"), page, kTallPrinterButton));
    v->addLayout(reports);
    v->addWidget(line(page));
    v->addStretch();
}

void FiscalPrinterForm::buildPrintPage(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    auto *logo = new QHBoxLayout();
    logo->addWidget(new QLabel(QStringLiteral("Logo"), page));
    auto *image = new QLabel(page);
    image->setObjectName(QStringLiteral("image"));
    logo->addWidget(image, 1);
    logo->addWidget(Widgets::toolButton(QStringLiteral("selectImage"), QStringLiteral(":/RES/image.png"),
                                        QStringLiteral("Odaberi"), page, kPrinterButton));
    v->addLayout(logo);

    auto textBlock = [&](const QString &caption, const char *read, const char *write, const char *edit) {
        auto *row = new QHBoxLayout();
        row->addWidget(new QLabel(caption, page), 1);
        row->addWidget(Widgets::toolButton(QLatin1String(read), QStringLiteral(":/RES/Go down.png"),
                                           QString::fromUtf8("Učitaj"), page, kPrinterButton));
        row->addWidget(Widgets::toolButton(QLatin1String(write), QStringLiteral(":/RES/Save.png"),
                                           QString::fromUtf8("Sačuvaj"), page, kPrinterButton));
        v->addLayout(row);
        auto *text = new QPlainTextEdit(page);
        text->setObjectName(QLatin1String(edit));
        v->addWidget(text);
        return text;
    };
    m_header = textBlock(QStringLiteral("Header"), "readHeader", "writeHeader", "header");
    m_footer = textBlock(QStringLiteral("Footer"), "readFooter", "writeFooter", "footer");
}

void FiscalPrinterForm::setPrinter(QString printer)
{
    if (printer == m_printer)
        return;
    auto *fp = qobject_cast<FiscalPrinter *>(Object::findObject(printer));
    if (!fp) {
        qCritical() << objectName() << "nije pronadjen fiskalni printer " << printer;
        return;
    }
    m_printer = printer;
    connectPrinter(fp);
    emit printerChanged(printer);
}

void FiscalPrinterForm::connectPrinter(FiscalPrinter *printer)
{
    if (!printer || printer == m_fp)
        return;
    // Each button must reach one printer only.
    if (m_fp) {
        disconnect(m_fp, nullptr, this, nullptr);
        disconnect(m_fp, nullptr, m_lastError, nullptr);
        disconnect(m_fp, nullptr, m_header, nullptr);
        disconnect(m_fp, nullptr, m_footer, nullptr);
        disconnect(this, nullptr, m_fp, nullptr);
    }
    m_fp = printer;
    connect(printer, &Object::lastErrorChanged, m_lastError, &QLabel::setText);
    QAbstractItemModel *old = m_state->model();
    m_state->setModel(new FiscalPrinterStateModel(printer));
    delete old;
    klenForm->connectPrinter(printer);
    taxForm->connectPrinter(printer);
    m_lastError->setText(printer->lastError());
    connect(printer, &FiscalPrinter::headerChanged, m_header, &QPlainTextEdit::setPlainText);
    m_header->setPlainText(printer->header());
    connect(printer, &FiscalPrinter::footerChanged, m_footer, &QPlainTextEdit::setPlainText);
    m_footer->setPlainText(printer->footer());

    connect(this, &FiscalPrinterForm::test, printer, &FiscalPrinter::test);
    connect(this, &FiscalPrinterForm::deposit, printer, &FiscalPrinter::deposit);
    // A receipt being printed is cancelled on the printer, not only dropped here: the printer
    // may be holding it open, or have printed it.
    connect(this, &FiscalPrinterForm::cancelAll, printer, &FiscalPrinter::cancelPrinting);
    connect(this, &FiscalPrinterForm::detailReportByDate, printer, &FiscalPrinter::detailReportByDate);
    connect(this, &FiscalPrinterForm::detailReportByNumber, printer, &FiscalPrinter::detailReportByNumber);
    connect(this, &FiscalPrinterForm::sumReportByDate, printer, &FiscalPrinter::sumReportByDate);
    connect(this, &FiscalPrinterForm::sumReportByNumber, printer, &FiscalPrinter::sumReportByNumber);
    connect(this, &FiscalPrinterForm::openDrawer, printer, &FiscalPrinter::openDrawer);
    connect(this, &FiscalPrinterForm::lastReceiptCopy, printer, &FiscalPrinter::lastReceiptCopy);
    connect(this, &FiscalPrinterForm::deleteAllItems, printer, &FiscalPrinter::deleteAllItems);
    connect(this, &FiscalPrinterForm::setDateTime, printer, &FiscalPrinter::setDateTime);
    connect(this, &FiscalPrinterForm::verifyAllItems, printer, &FiscalPrinter::verifyAllItems);
    connect(this, &FiscalPrinterForm::setLogo, printer, &FiscalPrinter::setLogo);
    connect(this, &FiscalPrinterForm::closeReceipt, printer, &FiscalPrinter::closeReceipt);
    connect(this, &FiscalPrinterForm::cancelReceipt, printer, &FiscalPrinter::cancelReceipt);
    connect(this, &FiscalPrinterForm::registerPayment, printer, &FiscalPrinter::registerPayment);
    connect(this, &FiscalPrinterForm::setHeader, printer, &FiscalPrinter::setHeader);
    connect(this, &FiscalPrinterForm::getHeader, printer, &FiscalPrinter::getHeader);
    connect(this, &FiscalPrinterForm::setFooter, printer, &FiscalPrinter::setFooter);
    connect(this, &FiscalPrinterForm::getFooter, printer, &FiscalPrinter::getFooter);
}

void FiscalPrinterForm::on_test_clicked() { emit test(); }
void FiscalPrinterForm::on_Depozit_clicked() { emit deposit(m_depozit->value()); }
void FiscalPrinterForm::on_Otkazi_clicked() { emit cancelAll(); }
void FiscalPrinterForm::on_drawer_clicked() { emit openDrawer(); }
void FiscalPrinterForm::on_duplicate_clicked() { emit lastReceiptCopy(); }
void FiscalPrinterForm::on_setDateTime_clicked() { emit setDateTime(); }
void FiscalPrinterForm::on_verifyAllItems_clicked() { emit verifyAllItems(); }
void FiscalPrinterForm::on_selectImage_clicked() { emit setLogo(); }
void FiscalPrinterForm::on_writeHeader_clicked() { emit setHeader(m_header->toPlainText()); }
void FiscalPrinterForm::on_readHeader_clicked() { emit getHeader(); }
void FiscalPrinterForm::on_writeFooter_clicked() { emit setFooter(m_footer->toPlainText()); }
void FiscalPrinterForm::on_readFooter_clicked() { emit getFooter(); }
void FiscalPrinterForm::on_closeReceipt_clicked() { emit closeReceipt(); }
void FiscalPrinterForm::on_cancelReceipt_clicked() { emit cancelReceipt(); }

void FiscalPrinterForm::on_detailReport_clicked()
{
    if (m_period->isChecked())
        emit detailReportByDate(m_datumOd->dateTime(), m_datumDo->dateTime());
    else
        emit detailReportByNumber(uint(m_danOd->value()), uint(m_danDo->value()));
}

void FiscalPrinterForm::on_sumReport_clicked()
{
    if (m_period->isChecked())
        emit sumReportByDate(m_datumOd->dateTime(), m_datumDo->dateTime());
    else
        emit sumReportByNumber(uint(m_danOd->value()), uint(m_danDo->value()));
}

// The report questions are message boxes: they are asked here in the GUI thread, and only
// the report the operator chose is handed to the printer.
void FiscalPrinterForm::on_xReport_clicked()
{
    if (m_fp)
        m_fp->xReportUser();
}

void FiscalPrinterForm::on_zReport_clicked()
{
    if (m_fp)
        m_fp->zReportUser();
}

void FiscalPrinterForm::on_deleteAllItems_clicked()
{
    QMessageBox box;
    box.setText(QString::fromUtf8("Da li zelite da želite da obrišete sve artikle?\n"
                                  "(Komanda se može izvršiti samo nakon Dnevnog Izvještaja (Z)"));
    box.setWindowTitle(m_fp ? m_fp->objectName() : QString());
    box.addButton(QStringLiteral("Odustani"), QMessageBox::RejectRole);
    QPushButton *erase = box.addButton(QString::fromUtf8("Obriši sve artikle"), QMessageBox::AcceptRole);
    Baza::runDialog(&box);
    if (box.clickedButton() == erase)
        emit deleteAllItems();
}

void FiscalPrinterForm::on_completePayment_clicked()
{
    QScopedPointer<QDialog> dialog(new QDialog());
    auto *v = new QVBoxLayout(dialog.data());
    v->addWidget(new QLabel(QStringLiteral("Unesite iznos"), dialog.data()));
    auto *amount = new QLineEdit(QStringLiteral("0.0"), dialog.data());
    amount->setObjectName(QStringLiteral("amount"));
    v->addWidget(amount);
    auto *kind = new QComboBox(dialog.data());
    kind->setObjectName(QStringLiteral("kind"));
    kind->setModel(PaymentsModel::instance());
    kind->setCurrentIndex(0);
    v->addWidget(kind);
    auto *ok = new QPushButton(QStringLiteral("Potvrdi"), dialog.data());
    v->addWidget(ok);
    connect(ok, &QPushButton::clicked, dialog.data(), &QDialog::accept);
    amount->setFocus();
    if (Baza::runDialog(dialog.data()) != QDialog::Accepted)
        return;
    qDebug() << objectName() << "Rucno placanje " << amount->text() << kind->currentText() << kind->currentIndex();
    // "." is the decimal point whatever the locale; anything else reads as 0 (the rest of the bill).
    const double received = amount->text().toDouble();
    emit registerPayment(received, kind->currentIndex());
}
