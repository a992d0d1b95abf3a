#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QPair>
#include <QSqlDatabase>
#include <QStringList>
#include <QVector>

class QSqlQuery;

/// The item card's lines: the completed document lines of one item (or of every item) issued
/// in a half-open period, for one store or every store (0), read a page of `pageSize` rows at
/// a time as the view asks for more (`canFetchMore`, `fetchMore`), so that the first rows of a
/// long period show at once. The period is first narrowed to the ids of its documents, as
/// runs of ids without wide gaps (ids do not follow the dates: a document written later for
/// a past day); the pages then follow the lines in document and line order, run by run,
/// each starting after the last line read. Columns as the card shows them: the document's id, its date, the item's
/// code, the line's description, the document's description, the quantity and the amount. GUI thread, on the connection
/// given.
class ItemCardModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static const int pageSize = 256;

    explicit ItemCardModel(QObject *parent = nullptr);

    /// Starts listing anew; `itemId` 0 lists every item. False (logged) when a statement
    /// failed; the model is then empty.
    bool load(const QSqlDatabase &db, int storeId, int itemId, const QDateTime &from, const QDateTime &to);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

    /// The statement of one page, for `itemId` 0 or one item, on the driver of `db`.
    static QString pageStatement(const QSqlDatabase &db, bool oneItem);
    /// The statement of the period's lowest and highest document id and their count on the
    /// driver of `db`; with `everyId`, of every id of the period.
    static QString boundsStatement(const QSqlDatabase &db, bool everyId = false);

private:
    /// Reads the page after the last line read into `rows`, run after run.
    bool readPage(QVector<QVariantList> *rows);
    /// Reads up to `wanted` lines of the current run into `rows`, adding their count to `read`.
    bool readRun(QVector<QVariantList> *rows, int wanted, int *read);
    /// The period's document ids as runs [first, last] without wide gaps, in order.
    static QVector<QPair<qint64, qint64>> runsOf(QVector<qint64> ids);
    /// Makes the next run the one the pages walk.
    void startRun();
    void bindPeriod(QSqlQuery &query) const;

    QSqlDatabase m_db;
    int m_storeId = 0;
    int m_itemId = 0;
    QDateTime m_from;
    QDateTime m_to;
    qint64 m_lastDocument = 0;
    qint64 m_afterDocument = 0;
    qint64 m_afterLine = 0;
    QVector<QPair<qint64, qint64>> m_runs;
    bool m_more = false;
    QStringList m_headers;
    QVector<QVariantList> m_rows;
};
