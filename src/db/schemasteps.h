#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

/// The start-up schema steps: indexes, columns and tables a database gets outside the
/// migration versions, so that the versions an installation reports stay the ones the back
/// office and the update service know. Each step has a name and is idempotent: it looks
/// whether its change is made and makes it only when not, and a step that finds the change
/// made by someone else meanwhile (a second till starting on the same server) counts as
/// done. The registry writes one line for every step that changed something and a critical
/// line for one that failed; a failed step does not keep the others from running.
///
/// Each module adds its own steps through its registration (`Registration::addSchemaSteps`
/// states the modules' order), before `runAll`, which the application calls once the
/// database is open and before the updater migrates. A step does not log what it changed
/// or why it failed: it says so in its outcome and the registry writes the line (a long
/// step's `progress`, or a warning about rows it found, are its own). GUI thread, at
/// start-up.
class SchemaSteps
{
public:
    /// What a step did: `changed` says in words what it changed (empty when nothing was
    /// to do), `error` why it failed (empty when it did not).
    struct Outcome
    {
        QString changed;
        QString error;
        static Outcome done() { return {}; }
        static Outcome made(const QString &what) { return { what, QString() }; }
        static Outcome failed(const QString &why) { return { QString(), why }; }
        /// True when the step did not fail: its change is there afterwards.
        explicit operator bool() const { return error.isEmpty(); }
    };
    using Step = std::function<Outcome(const QSqlDatabase &db)>;

    /// Adds `step` under `name`; a name added again replaces the earlier step in its place.
    static void add(const QString &name, const Step &step);
    static QStringList names();
    /// Runs every step in the order added; true when none failed.
    static bool runAll(const QSqlDatabase &db);
    /// Runs the step `name` alone; false when it failed or is not known.
    static bool run(const QString &name, const QSqlDatabase &db);

    /// Runs `statements` in order on `db`; at the first failure its text and error go to
    /// `error` and the rest are left.
    static bool execAll(const QSqlDatabase &db, const QStringList &statements, QString *error);

    /// A column that holds a subject's id. A partner that changes its id (one the till
    /// entered, moved to the id the back office gave it) takes every such row along, so each
    /// module names the columns its tables and its steps add beside its steps.
    struct SubjectColumn
    {
        QString table;
        QString column;
        /// At most one row per subject (a partner's bank account): when the id moved to
        /// has one already, the moved partner's replaces it.
        bool onePerSubject = false;
    };
    /// Adds `table`.`column` to the subject columns; one added again keeps its first entry.
    static void addSubjectColumn(const QString &table, const QString &column, bool onePerSubject = false);
    /// Every subject column, in the order added.
    static QList<SubjectColumn> subjectColumns();

    /// A line saying what a long step is doing, for a large database where the step takes
    /// seconds (making an index over every document).
    static void progress(const QString &text);
};
