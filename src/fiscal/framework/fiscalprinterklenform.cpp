#include "fiscalprinterklenform.h"

#include "core/object.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "fiscal/framework/fiscalprinter.h"
#include "gui/widgets.h"

#include <QDateTimeEdit>
#include <QDebug>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QDateTimeEdit *dateTimeEdit(QWidget *parent, const char *name, const QDate &date)
{
    auto *e = new QDateTimeEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    e->setCalendarPopup(true);
    e->setDateTime(QDateTime(date, QTime(0, 0, 0)));
    return e;
}
} // namespace

FiscalPrinterKlenForm::FiscalPrinterKlenForm(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QString::fromUtf8("Elektronski žurnal"));
    auto *v = new QVBoxLayout(this);
    constexpr Widgets::ButtonLook underIcon(Qt::ToolButtonTextUnderIcon);
    constexpr Widgets::ButtonLook besideIcon(Qt::ToolButtonTextBesideIcon);

    auto *commandRow = new QHBoxLayout();
    auto *label4 = new QLabel(QStringLiteral("Komanda "), this);
    label4->setObjectName(QStringLiteral("label_4"));
    QFont bold = label4->font();
    bold.setBold(true);
    label4->setFont(bold);
    m_command = new QLineEdit(this);
    m_command->setObjectName(QStringLiteral("lineEdit"));
    auto *write = Widgets::toolButton(QStringLiteral("writeKlenCommand"), QStringLiteral(":/RES/Forward.png"),
                                      QString::fromUtf8("Pošalji komandu"), this, underIcon);
    commandRow->addWidget(label4);
    commandRow->addWidget(m_command);
    commandRow->addWidget(write);
    v->addLayout(commandRow);

    auto *label3 = new QLabel(QString::fromUtf8("\nelektronski žurnal za period"), this);
    label3->setObjectName(QStringLiteral("label_3"));
    v->addWidget(label3);

    auto *periodRow = new QHBoxLayout();
    auto *grid = new QGridLayout();
    const QDate today = SystemClock::now().date();
    m_start = dateTimeEdit(this, "dtStart", today);
    m_end = dateTimeEdit(this, "deEnd", today.addDays(1));
    auto *from = new QLabel(QStringLiteral("od"), this);
    from->setObjectName(QStringLiteral("label"));
    auto *to = new QLabel(QStringLiteral("do"), this);
    to->setObjectName(QStringLiteral("label_2"));
    grid->addWidget(from, 0, 0);
    grid->addWidget(m_start, 0, 1);
    grid->addWidget(to, 1, 0);
    grid->addWidget(m_end, 1, 1);
    periodRow->addLayout(grid);
    auto *print = Widgets::toolButton(QStringLiteral("printKlen"), QStringLiteral(":/RES/kiosk_printer.png"),
                                      QString::fromUtf8("Štampaj"), this, underIcon);
    auto *read = Widgets::toolButton(QStringLiteral("readKlen"), QStringLiteral(":/RES/Details.png"),
                                     QString::fromUtf8("Pročitaj"), this, underIcon);
    periodRow->addWidget(print);
    periodRow->addWidget(read);
    v->addLayout(periodRow);

    m_klen = new QTextEdit(this);
    m_klen->setObjectName(QStringLiteral("klen"));
    QFont mono(QStringLiteral("Courier New"), 10);
    mono.setKerning(true);
    m_klen->setFont(mono);
    v->addWidget(m_klen);

    auto *bottom = new QHBoxLayout();
    auto *clear = Widgets::toolButton(QStringLiteral("clearKlen"), QStringLiteral(":/RES/Erase.png"),
                                      QString::fromUtf8("Obriši tekst"), this, besideIcon);
    auto *save = Widgets::toolButton(QStringLiteral("saveKlen"), QStringLiteral(":/RES/Save.png"),
                                     QString::fromUtf8("Sačuvaj"), this, besideIcon);
    bottom->addWidget(clear);
    bottom->addWidget(save);
    v->addLayout(bottom);

    setTabOrder(m_command, write);
    setTabOrder(write, m_start);
    setTabOrder(m_start, m_end);
    setTabOrder(m_end, print);
    setTabOrder(print, read);
    setTabOrder(read, clear);
    setTabOrder(clear, m_klen);
    QMetaObject::connectSlotsByName(this);
}

void FiscalPrinterKlenForm::setPrinter(QString printer)
{
    if (printer == m_printer)
        return;
    auto *fp = qobject_cast<FiscalPrinter *>(Object::findObject(printer));
    if (!fp)
        return;
    m_printer = printer;
    connectPrinter(fp);
    emit printerChanged(printer);
}

void FiscalPrinterKlenForm::connectPrinter(FiscalPrinter *printer)
{
    if (!printer || printer == m_fp)
        return;
    if (m_fp)
        disconnect(m_fp, nullptr, m_klen, nullptr);
    m_fp = printer;
    connect(printer, &FiscalPrinter::receivedKlen, m_klen, &QTextEdit::insertPlainText);
}

void FiscalPrinterKlenForm::on_writeKlenCommand_clicked()
{
    if (m_fp)
        m_fp->writeKlenCommand(m_command->text());
}

void FiscalPrinterKlenForm::on_printKlen_clicked()
{
    if (m_fp)
        m_fp->printKlen(m_start->dateTime(), m_end->dateTime());
}

void FiscalPrinterKlenForm::on_readKlen_clicked()
{
    if (m_fp)
        m_fp->readKlen(m_start->dateTime(), m_end->dateTime());
}

void FiscalPrinterKlenForm::on_clearKlen_clicked()
{
    m_klen->clear();
}

void FiscalPrinterKlenForm::on_dtStart_dateTimeChanged(const QDateTime &start)
{
    m_end->setDateTime(start.addDays(1));
}

void FiscalPrinterKlenForm::on_saveKlen_clicked()
{
    QFileDialog dialog(nullptr, QStringLiteral("Sacuvaj elektronski zurnal"), QString(), QStringLiteral("*.txt"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (Baza::runDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << objectName() << "Ne mogu sacuvati elektronski zurnal" << path << file.errorString();
        return;
    }
    file.write(m_klen->toPlainText().toUtf8());
    if (!file.commit())
        qWarning() << objectName() << "Ne mogu sacuvati elektronski zurnal" << path << file.errorString();
}
