// The site plan offscreen: point labels centred on their points, markers stacked by the
// point's angle in ascending document id order, labels and tooltips, redraws on resets
// of the presence model (a moved document keeps its marker, a removed one loses it),
// points reloaded without doubling labels, a click on the marker of a document that left
// the model, and the logged failures.
#include "access/control/documentgraphicsitem.h"
#include "access/control/locationform.h"
#include "access/control/presence.h"
#include "access/control/presencemodel.h"
#include "accessfixture.h"
#include "logcapture.h"
#include "tempworkdir.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QtTest>

namespace {
Presence *stayAt(int id, int location)
{
    auto *document = new Presence;
    document->setId(id);
    document->setStatus(QStringLiteral("open"));
    document->setLocationId(location);
    document->setCustomerId(30);
    document->insert(QStringLiteral("number"), id - 200);
    return document;
}

/// Registers `model` as "presence" for one test.
class RegisteredPresence
{
public:
    explicit RegisteredPresence(PresenceModel *model) { DocumentModel::registerModel(QStringLiteral("presence"), model); }
    ~RegisteredPresence() { DocumentModel::unregisterModel(QStringLiteral("presence")); }
};
} // namespace

class TestLocationForm : public AccessTestCase
{
    Q_OBJECT

private slots:
    void plan_data() { AccessFixture::sqliteOnly(); }
    void plan();
    void failures_data() { AccessFixture::sqliteOnly(); }
    void failures();
};

void TestLocationForm::plan()
{
    ACCESS_INSTALLATION();
    QVERIFY(AccessFixture::seed());
    // Points of owner 1: Parking at 50 %/20 % stacking up, Hala at 10 %/80 % stacking
    // right, a point without a subject at 90 %/50 % stacking down; one without an angle
    // and one of another owner are not shown.
    QVERIFY(BazaTestDatabase::exec(QStringLiteral(
        "INSERT INTO subject_graph (id, layer, parent_id, child_id, name, weight) VALUES "
        "(50, 'location', 1, 10, '50;20;0', 0), (51, 'location', 1, 11, '10;80;90', 0), "
        "(52, 'location', 1, 99, '90;50;180', 0), (53, 'location', 1, 12, '5;5', 0), "
        "(54, 'location', 2, 12, '1;1;0', 0)")));
    AccessFixture::reloadModels();
    TempWorkDir dir;
    LogCapture log;
    log.setQuiet(true);
    QImage plan(1000, 500, QImage::Format_RGB32);
    plan.fill(Qt::white);
    QVERIFY(plan.save(QStringLiteral("plan.png")));

    PresenceModel presence;
    RegisteredPresence registered(&presence);
    for (int id : { 203, 201, 202, 204, 205 })
        presence.addPresence(stayAt(id, id < 204 ? 10 : 11));
    presence.addPresence(stayAt(206, 0));
    presence.addPresence(stayAt(207, 12));
    presence.addPresence(stayAt(208, 99));

    LocationForm form;
    form.setMap(QStringLiteral("plan.png"));
    form.setLocation(QStringLiteral("1"));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Pronadjen dokument bez lokacije  206")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Nije definisana lokacija  12")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("nema polozaj x;y;ugao, preskocena:")));

    QStringList labels;
    for (QGraphicsSimpleTextItem *label : form.pointLabels()) {
        labels << QStringLiteral("%1@%2,%3").arg(label->text()).arg(qRound(label->sceneBoundingRect().center().x()))
                      .arg(qRound(label->sceneBoundingRect().center().y()));
    }
    QCOMPARE(labels, (QStringList { "Z1@500,100", "Z2@100,400", "@900,250" }));

    const auto placed = [&form](int id) {
        DocumentGraphicsItem *marker = form.markers().value(id);
        if (!marker)
            return QPointF(-1, -1);
        const QRectF picture = marker->boundingRect();
        return marker->pos() + QPointF(0.15 * picture.width(), 0.15 * picture.height());
    };
    QCOMPARE(form.markers().keys(), (QList<int> { 201, 202, 203, 204, 205, 208 }));
    QCOMPARE(placed(201), QPointF(500, 100));
    QCOMPARE(placed(202), QPointF(500, 50));
    QCOMPARE(placed(203), QPointF(500, 0));
    QCOMPARE(placed(204), QPointF(100, 400));
    QCOMPARE(placed(205), QPointF(149, 400));
    QCOMPARE(placed(208), QPointF(900, 250));
    // Parking has a colour: its markers show the location icon; Hala has none.
    QVERIFY(!form.markers().value(201)->pixmap().isNull());
    QVERIFY(form.markers().value(204)->pixmap().isNull());
    DocumentGraphicsItem *moved = form.markers().value(203);
    QCOMPARE(moved->toolTip(), QStringLiteral("Ana Anic"));
    const auto *number = static_cast<QGraphicsSimpleTextItem *>(moved->childItems().value(0));
    QCOMPARE(number->text(), QStringLiteral("3"));

    // Moved to Hala: the same marker, first there by id.
    Document *document = static_cast<Document *>(presence.map.value(203));
    document->setLocationId(11);
    presence.replace(203, document);
    QCOMPARE(form.markers().value(203), moved);
    QCOMPARE(moved->childItems().value(0), number);
    QCOMPARE(placed(203), QPointF(100, 400));
    QCOMPARE(placed(204), QPointF(149, 400));
    QCOMPARE(placed(205), QPointF(198, 400));

    // Removed without a redraw: its marker stays until the next one, and a click on it
    // only logs.
    DocumentGraphicsItem *gone = form.markers().value(202);
    presence.removePresence(202);
    QCOMPARE(form.markers().value(202), gone);
    QGraphicsSceneMouseEvent click(QEvent::GraphicsSceneMousePress);
    click.setButton(Qt::LeftButton);
    form.scene()->sendEvent(gone, &click);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Dokument 202 vise nije prisutan, klik na marker zanemaren")));
    form.scene()->sendEvent(form.markers().value(201), &click);
    QVERIFY(log.contains(QtDebugMsg, QStringLiteral("201 item pressed")));
    presence.replace(201, static_cast<Document *>(presence.map.value(201)));
    QVERIFY(!form.markers().contains(202));
    QCOMPARE(placed(201), QPointF(500, 100));

    // A reset of the relation model reloads the points in place of the old labels.
    const int items = form.scene()->items().size();
    SubjectGraphModel::instance()->loadTable(QStringLiteral("%"));
    QCOMPARE(form.pointLabels().size(), 3);
    QCOMPARE(form.scene()->items().size(), items);
}

void TestLocationForm::failures()
{
    ACCESS_INSTALLATION();
    AccessFixture::reloadModels();
    TempWorkDir dir;
    LogCapture log;
    log.setQuiet(true);
    LocationForm form;
    form.setLocation(QStringLiteral("1"));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Nije registrovan model dokumenta za prikaz na mapi")));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Map not loaded")));
    form.setMap(QStringLiteral("nema.png"));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Invalid map false")));
    QCOMPARE(form.map(), QStringLiteral("nema.png"));
    QVERIFY(form.markers().isEmpty());
}

QTEST_MAIN(TestLocationForm)
#include "tst_locationform.moc"
