#pragma once

#include "gui/toolbarinterface.h"

#include <QMenu>
#include <QPointer>

class ActiveIcon;
class FiscalPrinter;

/// The operator's menu of a configured fiscal printer: X and Z reports, copy of the last
/// receipt, cash drawer, status and journal windows, and the fixed entries for the signature
/// check, the fiscal-day deposit and withdrawal and the tax mapping. Its icon follows the
/// printer's state; its tool bar holds the status action. Windows of other modules are made
/// by class name. GUI thread only.
class FiscalPrinterMenu : public QMenu, public ToolBarInterface
{
    Q_OBJECT
    Q_INTERFACES(ToolBarInterface)
    Q_PROPERTY(QString printer READ printer WRITE setPrinter NOTIFY printerChanged)

public:
    Q_INVOKABLE explicit FiscalPrinterMenu(QWidget *parent = nullptr);
    ~FiscalPrinterMenu() override;

    QString printer() const { return m_printer; }
    QToolBar *newToolBar() override;

signals:
    void printerChanged(QString printer);

public slots:
    void setPrinter(QString printer);
    void zReportShowDialog();
    void showInfoForm();
    void showKlenForm();
    void openDrawer();
    void showDayForm();
    void showSignatureForm();
    void mapTaxes();

private:
    void addPrinterActions(FiscalPrinter *fp);
    /// A new window of a registered class, or null (logged) when the class is not known.
    QWidget *makeByClassName(const char *className);
    /// A short message to the operator, through the dialog runner.
    void tell(const QString &text);

    QString m_printer;
    QPointer<FiscalPrinter> m_fp;
    ActiveIcon *m_statusIcon = nullptr;
    QAction *m_status = nullptr;
};
