#include "pointofsale.h"

#include "core/object.h"
#include "fiscal/framework/fiscalprinter.h"
#include "fiscal/framework/receipt.h"
#include "pos/backoffice/documentform.h"
#include "pos/backoffice/documentsearchform.h"
#include "pos/backoffice/salesforshiftform.h"
#include "pos/backoffice/storestockform.h"
#include "pos/sales/itemhistoryform.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QMenu>

namespace {
QAction *makePointOfSaleAction(QMenu *menu, const char *name, const QString &text, const char *icon)
{
    auto *action = new QAction(icon ? QIcon(QLatin1String(icon)) : QIcon(), text, menu);
    action->setObjectName(QLatin1String(name));
    return action;
}
} // namespace

PointOfSale::PointOfSale(QObject *parent)
    : QObject(parent)
{
    m_receipt = new Receipt(this);
}

FiscalPrinter *PointOfSale::fiscalPrinter() const
{
    return m_fiscalPrinter;
}

QMenu *PointOfSale::newMenu()
{
    auto *menu = new QMenu;
    menu->setObjectName(QStringLiteral("menuProdaja"));
    menu->setTitle(objectName());
    // Kept for configurations that connect to them by name; not shown.
    makePointOfSaleAction(menu, "actionSearchItem", QCoreApplication::translate("MainWindow", "Pretraga artikala"),
                          ":/RES/Search.png");
    makePointOfSaleAction(menu, "actionSearchSubject", QCoreApplication::translate("MainWindow", "Pretraga subjekata"),
                          ":/RES/Search.png");
    makePointOfSaleAction(menu, "actionNewReceipt", QCoreApplication::translate("MainWindow", "Novi račun"),
                          ":/RES/revert.png");
    QAction *salesDocument
        = makePointOfSaleAction(menu, "actionSalesDocument", QCoreApplication::translate("MainWindow", "Izaz robe"), nullptr);
    salesDocument->setVisible(false);
    connect(salesDocument, &QAction::triggered, this, &PointOfSale::showSalesDocument);

    struct Entry
    {
        const char *name;
        const char *text;
        const char *icon;
        void (PointOfSale::*open)();
    };
    // A null name stands for a separator.
    static const Entry entries[] = {
        { nullptr, nullptr, nullptr, nullptr },
        { "actionSalesView", QT_TRANSLATE_NOOP("MainWindow", "Pregled prodaje"), ":/RES/Scenario.png",
          &PointOfSale::showSalesView },
        { "actionDocumentSearch", QT_TRANSLATE_NOOP("MainWindow", "Pretraga dokumenata"), nullptr,
          &PointOfSale::showDocumentSearch },
        { nullptr, nullptr, nullptr, nullptr },
        { "actionItemsStock", QT_TRANSLATE_NOOP("MainWindow", "Stanje artikala"), ":/RES/Details.png",
          &PointOfSale::showItemsStock },
        { "actionItemHistory", QT_TRANSLATE_NOOP("MainWindow", "Kartica artikla"), nullptr,
          &PointOfSale::showItemHistory },
    };
    for (const Entry &entry : entries) {
        if (!entry.name) {
            menu->addSeparator();
            continue;
        }
        QAction *action = makePointOfSaleAction(menu, entry.name,
                                                QCoreApplication::translate("MainWindow", entry.text), entry.icon);
        menu->addAction(action);
        connect(action, &QAction::triggered, this, entry.open);
    }
    return menu;
}

void PointOfSale::showWindow(QWidget *window)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void PointOfSale::showSalesView()
{
    showWindow(new SalesForShiftForm(m_homeId));
}

void PointOfSale::showDocumentSearch()
{
    showWindow(new DocumentSearchForm);
}

void PointOfSale::showItemsStock()
{
    showWindow(new StoreStockForm(m_homeId));
}

void PointOfSale::showItemHistory()
{
    showWindow(new ItemHistoryForm(m_homeId));
}

void PointOfSale::showSalesDocument()
{
    showWindow(new DocumentForm);
}

void PointOfSale::setFiscalPrinterId(QString id)
{
    if (id == m_fiscalPrinterId)
        return;
    QObject *found = Object::findObject(id);
    if (!found) {
        qCritical() << "Nije pronadjen uredjaj id = " << id;
        return;
    }
    auto *printer = qobject_cast<FiscalPrinter *>(found);
    if (!printer) {
        qCritical() << found->objectName() << "nije fiskalni stampac";
        return;
    }
    m_fiscalPrinter = printer;
    m_fiscalPrinterId = id;
    emit fiscalPrinterIdChanged(id);
}

void PointOfSale::setUserId(int userId)
{
    if (userId == m_userId)
        return;
    m_userId = userId;
    emit userIdChanged(userId);
}

void PointOfSale::setHomeId(int homeId)
{
    if (homeId == m_homeId)
        return;
    m_homeId = homeId;
    emit homeIdChanged(homeId);
}

void PointOfSale::loadDocument(int id)
{
    m_receipt->clear();
    m_receipt->load(unsigned(qMax(id, 0)));
    emit documentChanged();
}

void PointOfSale::saveDocument() { }

void PointOfSale::createDocument() { }

void PointOfSale::finishDocument()
{
    createDocument();
}

void PointOfSale::printFiscalReceipt()
{
    // Nothing to hand the receipt to before a printer is set.
    if (!m_fiscalPrinter) {
        qCritical() << objectName() << "Fiskalni stampac nije podesen";
        return;
    }
    m_receipt->fpReceiptLoad();
    m_fiscalPrinter->printReceipt(m_receipt->fpReceipt);
}
