#include "pos/documents/document.h"

#include "pos/documents/documentitemmodel.h"

Document::Document(QObject *parent)
    : QObject(parent)
{
    table = QStringLiteral("document");
    documentItemModel = new DocumentItemModel(this);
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
