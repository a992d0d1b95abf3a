#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

/// A space that counts the people inside, held between a lower and an upper bound while
/// the two differ, and announces every new count (`novoStanje`), also an unchanged one.
/// May be linked to the space it lies in and one space inside it; the links are only
/// kept. Made and connected in code (a `Punkt`'s `ulaz`/`izlaz` to `onUlaz`/`onIzlaz`);
/// owns nothing; one thread.
class Prostor : public QObject
{
    Q_OBJECT

public:
    Prostor();

    int id() const { return m_id; }
    QString name() const { return m_name; }
    qint64 lowerBound() const { return m_lower; }
    qint64 upperBound() const { return m_upper; }
    qint64 count() const { return m_count; }
    Prostor *parentSpace() const { return m_parent; }
    Prostor *childSpace() const { return m_child; }
    bool hasParent() const { return m_hasParent != 0; }
    bool hasChild() const { return m_hasChild != 0; }

    void setId(int id) { m_id = id; }
    void setName(const QString &name) { m_name = name; }
    /// Equal bounds leave the count unlimited.
    void setBounds(qint64 lower, qint64 upper);

    void dodajPodProstor(Prostor *child);
    void dodajNadProstor(Prostor *parent);

signals:
    void novoStanje(long count);

public slots:
    void onUlaz(long n);
    void onIzlaz(long n);
    void postaviStanje(long count);

private:
    bool bounded() const { return m_lower != m_upper; }
    void announce(qint64 count);

    int m_id = -1;
    QString m_name = QStringLiteral("-");
    qint64 m_lower = 0;
    qint64 m_upper = 0;
    qint64 m_count = 0;
    qint32 m_hasChild = 0;
    qint32 m_hasParent = 0;
    Prostor *m_parent = nullptr;
    Prostor *m_child = nullptr;
};
