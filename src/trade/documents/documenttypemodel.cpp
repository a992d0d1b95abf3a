#include "trade/documents/documenttypemodel.h"

#include <QFile>
#include <QIcon>

DocumentTypeModel *DocumentTypeModel::one = nullptr;

namespace {
/// A kind word's own image when the resources carry one, else the invoice image.
QString iconPath(const QString &type)
{
    const QString own = QStringLiteral(":/RES/document/%1.png").arg(type);
    return QFile::exists(own) ? own : QStringLiteral(":/RES/Invoice.png");
}
} // namespace

DocumentTypeModel *DocumentTypeModel::instance()
{
    return SyncTable::singleton(one, [](DocumentTypeModel *model) { model->load(); });
}

DocumentTypeModel::DocumentTypeModel(QObject *parent)
    : SyncTableTemplate<DocumentType>(parent)
{
    setObjectName(QStringLiteral("DocumentTypeModel"));
}

DocumentTypeModel::~DocumentTypeModel()
{
    if (one == this)
        one = nullptr;
}

int DocumentTypeModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant DocumentTypeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::DecorationRole))
        return QVariant();
    const DocumentType *type = at(index.row());
    if (!type)
        return QVariant();
    if (role == Qt::DecorationRole)
        return QIcon(iconPath(type->type()));
    switch (index.column()) {
    case 0: return type->id();
    case 1: return type->value(QStringLiteral("name")).toString();
    default: return QVariant();
    }
}

void DocumentTypeModel::load()
{
    qDebug() << objectName() << "Učitavanje vrsta dokumenata...";
    SqlQuery query(Baza::instance()->threadConnection());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM document_type where active > 0 ORDER BY active ASC"))) {
        qCritical() << objectName() << "Greska ucitavanja vrsta dokumenata iz baze";
        return;
    }
    QList<DocumentType *> types;
    while (query.next()) {
        auto *type = new DocumentType;
        type->loadRecord(query.record());
        qDebug() << objectName() << static_cast<const Record &>(*type);
        types.append(type);
    }
    // Rows come ordered by `active`; the model lists them by id all the same.
    setMap(byId(types));
}
