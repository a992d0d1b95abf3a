#pragma once

#include "core/object.h"

#include <QVariant>

/// A named value that survives restarts: its name is a row of table "variable", every
/// change is a new row of "variable_record" with the time of the change, and setting the
/// same value again refreshes the time of the last row, so the table shows when a value
/// began and until when it was last confirmed. Naming the logger loads the last recorded
/// value. Database failures are logged and leave the value in memory. Lives in any thread
/// and works on that thread's own connection.
class ValueLogger : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)

public:
    /// With a name, registers it and loads its last value; `defaultValue` is set (and
    /// recorded) when nothing was recorded yet. `logChanges` false overwrites the last row
    /// on every change instead of adding one.
    Q_INVOKABLE explicit ValueLogger(QString name = QString(), QVariant defaultValue = QVariant(),
                                     bool logChanges = true);

    QString name() const { return m_name; }
    QVariant value() const { return m_value; }
    int variableId() const { return m_variableId; }
    int recordId() const { return m_recordId; }
    bool logChanges() const { return m_logChanges; }
    /// False from now on overwrites the last row on every change instead of adding one.
    void setLogChanges(bool logChanges) { m_logChanges = logChanges; }

signals:
    void nameChanged(QString name);
    void valueChanged(QVariant value);

public slots:
    void setName(QString name);
    void setValue(QVariant value);
    /// As `setValue`, but a change always adds a row.
    void setIntValue(int value);
    /// Reloads the last recorded value, or takes `defaultValue` when there is none.
    void loadValue(QVariant defaultValue = QVariant());

private:
    int registerName(const QString &name) const;
    void insertRecord();
    void updateRecord();

    int m_variableId = 0;
    int m_recordId = 0;
    QString m_name;
    QVariant m_value;
    bool m_logChanges = true;
};
