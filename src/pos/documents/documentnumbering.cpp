// Numbering a closed document within its series and year.
#include "pos/documents/document.h"

#include "db/sequence.h"
#include "db/sqlperiod.h"
#include "db/sqlquery.h"
#include "pos/documents/documenttype.h"
#include "pos/partners/subject.h"
#include "pos/partners/subjectmodel.h"

#include <QDebug>
#include <QSqlError>

bool Document::generateDocumentNumber()
{
    const DocumentType *type = documentType();
    if (!type) {
        qCritical() << objectName() << "Nepoznat tip dokumenta, generisanje broja nije izvrseno";
        return true;
    }
    if (type->code() == 0) {
        qDebug() << objectName() << "Generisanje sifre za dokument je iskljuceno";
        return true;
    }
    if (number() > 0) {
        qCritical() << objectName() << QStringLiteral("Dokument %1 ima generisan broj %2").arg(id()).arg(number());
        return false;
    }
    if (status() != QLatin1String("ok")) {
        qCritical() << objectName()
                    << QStringLiteral("Dokument %1 nema ispravan status (ok), broj nije generisan").arg(id());
        return false;
    }
    const Subject *store = nullptr;
    for (const Record *row : qAsConst(SubjectModel::instance()->rows)) {
        if (row->id() == supplierId()) {
            store = static_cast<const Subject *>(row);
            break;
        }
    }
    if (!store) {
        qCritical() << "Greska kreiranja sekvence: Nije podešen magacin" << supplierId();
        return false;
    }
    // The number itself is drawn by the next save, inside its transaction: two tills
    // numbering at once never get the same one, and a failed save hands none out.
    m_numbering.series = type->code();
    m_numbering.store = store->code();
    return true;
}

bool Document::startCounter(QSqlDatabase &db, const QString &name, int year)
{
    const SqlPeriod period(QStringLiteral("d.issue_date"), QDateTime(QDate(year, 1, 1), QTime(0, 0)),
                           QDateTime(QDate(year + 1, 1, 1), QTime(0, 0)));
    SqlQuery highest(db);
    highest.prepare(QStringLiteral("SELECT COALESCE(MAX(d.number), 0) FROM document d INNER JOIN document_type dt ON "
                                   "dt.id = d.type_id WHERE dt.code = ? AND ")
                    + period.sql(db));
    highest.addBindValue(m_numbering.series);
    period.bindValues(highest);
    if (!highest.exec() || !highest.next()) {
        qCritical() << "Greska kreiranja sekvence" << highest.lastError().text();
        return false;
    }
    // Of two tills that start the counter at once, the first one's row stays.
    SqlQuery start(db);
    start.prepare(QStringLiteral("INSERT %1 INTO sequence (name, value, increment) VALUES (?, ?, 1)")
                      .arg(db.driverName() == QLatin1String("QSQLITE") ? QStringLiteral("OR IGNORE")
                                                                         : QStringLiteral("IGNORE")));
    start.addBindValue(name);
    start.addBindValue(highest.value(0).toLongLong());
    if (!start.exec()) {
        qCritical() << "Greska kreiranja sekvence" << start.lastError().text();
        return false;
    }
    return true;
}

bool Document::drawNumber(QSqlDatabase &db)
{
    const int year = issueDate().date().year();
    const QString name = QStringLiteral("document.%1.%2").arg(m_numbering.series).arg(year);
    // The counter of a series and year starts, when first made, at the highest number
    // stored for them, whatever became of that document since. A plain read: a locking
    // one would make two tills that insert documents wait for each other.
    SqlQuery exists(db);
    exists.prepare(QStringLiteral("SELECT value FROM sequence WHERE name = ?"));
    exists.addBindValue(name);
    if (!exists.exec()) {
        qCritical() << "Greska kreiranja sekvence" << exists.lastError().text();
        return false;
    }
    if (!exists.next() && !startCounter(db, name, year))
        return false;
    Sequence sequence;
    sequence.setName(name);
    const int drawn = sequence.next();
    if (drawn <= 0) {
        qCritical() << "Greska kreiranja sekvence" << name;
        return false;
    }
    insert(QStringLiteral("number"), drawn);
    setCode(QStringLiteral("%1.%2.%3.%4").arg(m_numbering.store).arg(typeId() % 256).arg(year).arg(drawn));
    return true;
}
