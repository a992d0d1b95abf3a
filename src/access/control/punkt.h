#pragma once

#include "core/systemclock.h"

#include <QDateTime>
#include <QObject>
#include <QString>

/// A place of passage that announces entries (`ulaz`), exits (`izlaz`) and passages
/// (`prolaz`: how many, who, when); connected in code to a `Prostor`. One thread.
class Punkt : public QObject
{
    Q_OBJECT

public:
    Punkt();

    int id() const { return m_id; }
    QString name() const { return m_name; }
    void setId(int id) { m_id = id; }
    void setName(const QString &name) { m_name = name; }

signals:
    void prolaz(long koliko = 1, long ko = 0, QDateTime kada = SystemClock::now().toLocalTime());
    void ulaz(long n);
    void izlaz(long n);

private:
    int m_id = -1;
    QString m_name = QStringLiteral("-");
};
