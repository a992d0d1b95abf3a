#include "pos/documents/document.h"

#include "pos/documents/documentfactory.h"
#include "pos/documents/documentgraphmodel.h"
#include "pos/documents/documentitemmodel.h"
#include "pos/documents/documentoptionmodel.h"

Document::Document(QObject *parent)
    : QObject(parent)
{
    table = QStringLiteral("document");
    documentItemModel = new DocumentItemModel(this);
    documentGraphModel = new DocumentGraphModel(this);
}

Document::~Document() = default;

QString Document::status() const
{
    return value(QStringLiteral("status")).toString();
}

double Document::total() const
{
    return documentItemModel ? documentItemModel->total() : 0;
}

void Document::setDocumentOptionId(int documentOptionId)
{
    insert(QStringLiteral("document_option_id"), documentOptionId ? QVariant(documentOptionId) : QVariant());
}

QString Document::documentOption() const
{
    const int id = value(QStringLiteral("document_option_id")).toInt();
    if (id == 0)
        return QString();
    if (const Record *option = DocumentOptionModel::instance()->map.value(id))
        return option->name();
    return QStringLiteral("NIJE PRONAĐEN RAZLOG POVRATA ") + QString::number(id);
}

void Document::init()
{
    if (DocumentFactory::one)
        DocumentFactory::one->initDocument(this);
}
