/*
 * Keeps the discount rows of one document line: reads them from the table, compares and merges
 * them with another line's, drops empty ones and sums their amounts. The sum is taken from the
 * rows on each call, while the base value is handed in from outside and only stored. Merging pairs
 * rows by position, so equals() has to accept both lists first.
 */
#include "trade/documents/documentitemdiscountmodel.h"

#include "core/money.h"

#include <QtMath>

DocumentItemDiscountModel::DocumentItemDiscountModel(QObject *parent)
    : SyncTableTemplate<DocumentItemDiscount>(parent)
{
    setObjectName(QStringLiteral("DocumentItemDiscountModel"));
}

QModelIndex DocumentItemDiscountModel::index(int, int, const QModelIndex &) const
{
    // An invalid index for every position: rows are reached through the list, not through model
    // indexes.
    return QModelIndex();
}

QModelIndex DocumentItemDiscountModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int DocumentItemDiscountModel::columnCount(const QModelIndex &) const
{
    return 6;
}

QVariant DocumentItemDiscountModel::data(const QModelIndex &, int) const
{
    return QVariant();
}

void DocumentItemDiscountModel::load(int documentItemId)
{
    qDebug() << objectName() << "Učitavanje popusta za stavku...";
    // The id is an integer formatted here: nothing else reaches the statement.
    QList<DocumentItemDiscount *> loaded;
    // Rows are collected in a local list, so a failed select leaves the current rows and line id
    // untouched.
    if (!selectRows(QStringLiteral("SELECT * FROM document_item_discount where document_item_id = ")
                        + QString::number(documentItemId),
                    loaded)) {
        qCritical() << objectName() << "Greska ucitavanja popusta za stavku iz baze";
        return;
    }
    m_documentItemId = documentItemId;
    setMap(byId(loaded));
}

void DocumentItemDiscountModel::setDocumentItemId(int documentItemId)
{
    // Each row carries the line's id in its own column, so all are rewritten here; otherwise a
    // later save would keep them under the former line.
    for (Record *row : qAsConst(rows))
        row->insert(QStringLiteral("document_item_id"), documentItemId);
    m_documentItemId = documentItemId;
}

// Rows are compared by position, so the same discounts in another order do not match. Fixed
// amounts are not compared, because mergeModel() adds them up.
bool DocumentItemDiscountModel::equals(DocumentItemDiscountModel *other) const
{
    if (rows.size() != other->rows.size()) {
        qDebug() << "Broj stavki podidpusta se ne poklapa";
        return false;
    }
    for (int i = 0; i < rows.size(); ++i) {
        const auto *a = static_cast<const DocumentItemDiscount *>(rows.at(i));
        const auto *b = static_cast<const DocumentItemDiscount *>(other->rows.at(i));
        if (a->discountId() != b->discountId()) {
            qDebug() << "Primijenjeni popust id se ne poklapa";
            return false;
        }
        if (a->applyMode() != b->applyMode()) {
            qDebug() << "Način primjene popusta se ne poklapa";
            return false;
        }
        // A NaN percent is no zero either, and never equal to anything.
        const double percent = a->percent();
        if (!Money::isZero(percent) && !(qAbs(percent - b->percent()) <= 1e-12)) {
            qDebug() << "Procenat popusta se ne poklapa";
            return false;
        }
    }
    qDebug() << "Primijenjeni popusti su identični";
    return true;
}

void DocumentItemDiscountModel::mergeModel(DocumentItemDiscountModel *other)
{
    // Only `equals` lists (same length) are merged by the lines model; a shorter other list
    // adds nothing to the rows it lacks.
    const int count = qMin(rows.size(), other ? other->rows.size() : 0);
    for (int i = 0; i < count; ++i) {
        auto *row = static_cast<DocumentItemDiscount *>(rows.at(i));
        // A percent row keeps its amount, which depends on the line's value and is not additive
        // here. Fixed amounts are summed: 2.00 and 3.50 become 5.50.
        if (!Money::isZero(row->percent()))
            continue;
        const double theirs = static_cast<DocumentItemDiscount *>(other->rows.at(i))->amount();
        qDebug() << objectName() << "spajanje popusta " << row->amount() << theirs;
        row->setAmount(row->amount() + theirs);
    }
}

void DocumentItemDiscountModel::clearEmptyDiscounts()
{
    // Runs backwards so that a removal does not shift the rows still to be visited.
    for (int i = rows.size() - 1; i >= 0; --i) {
        auto *row = static_cast<DocumentItemDiscount *>(rows.at(i));
        if (!Money::isZero(row->amount()) || !Money::isZero(row->percent()))
            continue;
        const int id = row->id();
        // A row the table refuses to delete stays in the list, keeping memory and table alike.
        if (!row->dbDelete())
            continue;
        beginRemoveRows(QModelIndex(), i, i);
        rows.removeAt(i);
        // The map may hold a different row under this id, so the entry goes only if it is this
        // one.
        if (map.value(id) == row)
            map.remove(id);
        endRemoveRows();
        SyncTable::release(row, this);
    }
}

double DocumentItemDiscountModel::discount() const
{
    double sum = 0;
    for (const Record *row : rows)
        sum += static_cast<const DocumentItemDiscount *>(row)->amount();
    return sum;
}

// Not clamped: base 100 with rows of 10 and 5 gives 85, but rows above the base give a negative
// value.
double DocumentItemDiscountModel::discountedValue() const
{
    return m_baseValue - discount();
}

void DocumentItemDiscountModel::setBaseValue(double baseValue)
{
    // NaN differs from everything, itself included.
    if (baseValue == m_baseValue)
        return;
    // Stored before the signal, so a directly connected slot calling discountedValue() gets the
    // new base.
    m_baseValue = baseValue;
    emit baseValueChanged(baseValue);
}
