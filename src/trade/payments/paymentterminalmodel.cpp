/*
 * Presents the payment terminals as a table of five columns. The first call of the shared instance
 * loads the rows through the database helper, keyed by id; later server rows arrive as JSON and
 * are merged into the same map. Views read the cells back by row and column.
 */
#include "paymentterminalmodel.h"

#include <QIcon>

PaymentTerminalModel *PaymentTerminalModel::one = nullptr;

PaymentTerminalModel *PaymentTerminalModel::instance()
{
    return SyncTable::singleton(one, [](PaymentTerminalModel *model) { model->load(); });
}

PaymentTerminalModel::PaymentTerminalModel(QObject *parent)
    : SyncTableTemplate<PaymentTerminal>(parent)
{
    setObjectName(QStringLiteral("PaymentTerminalModel"));
}

int PaymentTerminalModel::columnCount(const QModelIndex &) const
{
    return 5;
}

QVariant PaymentTerminalModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // The row may have no terminal behind it, so the pointer is tested before its values are read.
    const PaymentTerminal *terminal = at(index.row());
    if (!terminal)
        return QVariant();
    if (role == Qt::DecorationRole)
        return index.column() == 1 ? QVariant(QIcon(QStringLiteral(":/RES/Payment.png"))) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0: return terminal->id();
    case 1: return terminal->value(QStringLiteral("name"));
    case 2: return terminal->value(QStringLiteral("subject_id"));
    // Converted to a number, so a NULL reads as 0 and still matches a filter on "0".
    case 3: return terminal->value(QStringLiteral("deleted")).toInt();
    case 4: return terminal->value(QStringLiteral("version")).toInt();
    default: return QVariant();
    }
}

void PaymentTerminalModel::load()
{
    QList<PaymentTerminal *> terminals;
    // A failed read returns before setMap, which leaves the rows held so far in place.
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM payment_terminal"),
                              "Učitavanje platnih terminala...", "Greska ucitavanja platnih terminala iz baze",
                              terminals))
        return;
    setMap(byId(terminals));
}

void PaymentTerminalModel::update(QJsonArray array, bool replace)
{
    qDebug() << objectName() << "json update" << array.size();
    mergeMap(jsonRecords(array), replace);
}
