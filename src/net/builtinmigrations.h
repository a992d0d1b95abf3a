#pragma once

#include <QString>
#include <QVector>

/// The database versions this program knows, in the order they are applied, each with
/// where its script comes from: text carried here (MySQL dialect, unless the SQLite text
/// differs), the driver's patch resource ":/sql/sql/<driver>/patch/<version>.sql", or
/// nothing at all. Some versions do work of their own before their script (`Step`), which
/// the updater performs. Plain constant data; any thread may read it.
class BuiltInMigrations
{
public:
    enum class Source {
        Carried,  ///< the text of `script`
        Resource, ///< the driver's patch resource; a missing one is reported and skipped
        Nothing,  ///< nothing to run under this driver; the version is only recorded
    };

    enum class Step {
        None,
        /// Deletes three document report templates from "/data/report/" under the working
        /// directory, so they are generated again from the built-in defaults.
        DeleteOldReports,
        /// Moves the configuration strings of `object`.`config` into `object_property`.
        MoveObjectConfig,
        /// Deletes the five document report templates from "./data/report/".
        DeleteReports,
    };

    struct Version
    {
        QString version;
        Step step = Step::None;
        Source mysql = Source::Nothing;
        Source sqlite = Source::Nothing;
        QString mysqlScript;
        QString sqliteScript;

        /// Where the script comes from under `driver` ("QSQLITE" or any MySQL driver name).
        Source source(const QString &driver) const;
        /// The carried text under `driver`; empty unless `source` is `Carried`.
        QString script(const QString &driver) const;
    };

    /// Ascending by version; the last one is the version the program expects.
    static const QVector<Version> &list();
};
