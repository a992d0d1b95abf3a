#pragma once

#include <QObject>

class Timer;
class WebReader;

/// Keeps a logged-in session open on a public business register's web site: fetches its
/// index page every five minutes and posts the login form again whenever a page comes
/// back from an address with "Session" in it (the site's sign of an expired login). The
/// form data holds the credentials: kept, never logged. The site's address is a setting.
class RegistarLogin : public QObject
{
    Q_OBJECT

public:
    /// `formData` is the login form, already URL-encoded.
    explicit RegistarLogin(const QString &formData, QObject *parent = nullptr);

    /// The register's address ("https://host"); the pages lie under it.
    void setBaseUrl(const QString &baseUrl) { m_baseUrl = baseUrl; }
    QString baseUrl() const { return m_baseUrl; }
    Timer *timer() const { return m_timer; }

public slots:
    void index();
    void login();
    void readResponse(QByteArray body, QString url);

private:
    QByteArray m_formData;
    QString m_baseUrl;
    WebReader *m_reader;
    Timer *m_timer;
};
