#include "access/control/locationform.h"

#include "access/control/documentgraphicsitem.h"
#include "db/subjectgraph.h"
#include "trade/documents/documentmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectgraphmodel.h"
#include "trade/partners/subjectmodel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QIcon>
#include <QtMath>

namespace {
/// Markers are drawn at this scale of their picture; their labels at its inverse.
constexpr double kLocationMarkerScale = 0.3;
constexpr double kLocationLabelScale = 3.3333333333333335;
/// How far apart markers at one point stack, in scene units.
constexpr double kLocationStackStep = 50;
} // namespace

LocationForm::LocationForm(QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LocationForm"));
    resize(552, 412);
    setWindowIcon(QIcon(QStringLiteral(":/RES/map.png")));
    setWindowTitle(QCoreApplication::translate("LocationForm", "Form"));
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_view = new QGraphicsView(this);
    m_view->setObjectName(QStringLiteral("graphicsView"));
    layout->addWidget(m_view);
    m_scene = new QGraphicsScene(this);
    m_view->setScene(m_scene);
}

LocationForm::LocationForm()
    : LocationForm(nullptr)
{
}

LocationForm::~LocationForm() = default;

void LocationForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitView();
}

void LocationForm::fitView()
{
    m_view->fitInView(m_scene->itemsBoundingRect(), Qt::KeepAspectRatio);
}

void LocationForm::setMap(QString map)
{
    if (map == m_map)
        return;
    QPixmap picture;
    if (!picture.load(map)) {
        qCritical() << objectName() << "Invalid map" << (QFile::exists(map) ? "true" : "false") << QDir::currentPath();
    }
    m_mapItem = std::make_unique<QGraphicsPixmapItem>(picture);
    // A new plan replaces the one drawn before.
    delete m_plan;
    m_plan = m_scene->addPixmap(picture);
    m_plan->setZValue(-1);
    fitView();
    m_map = map;
    emit mapChanged(map);
    fitView();
}

void LocationForm::setLocation(QString location)
{
    if (location == m_location)
        return;
    m_location = location;
    emit locationChanged(location);
    DocumentModel *presence = DocumentModel::registeredModel(QStringLiteral("presence"));
    if (presence) {
        if (m_presence && m_presence != presence)
            disconnect(m_presence, nullptr, this, nullptr);
        m_presence = presence;
        connect(presence, &QAbstractItemModel::dataChanged, this, &LocationForm::updateScene, Qt::UniqueConnection);
        connect(presence, &QAbstractItemModel::modelReset, this, &LocationForm::updateScene, Qt::UniqueConnection);
    } else {
        qCritical() << objectName() << "Nije registrovan model dokumenta za prikaz na mapi";
    }
    connect(SubjectGraphModel::instance(), &QAbstractItemModel::modelReset, this, &LocationForm::loadLocation,
            Qt::UniqueConnection);
    loadLocation();
}

QPoint LocationForm::planPosition(const Point &point) const
{
    const QRectF plan = m_mapItem->boundingRect();
    return QPoint(int(point.x * plan.width() / 100), int(point.y * plan.height() / 100));
}

void LocationForm::loadLocation()
{
    if (!m_mapItem) {
        qCritical() << objectName() << "Map not loaded";
        return;
    }
    qDeleteAll(m_labels);
    m_labels.clear();
    m_points.clear();
    const int owner = m_location.toInt();
    SubjectModel *subjects = SubjectModel::instance();
    for (const Record *record : qAsConst(SubjectGraphModel::instance()->rows)) {
        const auto *relation = static_cast<const SubjectGraph *>(record);
        if (relation->layer() != QLatin1String("location") || relation->parentId() != owner)
            continue;
        const int pointId = relation->childId();
        const QString text = relation->name();
        const QStringList parts = text.split(QLatin1Char(';'));
        if (parts.size() < 3) {
            qWarning() << objectName() << "Tacka" << pointId << "nema polozaj x;y;ugao, preskocena:" << text;
            continue;
        }
        const Point point { parts.at(0).trimmed().toDouble(), parts.at(1).trimmed().toDouble(),
                            parts.at(2).trimmed().toDouble() };
        m_points.insert(pointId, point);
        qDebug() << objectName() << "Loading point " << pointId << text;
        const QPoint at = planPosition(point);
        const auto *subject = static_cast<const Subject *>(subjects->map.value(pointId));
        QGraphicsSimpleTextItem *label = m_scene->addSimpleText(subject ? subject->code() : QString());
        const QRectF box = label->boundingRect();
        label->setPos(at.x() - box.width() / 2, at.y() - box.height() / 2);
        m_labels << label;
    }
    updateScene();
}

DocumentGraphicsItem *LocationForm::newMarker(Document *document)
{
    auto *marker = new DocumentGraphicsItem(QPixmap(QStringLiteral(":/color/star_red.png")));
    marker->setDocument(document, m_presence);
    marker->setScale(kLocationMarkerScale);
    marker->setToolTip(document->customerName());
    m_scene->addItem(marker);
    auto *label = new QGraphicsSimpleTextItem(QString::number(document->number()), marker);
    const QRectF picture = marker->boundingRect();
    const QRectF box = label->boundingRect();
    label->setPos(picture.center());
    label->moveBy(-box.width() / 2 / kLocationMarkerScale, -box.height() / 2 / kLocationMarkerScale);
    label->setScale(kLocationLabelScale);
    return marker;
}

void LocationForm::updateScene()
{
    QMap<int, DocumentGraphicsItem *> markers;
    if (m_presence) {
        for (Record *record : qAsConst(m_presence->rows)) {
            auto *document = static_cast<Document *>(record);
            const int id = document->id();
            if (DocumentGraphicsItem *kept = m_markers.take(id)) {
                markers.insert(id, kept);
            } else if (document->locationId() == 0) {
                qWarning() << objectName() << "Pronadjen dokument bez lokacije " << id;
            } else if (m_points.contains(document->locationId())) {
                markers.insert(id, newMarker(document));
            } else {
                qWarning() << objectName() << "Nije definisana lokacija " << document->locationId();
            }
        }
    }
    // The documents that left the model take their markers with them.
    qDeleteAll(m_markers);
    m_markers.clear();

    QHash<int, int> stacked;
    for (auto it = markers.begin(); it != markers.end(); ++it) {
        DocumentGraphicsItem *marker = it.value();
        Document *document = marker->document();
        const int location = document ? document->locationId() : 0;
        if (location == 0 || !m_points.contains(location)) {
            delete marker;
            continue;
        }
        const int row = m_presence->rows.indexOf(document);
        const QIcon icon = qvariant_cast<QIcon>(m_presence->index(row, 2).data(Qt::DecorationRole));
        marker->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(256, 256, QIcon::Normal, QIcon::Off));
        const int k = stacked.value(location);
        const Point point = m_points.value(location);
        const QPoint at = planPosition(point);
        const double theta = point.angle * 3.1415 / 180;
        const int dx = int(kLocationStackStep * qSin(theta));
        const int dy = int(-kLocationStackStep * qCos(theta));
        const QRectF picture = marker->boundingRect();
        marker->setPos(k * dx + at.x() - 0.15 * picture.width(), k * dy + at.y() - 0.15 * picture.height());
        stacked.insert(location, k + 1);
        m_markers.insert(it.key(), marker);
    }
    fitView();
}
