#pragma once

#include "db/record.h"

#include <QDateTime>

/// The result of fiscalising one document (table "fiscal"), stored under the id of its
/// document: issuer codes, invoice number, amount, issue time, and the code, signature
/// and verification link the tax service returned. A typed view over `Record` that only
/// names the columns; the rest (`type_id`, `fiscal_date`, `invoice_type`, ...) goes
/// through `value` and `insert`. Shared like every record, on one thread at a time.
class Fiscal : public Record
{
public:
    Fiscal();
    ~Fiscal() override;

    // The record's per-column errors stay reachable beside the "error" column.
    using Record::error;
    using Record::setError;

    QString url() const;
    QString user() const;
    QString code() const;
    QString error() const;
    QString subsequent() const;
    QString company() const;
    QDateTime issueDate() const;
    double amount() const;
    QString signature() const;
    QString number() const;
    QString store() const;
    QString device() const;
    QString software() const;
    int documentId() const;

    // An empty text becomes NULL for these, as the tax service's optional fields.
    void setSignature(const QString &signature);
    void setUser(const QString &user);
    void setCode(const QString &code);
    void setUrl(const QString &url);
    void setNumber(const QString &number);
    void setSubsequent(const QString &subsequent);
    // These keep an empty text as it is.
    void setCompany(const QString &company);
    void setError(const QString &error);
    void setStore(const QString &store);
    void setDevice(const QString &device);
    void setSoftware(const QString &software);
    /// 0 becomes NULL.
    void setDocumentId(int documentId);
    /// 0 becomes NULL.
    void setReferenceId(int referenceId);
    void setAmount(double amount);
    void setIssueDate(const QDateTime &issueDate);
    /// Marks a repeated fiscalisation. The mark is no column: it lives with the record in
    /// memory and in its JSON form and never reaches the table; false removes it.
    void setCorrective(bool corrective);

private:
    void insertText(const char *key, const QString &text, bool emptyIsNull);
    void insertId(const char *key, int id);
};
