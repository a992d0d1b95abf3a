#include "db/schemasteps.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QVector>

namespace {
struct Entry
{
    QString name;
    SchemaSteps::Step step;
};

QVector<Entry> &registry()
{
    static QVector<Entry> steps;
    return steps;
}

QList<SchemaSteps::SubjectColumn> &subjectRegistry()
{
    static QList<SchemaSteps::SubjectColumn> columns;
    return columns;
}

bool runEntry(const Entry &entry, const QSqlDatabase &db)
{
    QElapsedTimer timer;
    timer.start();
    const SchemaSteps::Outcome outcome = entry.step(db);
    if (!outcome.error.isEmpty()) {
        qCritical().noquote() << QStringLiteral("Korak seme baze %1 nije uspio: %2").arg(entry.name, outcome.error);
        return false;
    }
    if (!outcome.changed.isEmpty())
        qInfo().noquote() << QStringLiteral("Korak seme baze %1: %2 (%3 ms)")
                                 .arg(entry.name, outcome.changed)
                                 .arg(timer.elapsed());
    return true;
}
} // namespace

void SchemaSteps::add(const QString &name, const Step &step)
{
    for (Entry &entry : registry()) {
        if (entry.name == name) {
            entry.step = step;
            return;
        }
    }
    registry().append({ name, step });
}

QStringList SchemaSteps::names()
{
    QStringList list;
    for (const Entry &entry : qAsConst(registry()))
        list << entry.name;
    return list;
}

bool SchemaSteps::runAll(const QSqlDatabase &db)
{
    bool ok = true;
    // A copy: a step may not add steps, but it must not invalidate the loop if it does.
    const QVector<Entry> steps = registry();
    for (const Entry &entry : steps)
        ok = runEntry(entry, db) && ok;
    return ok;
}

bool SchemaSteps::run(const QString &name, const QSqlDatabase &db)
{
    for (const Entry &entry : qAsConst(registry())) {
        if (entry.name == name)
            return runEntry(entry, db);
    }
    qCritical().noquote() << QStringLiteral("Nepoznat korak seme baze %1").arg(name);
    return false;
}

void SchemaSteps::addSubjectColumn(const QString &table, const QString &column, bool onePerSubject)
{
    for (const SubjectColumn &known : qAsConst(subjectRegistry())) {
        if (known.table == table && known.column == column)
            return;
    }
    subjectRegistry().append({ table, column, onePerSubject });
}

QList<SchemaSteps::SubjectColumn> SchemaSteps::subjectColumns()
{
    return subjectRegistry();
}

void SchemaSteps::progress(const QString &text)
{
    qInfo().noquote() << text;
}

bool SchemaSteps::execAll(const QSqlDatabase &db, const QStringList &statements, QString *error)
{
    QSqlQuery query(db);
    for (const QString &sql : statements) {
        if (!query.exec(sql)) {
            *error = sql + QStringLiteral(": ") + query.lastError().text();
            return false;
        }
    }
    return true;
}
