#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class Document;
class DocumentGraphicsItem;
class DocumentModel;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsView;

/// The site plan: a picture with the location points of one subject (relations of layer
/// "location", "x;y;angle" in their name: percentages of the plan and the direction in
/// which markers stack) and a marker per open presence document at its point, labelled
/// with the document number, the customer as tooltip. Follows the "presence" document
/// model (redrawn on its resets and data changes) and the relation model (points reloaded
/// on its reset). GUI thread.
class LocationForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString map READ map WRITE setMap NOTIFY mapChanged)
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY locationChanged)

public:
    Q_INVOKABLE explicit LocationForm(QWidget *parent);
    Q_INVOKABLE LocationForm();
    ~LocationForm() override;

    QString map() const { return m_map; }
    QString location() const { return m_location; }

    QGraphicsScene *scene() const { return m_scene; }
    /// The markers by document id, as the last redraw placed them.
    QMap<int, DocumentGraphicsItem *> markers() const { return m_markers; }
    /// The point labels of the last load.
    QList<QGraphicsSimpleTextItem *> pointLabels() const { return m_labels; }

signals:
    void mapChanged(QString map);
    void locationChanged(QString location);

public slots:
    void setMap(QString map);
    void setLocation(QString location);
    void loadLocation();
    void updateScene();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Point
    {
        double x = 0;
        double y = 0;
        double angle = 0;
    };
    /// The point's place on the plan in scene units, truncated as markers are placed.
    QPoint planPosition(const Point &point) const;
    void fitView();
    DocumentGraphicsItem *newMarker(Document *document);

    QString m_map;
    QString m_location;
    QGraphicsView *m_view = nullptr;
    QGraphicsScene *m_scene = nullptr;
    std::unique_ptr<QGraphicsPixmapItem> m_mapItem;
    QGraphicsPixmapItem *m_plan = nullptr;
    QPointer<DocumentModel> m_presence;
    QMap<int, DocumentGraphicsItem *> m_markers;
    QHash<int, Point> m_points;
    QList<QGraphicsSimpleTextItem *> m_labels;
};
