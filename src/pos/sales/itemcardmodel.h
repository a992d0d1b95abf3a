#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>
#include <QVector>

class QSqlQuery;

/// The item card's lines: the completed document lines of one item (or of every item) issued
/// in a half-open period, for one store or every store (0), read a page of `pageSize` rows at
/// a time as the view asks for more (`canFetchMore`, `fetchMore`), so that the first rows of a
/// long period show at once. The period is first narrowed to the ids of its documents; the
/// pages then follow the lines in document and line order, each starting after the last line
/// read. Columns as the card shows them: the document's id, its date, the item's code, the
/// line's description, the document's description, the quantity and the amount. GUI thread,
/// on the connection given.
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
    /// The statement of the period's document ids on the driver of `db`.
    static QString boundsStatement(const QSqlDatabase &db);

private:
    /// Reads the page after the last line read into `rows`.
    bool readPage(QVector<QVariantList> *rows);
    void bindPeriod(QSqlQuery &query) const;

    QSqlDatabase m_db;
    int m_storeId = 0;
    int m_itemId = 0;
    QDateTime m_from;
    QDateTime m_to;
    qint64 m_lastDocument = 0;
    qint64 m_afterDocument = 0;
    qint64 m_afterLine = 0;
    bool m_more = false;
    QStringList m_headers;
    QVector<QVariantList> m_rows;
};
