#pragma once

#include "core/object.h"

#include <QList>
#include <QString>
#include <QVariantMap>

/// The client of one public company register: looks a company or person up by tax or
/// personal number and reports what the register holds (name, address, city and more).
/// Concrete clients implement `getSubjectInfo` and finish every lookup with
/// `completeSearch`. Every live client is in `clients` in construction order, which is
/// how partner forms offer them; one lookup runs at a time over all clients. Configured
/// objects on the GUI thread; the account comes from the configuration and the password
/// is never logged.
class PublicSubjectRegisterClient : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString licenceID READ licenceID WRITE setLicenceID NOTIFY licenceIDChanged)

public:
    explicit PublicSubjectRegisterClient(QObject *parent = nullptr);
    ~PublicSubjectRegisterClient() override;

    QString username() const { return m_username; }
    QString password() const { return m_password; }
    QString licenceID() const { return m_licenceID; }

    static QList<PublicSubjectRegisterClient *> clients;
    /// The client whose lookup runs, or null.
    static PublicSubjectRegisterClient *activeClient;

signals:
    void usernameChanged(QString username);
    void passwordChanged(QString password);
    void licenceIDChanged(QString licenceID);
    void searchStarted();
    /// Once per begun lookup; an empty map when nothing was found or the request failed.
    void searchCompleted(QVariantMap result);

public slots:
    void setUsername(QString username);
    void setPassword(QString password);
    void setLicenceID(QString licenceID);
    /// Starts a lookup of `number` unless it is empty or another lookup runs.
    void search(QString number);

protected:
    /// Performs the lookup of `number`; ends, now or later, with `completeSearch`.
    virtual void getSubjectInfo(QString number) = 0;
    /// Ends the running lookup with `result` and frees the register for the next one.
    void completeSearch(const QVariantMap &result);

private:
    QString m_username;
    QString m_password;
    QString m_licenceID;
};
