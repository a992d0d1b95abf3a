// The subject record: its accessors over NULL columns, the change test the synchroniser
// uses on a server copy, its log form, and the walks up the subject graph.
#include "logcapture.h"
#include "partnersfixture.h"

#include <QSqlQuery>
#include <QtTest>

namespace {
using Fields = QVariantMap;

Subject subjectOf(const Fields &fields)
{
    Subject subject;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        subject.insert(it.key(), it.value());
    return subject;
}

SubjectGraph *relation(int id, const QString &layer, int parent, int child)
{
    auto *row = new SubjectGraph;
    row->insert(QStringLiteral("id"), id);
    row->insert(QStringLiteral("layer"), layer);
    row->insert(QStringLiteral("parent_id"), parent);
    row->insert(QStringLiteral("child_id"), child);
    return row;
}

QList<int> ids(const QMap<int, Subject *> &subjects)
{
    return subjects.keys();
}
} // namespace

class TestSubject : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void nullColumnsReadAsEmpty_data() { TestDatabase::addDriverRows(); }
    void nullColumnsReadAsEmpty()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        PartnersFixture on(db);
        QVERIFY(on.ready);
        QVERIFY(PartnersFixture::exec(QStringLiteral("INSERT INTO subject (id, name) VALUES (4, ' Kupac ')")));
        QSqlQuery query(PartnersFixture::connection());
        QVERIFY(query.exec(QStringLiteral("SELECT * FROM subject")) && query.next());
        Subject subject;
        subject.loadRecord(query.record());

        QCOMPARE(subject.saveState(), Record::Saved);
        QCOMPARE(subject.id(), 4);
        QCOMPARE(subject.name(), QStringLiteral("Kupac"));
        QCOMPARE(subject.typeId(), 0);
        QCOMPARE(subject.dueDays(), 0);
        QCOMPARE(subject.version(), 0);
        QCOMPARE(subject.code(), QString());
        QCOMPARE(subject.vat(), QString());
        QCOMPARE(subject.type(), QString());
        QCOMPARE(subject.address(), QString());
        // The table's default, not the access-control word "active".
        QCOMPARE(subject.status(), QStringLiteral("aktivan"));

        // A pending change wins over the stored value; text that is no number reads as 0.
        subject.insert(QStringLiteral("due_days"), QStringLiteral("trideset"));
        subject.insert(QStringLiteral("type_id"), 2);
        QCOMPARE(subject.dueDays(), 0);
        QCOMPARE(subject.typeId(), 2);
        QCOMPARE(Subject().table, QStringLiteral("subject"));
        QCOMPARE(Subject().saveState(), Record::New);
    }

    void changeTest_data()
    {
        QTest::addColumn<Fields>("a");
        QTest::addColumn<Fields>("b");
        QTest::addColumn<bool>("greater");
        const Fields base { { "id", 5 }, { "version", 3 }, { "name", "A" } };
        auto with = [&base](const QString &key, const QVariant &value) {
            Fields fields = base;
            fields.insert(key, value);
            return fields;
        };
        QTest::newRow("same") << base << base << false;
        QTest::newRow("other id, whatever else differs")
            << with("id", 6) << Fields { { "id", 5 }, { "version", 9 }, { "name", "B" } } << false;
        QTest::newRow("higher version") << with("version", 5) << base << true;
        QTest::newRow("lower version") << base << with("version", 5) << true;
        QTest::newRow("name against NULL") << base << with("name", QVariant()) << true;
        QTest::newRow("NULL name against empty") << with("name", QVariant()) << with("name", "") << false;
        QTest::newRow("name case") << with("name", "a") << base << true;
        for (const char *column : { "code", "address", "type", "status", "vat" })
            QTest::newRow(column) << with(column, "x") << base << true;
        QTest::newRow("due days") << with("due_days", 30) << base << true;
        QTest::newRow("due days NULL against 0") << with("due_days", 0) << with("due_days", QVariant()) << false;
        QTest::newRow("type_id only") << with("type_id", 2) << with("type_id", 1) << false;
        QTest::newRow("property only") << with("property", "{\"a\":1}") << base << false;
        QTest::newRow("remote_id only") << with("remote_id", 77) << base << false;
    }
    void changeTest()
    {
        QFETCH(Fields, a);
        QFETCH(Fields, b);
        QFETCH(bool, greater);
        QCOMPARE(subjectOf(a) > subjectOf(b), greater);
    }

    void logForm()
    {
        LogCapture log;
        const Subject subject = subjectOf({ { "id", 7 }, { "name", "Kupac" } });
        qDebug() << subject;
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Subjekat: 7 - \"Kupac\"")));
    }

    // The walks read the shared models as loaded: no query runs.
    void parentsAndAncestors()
    {
        PartnersFixture::resetModels();
        auto *subjects = new SubjectModel;
        SubjectModel::one = subjects;
        for (int id : { 1, 2, 3, 4, 5, 6 })
            subjects->add(newSubject(id, QStringLiteral("S%1").arg(id)));
        auto *graph = new SubjectGraphModel;
        SubjectGraphModel::one = graph;
        // 1 -> 2 -> 3 in "group", 4 also a parent of 3 twice, 9 not loaded, a cycle 5 <-> 6,
        // and a "route" row that the "group" walk must not take.
        for (SubjectGraph *row : { relation(10, "group", 2, 3), relation(11, "group", 1, 2), relation(12, "group", 4, 3),
                                   relation(13, "group", 4, 3), relation(14, "group", 9, 3), relation(15, "route", 6, 3),
                                   relation(16, "group", 5, 6), relation(17, "group", 6, 5) })
            graph->add(row);

        Subject *three = static_cast<Subject *>(subjects->map.value(3));
        QCOMPARE(ids(three->parents(QStringLiteral("group"))), (QList<int> { 2, 4 }));
        QCOMPARE(three->parents(QStringLiteral("group")).value(2), subjects->map.value(2));
        QCOMPARE(ids(three->parents(QStringLiteral("Group"))), QList<int>());
        QCOMPARE(ids(three->parents(QStringLiteral("route"))), QList<int> { 6 });
        QVERIFY(three->ancestors(QStringLiteral("group"), 0).isEmpty());
        QCOMPARE(ids(three->ancestors(QStringLiteral("group"), 1)), (QList<int> { 2, 4 }));
        QCOMPARE(ids(three->ancestors(QStringLiteral("group"), 2)), (QList<int> { 1, 2, 4 }));
        QVERIFY(static_cast<Subject *>(subjects->map.value(1))->parents(QStringLiteral("group")).isEmpty());

        Subject *six = static_cast<Subject *>(subjects->map.value(6));
        QCOMPARE(ids(six->ancestors(QStringLiteral("group"), 1)), QList<int> { 5 });
        QCOMPARE(ids(six->ancestors(QStringLiteral("group"), 5)), (QList<int> { 5, 6 }));
        PartnersFixture::resetModels();
    }
};

QTEST_GUILESS_MAIN(TestSubject)
#include "tst_subject.moc"
