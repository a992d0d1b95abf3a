#pragma once

#include "gui/menuinterface.h"

#include <QObject>
#include <QPointer>

class FiscalPrinter;
class Receipt;

/// A sales point's back-office menu (sales overview, document search, store stock, item
/// card) with its settings for the fiscal printer, the user and the home store, and a POS
/// receipt that can be loaded from a stored document and printed on the fiscal printer.
/// Every menu entry opens a new top-level window that reads `homeId` when it opens. GUI
/// thread only.
class PointOfSale : public QObject, public MenuInterface
{
    Q_OBJECT
    Q_INTERFACES(MenuInterface)
    Q_PROPERTY(QString fiscalPrinterId READ getFiscalPrinterId WRITE setFiscalPrinterId NOTIFY fiscalPrinterIdChanged)
    Q_PROPERTY(int userId READ getUserId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(int homeId READ getHomeId WRITE setHomeId NOTIFY homeIdChanged)

public:
    Q_INVOKABLE explicit PointOfSale(QObject *parent = nullptr);

    QString getFiscalPrinterId() const { return m_fiscalPrinterId; }
    int getUserId() const { return m_userId; }
    int getHomeId() const { return m_homeId; }
    FiscalPrinter *fiscalPrinter() const;
    Receipt *receipt() const { return m_receipt; }

    QMenu *newMenu() override;

    void showSalesView();
    void showDocumentSearch();
    void showItemsStock();
    void showItemHistory();
    void showSalesDocument();

signals:
    void fiscalPrinterIdChanged(QString fiscalPrinterId);
    void userIdChanged(int userId);
    void homeIdChanged(int homeId);
    void busy(bool busy);
    void documentChanged();

public slots:
    void setFiscalPrinterId(QString id);
    void setUserId(int userId);
    void setHomeId(int homeId);
    void loadDocument(int id);
    void saveDocument();
    void createDocument();
    void finishDocument();
    void printFiscalReceipt();

private:
    /// Shows a top-level window made by this object; it is deleted when closed.
    void showWindow(QWidget *window);

    QString m_fiscalPrinterId;
    QPointer<FiscalPrinter> m_fiscalPrinter;
    int m_userId = 0;
    int m_homeId = 0;
    Receipt *m_receipt = nullptr;
};
