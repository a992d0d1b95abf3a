#pragma once

#include "fiscal/framework/fiscalizer.h"

#include <QByteArray>
#include <QHash>
#include <QDateTime>
#include <QJsonObject>

class Fiscal;

/// The e-fiscal fiscaliser: gives a completed document its fiscal number and issuer code
/// (signed locally when the company's certificate is loaded), asks for a reason when the
/// document is late, and registers it with the tax service through the back-office server.
/// `EFIClient` replaces only that last exchange by direct SOAP registration. The issuer-code
/// texts (issue time, amount, issuer-code line, verification link) are built here for the
/// whole system. Configured object; the newest one is `Fiscalizer::instance()`. GUI thread.
class CorvalenFiscalizer : public Fiscalizer
{
    Q_OBJECT
    Q_PROPERTY(QString company READ company WRITE setCompany NOTIFY companyChanged)
    Q_PROPERTY(QString store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString device READ device WRITE setDevice NOTIFY deviceChanged)
    Q_PROPERTY(QString software READ software WRITE setSoftware NOTIFY softwareChanged)
    Q_PROPERTY(QString serviceUrl READ serviceUrl WRITE setServiceUrl NOTIFY serviceUrlChanged)
    Q_PROPERTY(QString verifyUrl READ verifyUrl WRITE setVerifyUrl NOTIFY verifyUrlChanged)

public:
    Q_INVOKABLE explicit CorvalenFiscalizer(QObject *parent = nullptr);

    /// The company's tax number (TIN).
    QString company() const { return m_company; }
    /// The business-unit code the tax service gave.
    QString store() const { return m_store; }
    /// The cash-register code (TCR) the tax service gave.
    QString device() const { return m_device; }
    /// The software code the tax service gave.
    QString software() const { return m_software; }
    /// The tax service's address; no built-in host, empty refuses to send.
    QString serviceUrl() const { return m_serviceUrl; }
    /// The verification page every link starts with; no built-in host.
    QString verifyUrl() const { return m_verifyUrl; }

    /// Two decimals, "." whatever the locale.
    static QString amountText(double amount);
    /// The fiscal number: store, ordinal, year of issue and register joined by "/".
    QString fiscalNumber(int number, const QDateTime &issueDate) const;
    /// The verification link of an issuer code for these values.
    QString verificationLink(const QString &iic, const QDateTime &issueDate, int number, double total) const;

signals:
    void companyChanged(QString company);
    void storeChanged(QString store);
    void deviceChanged(QString device);
    void softwareChanged(QString software);
    void serviceUrlChanged(QString serviceUrl);
    void verifyUrlChanged(QString verifyUrl);

public slots:
    void fiscalize(Document *document) override;
    void deposit(double amount) override;
    void withdraw(double amount) override;
    void openDrawer() override;
    void sumReport(QDateTime dtStart, QDateTime dtStop) override;
    /// The exchange that registers the document; `EFIClient` replaces it.
    virtual void fiscalizeDocumentJob(Document *document);

    /// Opens the issuer-code calculator bound to this fiscaliser; returns when it closes.
    void verifySignatureForm();

    /// The issue-time text: local time with its UTC offset ("Z" for none), whole seconds.
    QString dtString(QDateTime dt);
    /// The issuer-code line of `f`, empty (with a warning) when a required field is missing.
    QString signatureLine(Fiscal *f);
    /// The issuer code of `data`: locally with a valid signer, else from the server.
    QByteArray signMessage(QByteArray data);
    /// The issuer code of `data` as the back-office server makes it; empty when none came.
    QByteArray signMessageJob(QByteArray data);

    void setCompany(QString company);
    void setStore(QString store);
    void setDevice(QString device);
    void setSoftware(QString software);
    void setServiceUrl(QString serviceUrl);
    void setVerifyUrl(QString verifyUrl);

protected:
    /// Saves `document` after the tax service gave it its code. A failed save loses no code:
    /// it is logged with the document id, kept for this run and in the code journal, and the
    /// fiscalisation fails with the reason as last error. False then.
    bool saveRegistered(Document *document);

private:
    bool askDelayReason(Document *document);
    /// The code a failed save left for `documentId` (this run's or the journal's), or empty.
    QString knownCode(int documentId) const;
    /// Stores a code the service gave before instead of registering the document again.
    void storeKnownCode(Document *document, const QString &code);
    void takeReplyDocument(Document *document, const QJsonObject &reply);

    QString m_company;
    QString m_store;
    QString m_device;
    QString m_software;
    QString m_serviceUrl;
    QString m_verifyUrl;
    // The document being fiscalised: the request state is shared, so a second waits its turn.
    Document *m_running = nullptr;
    // Codes given to documents whose save then failed, by document id.
    QHash<int, QString> m_unsavedCodes;
    // The running fiscalisation's save failed after the service gave the code.
    bool m_unsaved = false;
};
