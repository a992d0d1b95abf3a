#include "possyncmenu.h"

#include "core/object.h"
#include "db/baza.h"
#include "gui/activeicon.h"
#include "pos/sync/possync.h"
#include "trade/documents/document.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectsearchform.h"

#include <QDebug>
#include <QInputDialog>
#include <QToolBar>

#include <memory>

PosSyncMenu::PosSyncMenu(QWidget *parent)
    : QMenu(parent)
{
    setIcon(QIcon(QStringLiteral(":/RES/cloud-up.png")));
}

QAction *PosSyncMenu::addSyncAction(const QString &text, const QIcon &picture, ActiveIcon *icon)
{
    auto *action = new QAction(icon ? icon->icon() : picture, text, this);
    action->setStatusTip(text);
    if (icon)
        connect(icon, &ActiveIcon::iconChanged, action, &QAction::setIcon);
    addAction(action);
    return action;
}

void PosSyncMenu::setPosSync(QString posSync)
{
    if (posSync == m_posSync)
        return;
    QObject *found = Object::findObject(posSync);
    if (!found) {
        qCritical() << objectName() << "Nije pronadjen uredjaj" << posSync;
        return;
    }
    auto *sync = qobject_cast<PosSync *>(found);
    if (!sync) {
        qWarning() << objectName() << "Nije objekat klase PosSync" << found->objectName();
        return;
    }
    qDebug() << objectName() << "Podesen PosSync objekat" << sync->objectName();
    m_sync = sync;

    // A second synchroniser replaces the first one's actions.
    for (QAction *old : actions()) {
        removeAction(old);
        delete old;
    }
    const QIcon fileDown(QStringLiteral(":/RES/file_down.png"));
    m_push = addSyncAction(tr("Slanje podataka"), QIcon(), sync->uploadIcon());
    connect(m_push, &QAction::triggered, sync, [sync] { sync->pushNow(); });
    m_pull = addSyncAction(tr("Preuzimanje podataka"), QIcon(), sync->downloadIcon());
    connect(m_pull, &QAction::triggered, sync, &PosSync::pull);
    addSeparator();
    connect(addSyncAction(tr("Preuzimanje slika"), QIcon(), sync->imageIcon()), &QAction::triggered, sync,
            &PosSync::startLazy);
    connect(addSyncAction(tr("Učitaj predračun"), fileDown, nullptr), &QAction::triggered, this,
            &PosSyncMenu::getProinvoice);
    connect(addSyncAction(tr("Učitaj račun"), fileDown, nullptr), &QAction::triggered, this, &PosSyncMenu::getInvoice);
    connect(addSyncAction(tr("Učitaj nalog za servis"), fileDown, nullptr), &QAction::triggered, this,
            &PosSyncMenu::getService);
    connect(addSyncAction(tr("Učitaj revers"), fileDown, nullptr), &QAction::triggered, this, &PosSyncMenu::getTrial);

    m_posSync = posSync;
    setToolbarActions();
    emit posSyncChanged(posSync);
}

QToolBar *PosSyncMenu::newToolBar()
{
    auto *toolBar = new QToolBar;
    toolBar->setWindowTitle(objectName());
    toolBar->setToolTip(objectName());
    m_toolBar = toolBar;
    setToolbarActions();
    return toolBar;
}

void PosSyncMenu::setToolbarActions()
{
    if (!m_toolBar || !m_toolBar->actions().isEmpty())
        return;
    if (m_push)
        m_toolBar->addAction(m_push);
    if (m_pull)
        m_toolBar->addAction(m_pull);
}

bool PosSyncMenu::askId(const QString &ok, const QString &titleSuffix, const QString &label, QString *text)
{
    QInputDialog dialog;
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOkButtonText(ok);
    dialog.setCancelButtonText(tr("Odustani"));
    dialog.setWindowTitle(objectName() + titleSuffix);
    dialog.setLabelText(label);
    if (Baza::runDialog(&dialog) != QDialog::Accepted)
        return false;
    *text = dialog.textValue();
    return true;
}

void PosSyncMenu::loadForCustomer(int customerTypeId, int customerRequestType, int idRequestType,
                                  const QString &noPartner, const QString &noId, const QString &ok,
                                  const QString &titleSuffix, const QString &label)
{
    if (!m_sync)
        return;
    Document *document = m_sync->document();
    if (!document)
        return;
    if (document->hasRecords()) {
        qCritical() << objectName() << "Prije preuzimanja dokument mora biti prazan";
        return;
    }
    Subject *customer = nullptr;
    if (document->customerId()) {
        customer = document->customer();
    } else {
        auto search = std::make_unique<SubjectSearchForm>();
        Baza::runDialog(search.get());
        customer = search->subject;
        if (!customer)
            qDebug() << objectName() << noPartner;
    }
    if (customer) {
        document->setTypeId(customerTypeId);
        m_sync->pullDocumentJob(QString(), 0, customerRequestType, customer->id());
        return;
    }
    QString text;
    if (!askId(ok, titleSuffix, label, &text))
        return;
    const int id = text.toInt();
    if (id)
        m_sync->pullDocumentJob(QString(), id, idRequestType, 0);
    else
        qDebug() << objectName() << noId;
}

void PosSyncMenu::getProinvoice()
{
    loadForCustomer(1, 4, 4, QStringLiteral("Nije odabran subjekat za pretragu predračuna"),
                    QStringLiteral("Nije odabran subjekat za kojeg se traze predračuni"), tr("Učitaj Predračun"),
                    tr(": Učitavanje predračuna"), tr("Unesite id predračuna"));
}

void PosSyncMenu::getTrial()
{
    const QString noPartner = QStringLiteral("Nije odabran subjekat za kojeg se traze reversi");
    loadForCustomer(8, 7, 0, noPartner, noPartner, tr("Učitaj Revers"),
                    tr(": Učitavanje reversa"), tr("Unesite id reversa"));
}

void PosSyncMenu::loadById(const QString &type, const QString &ok, const QString &titleSuffix, const QString &label)
{
    if (!m_sync)
        return;
    QString text;
    if (askId(ok, titleSuffix, label, &text))
        m_sync->pullDocumentJob(type, text.toInt(), 0, 0);
}

void PosSyncMenu::getInvoice()
{
    loadById(QStringLiteral("invoice"), tr("Učitaj račun"), tr(": Učitavanje računa"), tr("Unesite id računa "));
}

void PosSyncMenu::getService()
{
    loadById(QStringLiteral("service"), tr("Učitaj nalog za servis"), tr(": Učitavanje naloga za servis"),
             tr("Unesite id naloga za servis"));
}
