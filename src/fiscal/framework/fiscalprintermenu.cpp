#include "fiscalprintermenu.h"

#include "core/object.h"
#include "db/baza.h"
#include "fiscal/framework/fiscalprinter.h"
#include "fiscal/framework/fiscalprinterform.h"
#include "fiscal/framework/fiscalprinterklenform.h"
#include "fiscal/framework/fiscalprintertaxform.h"
#include "gui/activeicon.h"

#include <QDebug>
#include <QDialog>
#include <QScopedPointer>
#include <QMessageBox>
#include <QPushButton>

namespace {
QAction *makeAction(QMenu *menu, const QString &text, const char *icon, const QString &tip)
{
    auto *action = new QAction(QIcon(QLatin1String(icon)), text, menu);
    action->setStatusTip(tip);
    menu->addAction(action);
    return action;
}
} // namespace

FiscalPrinterMenu::FiscalPrinterMenu(QWidget *parent)
    : QMenu(parent)
{
    m_statusIcon = new ActiveIcon();
    m_statusIcon->setIcon(QIcon(QStringLiteral(":/RES/kiosk_printer.png")));
    setIcon(m_statusIcon->icon());
    connect(m_statusIcon, &ActiveIcon::iconChanged, this, &QMenu::setIcon);
    connect(this, &QObject::objectNameChanged, this, &QWidget::setWindowTitle);

    connect(makeAction(this, tr("Provjera potpisa"), ":/RES/signature.png", tr("Provjera elektronskog potpisa")),
            &QAction::triggered, this, &FiscalPrinterMenu::showSignatureForm);
    connect(makeAction(this, tr("Uplata/isplata"), ":/RES/moneybag.png", tr("Uplata/isplata")), &QAction::triggered,
            this, &FiscalPrinterMenu::showDayForm);
    connect(makeAction(this, tr("Fioka za novac"), ":/RES/drawer.png", tr("Fioka za novac")), &QAction::triggered,
            this, &FiscalPrinterMenu::openDrawer);
    connect(makeAction(this, tr("Mapiranje poreza"), ":/RES/tax.png", tr("Mapiranje poreza")), &QAction::triggered,
            this, &FiscalPrinterMenu::mapTaxes);
}

FiscalPrinterMenu::~FiscalPrinterMenu()
{
    delete m_statusIcon;
}

void FiscalPrinterMenu::setPrinter(QString printer)
{
    if (printer == m_printer)
        return;
    QObject *found = Object::findObject(printer);
    if (!found) {
        qCritical() << objectName() << "Nije pronadjen uredjaj" << printer;
        return;
    }
    if (auto *fp = qobject_cast<FiscalPrinter *>(found)) {
        qDebug() << objectName() << "Podesen fiskalni stamapc" << fp->objectName();
        m_fp = fp;
        connect(fp, &FiscalPrinter::ready, m_statusIcon, &ActiveIcon::success);
        connect(fp, &FiscalPrinter::working, m_statusIcon, &ActiveIcon::clock);
        connect(fp, &FiscalPrinter::error, m_statusIcon, &ActiveIcon::error);
        addPrinterActions(fp);
    } else if (!found->inherits("TicketPrinter")) {
        qWarning() << objectName() << "NIJE FISKALNI STAMPAC" << found->objectName();
        return;
    }
    m_printer = printer;
    emit printerChanged(printer);
}

void FiscalPrinterMenu::addPrinterActions(FiscalPrinter *fp)
{
    // The printer's slots run queued in its own thread.
    connect(makeAction(this, tr("Presjek stanja (&X)"), ":/RES/x_green.png", tr("Presjek stanja (X)")),
            &QAction::triggered, fp, &FiscalPrinter::xReport);
    connect(makeAction(this, tr("Dnevni izvještaj (&Z)"), ":/RES/z_gold.png", tr("Dnevni izvještaj (Z)")),
            &QAction::triggered, this, &FiscalPrinterMenu::zReportShowDialog);
    addSeparator();
    connect(makeAction(this, tr("&Duplikat poslednjeg računa"), ":/RES/Copy.png",
                       tr("Štampa kopije poslednjeg računa")),
            &QAction::triggered, fp, &FiscalPrinter::lastReceiptCopy);
    addSeparator();
    connect(makeAction(this, tr("&Fioka za novac"), ":/RES/drawer.png", tr("Otvori fioku za novac")),
            &QAction::triggered, fp, &FiscalPrinter::openDrawer);
    addSeparator();
    m_status = new QAction(m_statusIcon->icon(), tr("&Status"), this);
    m_status->setStatusTip(tr("Status fiskalnog štampača"));
    addAction(m_status);
    connect(m_status, &QAction::triggered, this, &FiscalPrinterMenu::showInfoForm);
    connect(makeAction(this, tr("&Elektronski žurnal (KLEN)"), ":/RES/receipt.png", tr("Elektronski zurnal")),
            &QAction::triggered, this, &FiscalPrinterMenu::showKlenForm);
}

QToolBar *FiscalPrinterMenu::newToolBar()
{
    qDebug() << objectName() << "Kreiram toolbar interfejs";
    auto *bar = new QToolBar();
    bar->setWindowTitle(objectName());
    bar->setToolTip(objectName());
    bar->setWindowIcon(QIcon(QStringLiteral(":/RES/tax.png")));
    if (m_fp && m_status)
        bar->addAction(m_status);
    return bar;
}

void FiscalPrinterMenu::zReportShowDialog()
{
    if (!m_fp) {
        qCritical() << objectName() << "nije dodijeljen fiskalni stampac";
        return;
    }
    QMessageBox box;
    box.setText(QStringLiteral("Da li zelite da zakljucite fiskalni dan?"));
    box.setWindowTitle(m_fp->objectName());
    box.addButton(QStringLiteral("Odustani"), QMessageBox::RejectRole);
    QPushButton *z = box.addButton(QStringLiteral("Z Izvjestaj"), QMessageBox::RejectRole);
    Baza::runDialog(&box);
    if (box.clickedButton() == z)
        QMetaObject::invokeMethod(m_fp, "zReport");
}

void FiscalPrinterMenu::showInfoForm()
{
    auto *form = new FiscalPrinterForm();
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setPrinter(m_printer);
    form->show();
}

void FiscalPrinterMenu::showKlenForm()
{
    auto *form = new FiscalPrinterKlenForm();
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setPrinter(m_printer);
    form->show();
}

void FiscalPrinterMenu::mapTaxes()
{
    auto *form = new FiscalPrinterTaxForm();
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
}

void FiscalPrinterMenu::openDrawer()
{
    QObject *found = Object::findObject(m_printer);
    if (!found || !found->inherits("TicketPrinter"))
        return;
    QMetaObject::invokeMethod(found, "openDrawer");
    qDebug() << objectName() << "Poslata komanda otvori fioku";
}

// The deposit and withdrawal dialog belongs to the POS module: it is made by class name and,
// once accepted, books its amount on the POS engine through its own `applyToEngine`.
void FiscalPrinterMenu::showDayForm()
{
    QScopedPointer<QWidget> window(makeByClassName("FiscalClosureForm"));
    auto *dialog = qobject_cast<QDialog *>(window.data());
    if (!dialog) {
        tell(tr("Uplata/isplata nije dostupna"));
        return;
    }
    if (Baza::runDialog(dialog) != QDialog::Accepted)
        return;
    bool booked = false;
    QMetaObject::invokeMethod(dialog, "applyToEngine", Q_RETURN_ARG(bool, booked));
    if (!booked)
        tell(tr("Uplata/isplata nije proknjižena"));
}

void FiscalPrinterMenu::showSignatureForm()
{
    QWidget *window = makeByClassName("FiscalSignatureForm");
    if (!window) {
        tell(tr("Provjera potpisa nije dostupna"));
        return;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

QWidget *FiscalPrinterMenu::makeByClassName(const char *className)
{
    const QMetaObject *meta = Object::metaObjectMap.value(QLatin1String(className));
    QObject *made = meta ? meta->newInstance() : nullptr;
    auto *window = qobject_cast<QWidget *>(made);
    if (!window) {
        delete made;
        qCritical() << objectName() << "Nije registrovana klasa" << className;
    }
    return window;
}

void FiscalPrinterMenu::tell(const QString &text)
{
    QMessageBox box;
    box.setWindowTitle(objectName());
    box.setText(text);
    Baza::runDialog(&box);
}
