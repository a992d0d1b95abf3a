#pragma once

#include "db/record.h"

#include <QMap>
#include <QString>

class QDebug;

/// A row of table "subject": the company running the installation, its stores, business
/// partners, and in access-control installations persons, vehicles, checkpoints and areas.
/// Everything lives in Record's field maps; the accessors read a column with a pending
/// change winning and never fail (an absent column or NULL gives "" or 0). Subjects held
/// by `SubjectModel` belong to it; everyone else keeps plain pointers. GUI thread.
class Subject : public Record
{
public:
    Subject();
    ~Subject() override;

    QString type() const;
    int typeId() const;
    QString code() const;
    QString address() const;
    QString status() const;
    int dueDays() const;
    QString vat() const;

    /// The loaded subjects that are parents of this one in `layer` of the shared subject
    /// graph, by id; parents the subject model has not loaded are left out. The subject
    /// model's own records: not to be deleted.
    QMap<int, Subject *> parents(const QString &layer) const;
    /// Parents, their parents and so on down to `depth` levels (nothing for 0 or less).
    /// Cycles end with the depth; a subject met twice is listed once.
    QMap<int, Subject *> ancestors(const QString &layer, int depth) const;

    /// The installation's store subject (the engine's `storeId`) and company subject.
    static int supplier_id;
    static int company_id;
};

/// "Subjekat: <id> - "<name>"", with the stream's spacing left off.
QDebug operator<<(QDebug debug, const Subject &subject);
/// True when `a` is the same row as `b` (same id) and carries a change over it: another
/// version, or another name, code, address, type, status, VAT number or payment term.
/// NULL and "" count as equal.
bool operator>(Subject a, Subject b);
