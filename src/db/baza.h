#pragma once

#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>

class QAbstractItemModel;
class QDialog;
class QSqlRelationalTableModel;

/// The process-wide database manager: holds the connection settings of the one database
/// the system works on, gives every thread a connection of its own, creates what is
/// missing on first use (the SQLite file with its schema, or on a MySQL server the
/// database, its schema and the application's user after a root login) and runs SQL
/// scripts and installation scenarios. Created on the main thread by start-up and lives
/// there until the process ends; its settings are written before other threads start.
class Baza : public QObject
{
    Q_OBJECT

public:
    /// Runs a modal dialog and returns its result code. Tests replace it to answer the
    /// root login, the placeholder form and the drop confirmation without a screen.
    using DialogRunner = std::function<int(QDialog *dialog)>;

    static Baza *instance();
    ~Baza() override;

    /// What a write outside the table models did to one stored row.
    enum RowChange { RowInserted, RowUpdated, RowDeleted };
    Q_ENUM(RowChange)

    /// The calling thread's open connection, registered on first use. A worker thread's
    /// connection stays until `closeThreadConnection` or until the thread ends, whichever
    /// comes first; with SQLite only the end of the thread removes it.
    QSqlDatabase threadConnection();
    bool openThreadConnection();
    void closeThreadConnection();

    /// The calling thread's connection name: Qt's default connection on the manager's
    /// thread, the native thread id in lower-case hexadecimal elsewhere.
    static QString threadConnectionName();

    /// Opens `db` and sets its session to utf8mb4 and to wait `kLockWaitSeconds` for a row
    /// lock (MySQL); every open of a connection to the server goes through here.
    static bool openConnection(QSqlDatabase &db);
    /// How long a session of the program waits for a row lock another client holds before
    /// its statement fails (InnoDB's own 50 s would keep a till's screen still that long).
    static constexpr int kLockWaitSeconds = 5;
    /// Sets the session of the open MySQL connection `db` to utf8mb4 once per session;
    /// nothing for other drivers.
    static void useUtf8mb4(const QSqlDatabase &db);
    /// Removes an SQLite database file with the write-ahead log and index beside it (and
    /// a rollback journal an older program left): any one of them left behind would be
    /// taken into the next file made under that name. True when none remains.
    static bool removeSqliteFiles(const QString &path);
    /// What an SQLite connection of the program runs when it opens: write-ahead logging
    /// (readers no longer hold up the writer) with a full sync at every commit, so a commit
    /// reported is on the disk. False (logged) when a statement failed: the connection is
    /// still usable, in the journal mode the file had (a read-only file keeps its own).
    static bool applySqliteSettings(QSqlDatabase &db);
    /// Sets how many pages the write-ahead log of SQLite connection `db` may gather before
    /// a commit on it copies them into the file (`PRAGMA wal_autocheckpoint`; 0: never).
    /// Answers the number set before, or -1, with nothing changed, for another driver, a
    /// connection without a write-ahead log (in memory) or a failed statement.
    static int setWalAutoCheckpoint(const QSqlDatabase &db, int pages);
    /// Copies what the write-ahead log of SQLite connection `db` holds into the database
    /// file as far as no reader needs it, without waiting for any (`PRAGMA
    /// wal_checkpoint(PASSIVE)`); true for another driver. The copy and its disk syncs run on
    /// the calling thread.
    static bool checkpointWal(const QSqlDatabase &db);
    /// Whether the connections of all threads reach one database: not so for SQLite in
    /// memory, where every connection opens a database of its own.
    static bool threadsShareDatabase();

    /// Why the main thread's connection last failed to open, in words for the start-up
    /// message (the account refused, no rights on the database); empty when it opened or the
    /// server's own error says all.
    static QString openProblem();

    static void setDialogRunner(DialogRunner runner);
    static int runDialog(QDialog *dialog);
    /// Whether a modal dialog can be shown here: a widget application on its GUI thread.
    static bool canShowDialogs();

    static QString dbType;
    static QString dbHost;
    static QString dbPort;
    static QString dbName;
    static QString dbUsername;
    static QString dbPassword;
    static QString dbScript;
    static QMap<QString, QVariant> installer;
    /// Whether a MySQL database that opens without the table `object` gets the driver's
    /// schema; tests that build their own tables in an empty database turn it off.
    static bool installSchema;
    static QMap<QString, QSqlRelationalTableModel *> relationalTableModelMap;
    static Baza *one;

    /// `dbExec` that also hands back the first statement that failed (masked as in the
    /// log), so a caller can name it.
    bool dbExecScript(const QString &file, const QString &delimiter, QString *failedStatement);

public slots:
    bool dbConnectRoot();
    bool dbCreateDatabase();
    bool dbCreateUser();
    bool dbGrantUser();
    void dbDropUser();
    void dbDropDatabase();
    bool dbDrop();
    bool importDatabase();
    void migrate();
    void showFeatures();
    void dumpConnectionNames();

    /// Runs the SQL text `file` (the text itself, not a file name) on the calling thread's
    /// connection. False when the operator rejects the placeholder form, when the script
    /// cannot be run as written, or when any statement failed (the others still run).
    bool dbExec(QString file, QString delimiter = QStringLiteral(";"));
    /// Runs the file or resource `fileName`; one that cannot be read runs as an empty script.
    bool dbExecFile(QString fileName);
    /// Runs the comma-separated scenarios of the current driver as one script.
    bool dbInitScenario(QString names);

    /// User-facing labels of tables, columns and column values for the generic table
    /// screens, translated in the context "Baza"; a name without a label comes back
    /// unchanged. Any thread; a thread keeps the table labels it made until the
    /// application's translations change.
    static QString trTableName(QString table);
    static QString trFieldName(QString table, QString field);
    static QString trFieldValue(QString table, QString field, QString value);

    /// The one relational model of `table`, shared by every screen of that table with its
    /// filter and pending edits; made and selected on first request, never released. Main
    /// thread only: the models work on the default connection.
    QSqlRelationalTableModel *relationalTableModel(QString table);
    /// Shows the name of the referenced row in every foreign-key column of `m_table`.
    void detectRelations(QSqlRelationalTableModel *m_table);

signals:
    /// Row `id` of `table` was written by a screen that works on the table directly (the
    /// table editor), after its write succeeded: the models that hold the table take the
    /// row again. Emitted on the GUI thread.
    void rowChanged(const QString &table, int id, Baza::RowChange kind);

public:
    /// Replaces the model's horizontal header texts, column names as built, by their labels.
    static void trHeaderData(QAbstractItemModel *model, QString table);

private:
    explicit Baza(QObject *parent = nullptr);

    bool isMainThread() const;
    /// Whether the calling thread's connection `name` is registered. One registered by
    /// another thread is removed first (Qt hands a connection to no other thread).
    bool hasThreadConnection(const QString &name);
    bool createSqliteFile(QSqlDatabase &db);
    /// Registers the connection `name` with the application's settings, not opened.
    QSqlDatabase addThreadConnection(const QString &name);
    void createMissingSchema(const QSqlDatabase &db);
    /// Asks the password of the account the root login will create; false when cancelled.
    bool askNewUserPassword();
    /// Whether the calling thread's connection (the root login's) finds the application's
    /// account on the server.
    bool accountExists();
    /// Logs `words` and, on the main thread, keeps them for the start-up message.
    void sayOpenProblem(const QString &words);
    /// Checks `name` as a MySQL identifier and quotes it for `db`'s driver; false (logged)
    /// when it is not one.
    bool quoteName(const QSqlDatabase &db, const QString &name, QString *quoted);
    QString passwordLiteral(const QSqlDatabase &db) const;
    QString maskPassword(const QString &text) const;
    bool failRun(const QStringList &reasons);
};
