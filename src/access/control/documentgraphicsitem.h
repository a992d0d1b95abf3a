#pragma once

#include <QGraphicsPixmapItem>
#include <QPointer>

class Document;
class DocumentModel;

/// A marker on the site plan: one open presence document at its location point. It keeps
/// the document's id and the model that holds it, never a bare pointer: the model frees a
/// document that leaves it, while the marker stays until the plan's next redraw, so a
/// click looks the document up again and, when it is gone, only logs. Owned by the scene.
class DocumentGraphicsItem : public QGraphicsPixmapItem
{
public:
    DocumentGraphicsItem(const QPixmap &pixmap, QGraphicsItem *parent = nullptr);

    void setDocument(Document *document, DocumentModel *model);
    int documentId() const { return m_documentId; }
    /// The document while its model still holds it, else null.
    Document *document() const;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    int m_documentId = 0;
    QPointer<DocumentModel> m_model;
};
