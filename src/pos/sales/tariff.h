#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTime>

#include <memory>
#include <vector>

class Document;
class Item;

/// Charges a stay by time: from the document's receipt date until now, cut into steps of
/// `interval` seconds, each step adding one unit of the item whose time window holds the
/// step's start (weekday and time of day), or of the first item outside every window. A
/// penalty tariff adds one unit of its first item whatever the stay. Built by configuration
/// rows (one `itemId` row per entry) and reached only through the meta-object system; GUI
/// thread. Owns its item records.
class Tariff : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(QString itemId READ itemId WRITE setItemId NOTIFY itemIdChanged)
    Q_PROPERTY(bool penalty READ penalty WRITE setPenalty NOTIFY penaltyChanged)
    Q_PROPERTY(int offset READ offset WRITE setOffset NOTIFY offsetChanged)
    Q_PROPERTY(QString remainTarrif READ remainTarrif WRITE setRemainTarrif NOTIFY remainTarrifChanged)

public:
    /// A time window of one item: weekday bit k (k = 0..6) is ISO weekday k + 1; it holds a
    /// moment when that bit is set and from <= time of day < to.
    struct Window
    {
        int itemIndex = 0;
        int mask = 255;
        QTime from;
        QTime to;
        /// "24:00" as the end: the window reaches midnight.
        bool untilMidnight = false;
        bool matches(const QDateTime &moment) const;
    };

    Q_INVOKABLE explicit Tariff(QObject *parent = nullptr);
    ~Tariff() override;

    Q_INVOKABLE int interval() const { return m_interval; }
    /// The entries written so far, joined by ",".
    Q_INVOKABLE QString itemId() const { return m_entries.join(QLatin1Char(',')); }
    Q_INVOKABLE bool penalty() const { return m_penalty; }
    int offset() const { return m_offset; }
    QString remainTarrif() const { return m_remainTarrif; }
    Tariff *remainTarrifObject() const { return m_remainTarrifObject; }

    int itemCount() const { return static_cast<int>(m_items.size()); }
    Item *item(int index) const;
    QList<Window> windows() const { return m_windows; }

    /// The position in the items of the item charged for a step starting at `moment`.
    Q_INVOKABLE int itemIndex(QDateTime moment) const;
    /// Adds the stay's steps to the document's lines and sets its due date to the end of
    /// the last charged step.
    Q_INVOKABLE void appendItemsTo(Document *document);
    /// Logs, minute by minute over the next `days`, the item each moment would be charged.
    Q_INVOKABLE void testDays(double days);

signals:
    void intervalChanged(int interval);
    void itemIdChanged(QString itemId);
    void penaltyChanged(bool penalty);
    void offsetChanged(int offset);
    void remainTarrifChanged(QString remainTarrif);

public slots:
    void setInterval(int interval);
    /// Adds one entry: "id", or "id-from-to[-mask]" with times "HH:mm[:ss]".
    void setItemId(QString itemId);
    void setPenalty(bool penalty);
    void setOffset(int offset);
    void setRemainTarrif(QString remainTarrif);

private:
    bool parseWindow(const QStringList &parts, Window *window) const;

    std::vector<std::unique_ptr<Item>> m_items;
    QList<Window> m_windows;
    QStringList m_entries;
    int m_interval = 3600;
    int m_offset = 0;
    bool m_penalty = false;
    QString m_remainTarrif;
    QPointer<Tariff> m_remainTarrifObject;
};
