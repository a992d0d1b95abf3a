#include "access/control/documentgraphicsitem.h"

#include "trade/documents/documentmodel.h"

#include <QDebug>

DocumentGraphicsItem::DocumentGraphicsItem(const QPixmap &pixmap, QGraphicsItem *parent)
    : QGraphicsPixmapItem(pixmap, parent)
{
}

void DocumentGraphicsItem::setDocument(Document *document, DocumentModel *model)
{
    m_documentId = document ? document->id() : 0;
    m_model = model;
}

Document *DocumentGraphicsItem::document() const
{
    if (!m_model)
        return nullptr;
    return static_cast<Document *>(m_model->map.value(m_documentId));
}

void DocumentGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent *)
{
    if (!document()) {
        qWarning() << "Dokument" << m_documentId << "vise nije prisutan, klik na marker zanemaren";
        return;
    }
    qDebug() << m_documentId << "item pressed";
}
