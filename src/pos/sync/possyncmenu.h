#pragma once

#include "gui/toolbarinterface.h"

#include <QMenu>
#include <QPointer>

class ActiveIcon;
class PosSync;

/// The cashier's menu and tool bar of the back-office synchroniser named by `posSync`:
/// send and receive data, fetch item images, and fetch an estimate, an invoice, a service
/// order or a revers kept on the server into the current, still empty sales document.
/// The send, receive and image actions follow the synchroniser's status icons. GUI thread
/// only; every dialog runs through the dialog runner.
class PosSyncMenu : public QMenu, public ToolBarInterface
{
    Q_OBJECT
    Q_INTERFACES(ToolBarInterface)
    Q_PROPERTY(QString posSync READ posSync WRITE setPosSync NOTIFY posSyncChanged)

public:
    Q_INVOKABLE explicit PosSyncMenu(QWidget *parent = nullptr);

    QString posSync() const { return m_posSync; }
    QToolBar *newToolBar() override;

signals:
    void posSyncChanged(QString posSync);

public slots:
    void setPosSync(QString posSync);
    void getProinvoice();
    void getInvoice();
    void getService();
    void setToolbarActions();
    void getTrial();

private:
    /// An action of the menu; `icon`, when given, drives the action's picture.
    QAction *addSyncAction(const QString &text, const QIcon &picture, ActiveIcon *icon);
    /// The estimate and revers loaders: by the document's (or a chosen) customer, else by id.
    void loadForCustomer(int customerTypeId, int customerRequestType, int idRequestType, const QString &noPartner,
                         const QString &noId, const QString &ok, const QString &titleSuffix, const QString &label);
    /// The by-id loaders of invoices and service orders.
    void loadById(const QString &type, const QString &ok, const QString &titleSuffix, const QString &label);
    /// Asks for an id; false when cancelled. `text` holds what was typed.
    bool askId(const QString &ok, const QString &titleSuffix, const QString &label, QString *text);

    QString m_posSync;
    QPointer<PosSync> m_sync;
    QPointer<QToolBar> m_toolBar;
    QAction *m_push = nullptr;
    QAction *m_pull = nullptr;
};
