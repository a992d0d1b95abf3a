/*
 * Live clients share one list and one `activeClient` slot. search() claims the slot and hands the
 * number to the subclass's getSubjectInfo(), which must end in completeSearch() to release the
 * slot and report the result. Until then a search on any client is refused.
 */
#include "web/publicsubjectregisterclient.h"

#include <QDebug>

QList<PublicSubjectRegisterClient *> PublicSubjectRegisterClient::clients;
PublicSubjectRegisterClient *PublicSubjectRegisterClient::activeClient = nullptr;

PublicSubjectRegisterClient::PublicSubjectRegisterClient(QObject *parent)
    : Object(parent)
{
    clients.append(this);
}

PublicSubjectRegisterClient::~PublicSubjectRegisterClient()
{
    // Forms walk the list and wait for the active client: neither may keep a dead one.
    clients.removeAll(this);
    if (activeClient == this)
        activeClient = nullptr;
}

void PublicSubjectRegisterClient::setUsername(QString username)
{
    // An equal value stops here, so the signal goes out only on a real change.
    if (m_username == username)
        return;
    m_username = username;
    emit usernameChanged(m_username);
}

void PublicSubjectRegisterClient::setPassword(QString password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit passwordChanged(m_password);
}

void PublicSubjectRegisterClient::setLicenceID(QString licenceID)
{
    if (m_licenceID == licenceID)
        return;
    m_licenceID = licenceID;
    emit licenceIDChanged(m_licenceID);
}

void PublicSubjectRegisterClient::search(QString number)
{
    if (number.isEmpty()) {
        qCritical() << objectName() << "Niste unijeli pib/jmbg za online pretragu";
        return;
    }
    if (activeClient) {
        qCritical() << objectName() << " Postoji aktivna pretraga, sacekajte rezultat " << activeClient->objectName();
        return;
    }
    qDebug() << objectName() << "Zapoceta pretraga " << number;
    emit searchStarted();
    // Set before getSubjectInfo(), which may finish at once: set afterwards, it would undo the
    // release made by completeSearch().
    activeClient = this;
    getSubjectInfo(number);
}

void PublicSubjectRegisterClient::completeSearch(const QVariantMap &result)
{
    // Released before the signal, so a slot connected to searchCompleted can start the next search
    // directly.
    if (activeClient == this)
        activeClient = nullptr;
    qDebug() << objectName() << "Pretraga zavrsena " << result;
    emit searchCompleted(result);
}
