#pragma once

#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

/// A named counter kept in table "sequence", for numbers that must survive restarts and
/// never repeat: each `next()` advances the stored value by the row's increment and hands
/// out the new value, in one atomic step on the database, so callers on other threads or
/// other installations sharing the database never get the same number. `instance(name)`
/// gives one object per name; they have no parent and live until the process ends. An
/// object is used by one thread at a time, on that thread's own connection.
class Sequence : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int increment READ increment WRITE setIncrement NOTIFY incrementChanged)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit Sequence(QObject *parent = nullptr);

    QString name() const { return m_name; }
    int increment() const { return m_increment; }
    int value() const { return m_value; }

    /// The object for `name`, created (with its table row, when missing) on first use.
    static Sequence *instance(const QString &name);

    /// The next value of counter `name` on `db`, as `next()` hands it out, for a caller that
    /// draws once and keeps no object (a document's number inside its save). On MySQL the
    /// step is one statement, kept prepared for the thread, whose answer carries the value
    /// written: a sale over the network pays two round trips for its number, not twelve.
    /// A counter without a row, or with increment 0, goes the way `next()` goes. 0 when
    /// no number could be drawn (logged).
    static qint64 draw(QSqlDatabase &db, const QString &name);

    static QMap<QString, Sequence *> map;

signals:
    void nameChanged(QString name);
    void incrementChanged(int increment);
    void valueChanged(int value);

public slots:
    /// Takes another counter; creates its row (value 0, increment 1) when there is none.
    void setName(QString name);
    void setIncrement(int increment);
    void setValue(int value);
    /// The counter's next value, stored before it is returned; 0 when the counter could
    /// not be advanced (logged), so a number the table does not hold is never handed out.
    /// Works inside the caller's open transaction too, and then belongs to it.
    int next();
    bool isValid() { return true; }

private:
    struct Row
    {
        qint64 value = 0;
        int increment = 0;
    };
    enum class Step { Done, NoRow, Failed };
    Step advanceInSavepoint(QSqlDatabase &db, Row &row);
    Step advanceMysql(QSqlDatabase &db, Row &row);
    bool readRow(QSqlDatabase &db, const QString &sql, Row &row);
    bool create(QSqlDatabase &db, Row &row, bool report);

    QString m_name = QStringLiteral("sequence");
    int m_increment = 1;
    int m_value = 0;
};
