#pragma once

#include "db/sqlrecord.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>

/// An older QObject view of one row of table "document": the row as a `SqlRecord`, its
/// main columns as Qt properties with change signals. Sales documents have their own
/// record class in the documents module; nothing creates this one at present. Lives on
/// the thread that made it; loads and saves through its `SqlRecord` part.
class OldDocument : public QObject, public SqlRecord
{
    Q_OBJECT
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(QVariant customerId READ customerId WRITE setCustomerId NOTIFY customerIdChanged)
    Q_PROPERTY(QVariant supplierId READ supplierId WRITE setSupplierId NOTIFY supplierIdChanged)
    Q_PROPERTY(QDateTime issue_date READ issue_date WRITE setIssue_date NOTIFY issue_dateChanged)
    Q_PROPERTY(QDateTime receipt_date READ receipt_date WRITE setReceipt_date NOTIFY receipt_dateChanged)
    Q_PROPERTY(QDateTime due_date READ due_date WRITE setDue_date NOTIFY due_dateChanged)
    Q_PROPERTY(QDateTime payment_date READ payment_date WRITE setPayment_date NOTIFY payment_dateChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(int id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)

public:
    Q_INVOKABLE explicit OldDocument(QObject *parent = nullptr);

    QString type() const { return column("type").toString(); }
    QVariant customerId() const { return column("customer_id"); }
    QVariant supplierId() const { return column("supplier_id"); }
    QDateTime issue_date() const { return column("issue_date").toDateTime(); }
    QDateTime receipt_date() const { return column("receipt_date").toDateTime(); }
    QDateTime due_date() const { return column("due_date").toDateTime(); }
    QDateTime payment_date() const { return column("payment_date").toDateTime(); }
    QString status() const { return column("status").toString(); }
    /// The row's "id" field (not the id the `SqlRecord` part loaded or inserted under).
    int id() const { return column("id").toInt(); }
    QString description() const { return column("description").toString(); }

signals:
    void typeChanged(QString type);
    void customerIdChanged(QVariant customerId);
    void supplierIdChanged(QVariant supplierId);
    void issue_dateChanged(QDateTime issue_date);
    void receipt_dateChanged(QDateTime receipt_date);
    void due_dateChanged(QDateTime due_date);
    void payment_dateChanged(QDateTime payment_date);
    void statusChanged(QString status);
    void idChanged(int id);
    void descriptionChanged(QString description);

public slots:
    void setType(QString type);
    void setCustomerId(QVariant customerId);
    void setSupplierId(QVariant supplierId);
    void setIssue_date(QDateTime issue_date);
    void setReceipt_date(QDateTime receipt_date);
    void setDue_date(QDateTime due_date);
    void setPayment_date(QDateTime payment_date);
    void setStatus(QString status);
    void setId(int id);
    void setDescription(QString description);

private:
    /// The field of `name`, or an invalid value when the row has no such field.
    QVariant column(const char *name) const;
    /// Writes `value` into the field and signals it, unless `current` equals it.
    template <class V>
    void change(const char *name, const V &current, const V &value, void (OldDocument::*changed)(V));
};
