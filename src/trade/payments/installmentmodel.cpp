/*
 * Shows the instalment plan of one document as a read-only table. load() reads the plan from the
 * database, stamps the document's id and replaces the rows, while data() formats the raw fields by
 * column and role. Whether an instalment is paid is not stored on its own but follows from its
 * payment date. total() adds up the rows held now, and setDocumentId() and dbDetach() tie the plan
 * to a document or free it for a copy.
 */
#include "installmentmodel.h"

#include "trade/payments/documentrows.h"

#include <QFont>

InstallmentModel::InstallmentModel(QObject *parent)
    : SyncTableTemplate<Installment>(parent)
{
    setObjectName(QStringLiteral("InstallmentModel"));
}

int InstallmentModel::columnCount(const QModelIndex &) const
{
    return 7;
}

// Without the selectable and editable flags, a view can neither select a cell nor open an editor
// on it.
Qt::ItemFlags InstallmentModel::flags(const QModelIndex &) const
{
    return Qt::ItemIsEnabled;
}

QVariant InstallmentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0: return tr("id");
    case 1: return tr("dokument id");
    case 2: return tr("datum rate");
    case 3: return tr("iznos");
    case 4: return tr("datum plaćanja");
    case 5: return tr("napomena");
    case 6: return tr("plaćena");
    default: return QVariant();
    }
}

QVariant InstallmentModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::TextAlignmentRole:
        // Checked before the range below, which would otherwise take in column 2 and align the due
        // date to the right.
        if (column == 2 || column == 5 || column == 6)
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        if (column >= 0 && column <= 4)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case Qt::FontRole: {
        // The paid column shows a check state and no text, so it gets no font of its own.
        if (column > 5)
            return QVariant();
        QFont font;
        // The amount stands out in a heavier weight than the other columns.
        if (column == 3)
            font.setWeight(75);
        return font;
    }
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    const Installment *row = at(index.row());
    if (!row)
        return QVariant();
    switch (column) {
    case 0: return row->id();
    case 1: return row->value(QStringLiteral("document_id"));
    case 2: return row->value(QStringLiteral("due_date"));
    // Shown with two decimals, so 33.5 reads "33.50". The stored amount keeps its full precision.
    case 3: return QString::number(row->value(QStringLiteral("amount")).toDouble(), 'f', 2);
    case 4: return row->value(QStringLiteral("payment_date"));
    case 5: return row->value(QStringLiteral("note")).toString();
    // Qt's check-state numbers: checked when paid.
    case 6: return row->value(QStringLiteral("payment_date")).isNull() ? 0 : 2;
    default: return QVariant();
    }
}

// Reads the instalments in the order of their ids. A failed query returns before the id or the
// rows change, so the previous plan stays.
void InstallmentModel::load(int documentId)
{
    qDebug() << objectName() << "Učitavanje rata...";
    QList<Installment *> installments;
    if (!selectRows(QStringLiteral("SELECT * FROM installment where document_id = ") + QString::number(documentId)
                        + QStringLiteral(" ORDER BY id ASC"),
                    installments)) {
        qCritical() << objectName() << "Greska ucitavanja rata iz baze";
        return;
    }
    setDocumentId(documentId);
    setMap(byId(installments));
}

// Amounts carry the sign of the plan, so a plan of -50 and -25 totals -75. An empty plan, or a
// NULL amount, adds 0.
double InstallmentModel::total() const
{
    double sum = 0;
    for (Record *row : rows)
        sum += row->value(QStringLiteral("amount")).toDouble();
    return sum;
}

// The rows get the id even when it has not changed, which reaches instalments added since the last
// call. The signal goes out only for a new id.
void InstallmentModel::setDocumentId(int documentId)
{
    DocumentRows::writeDocumentId(rows, documentId);
    if (documentId == m_documentId)
        return;
    m_documentId = documentId;
    emit documentIdChanged(documentId);
}

void InstallmentModel::dbDetach()
{
    // A plan replaced before the copy stays with the stored document.
    DocumentRows::detach(rows);
    // Drops the deletes still waiting in this model, so that saving the copy does not carry them
    // out on the original's rows.
    forgetPendingDeletes();
}
