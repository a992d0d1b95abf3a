// The document factory: the first one constructed gives every new document its defaults.
// The factory is process-wide, so the cases run in order: none yet, then two, then none
// again once the registered one is gone.
#include "core/systemclock.h"
#include "logcapture.h"
#include "trade/documents/document.h"
#include "trade/documents/documentfactory.h"

#include <QtTest>

namespace {
/// Stands in for the POS engine: an object first, the factory second.
class Engine : public QObject, public DocumentFactory
{
    Q_OBJECT

public:
    // The type id marks the documents this engine has set up, so a test can tell which of two
    // engines did it.
    explicit Engine(int typeId)
        : m_typeId(typeId)
    {
    }
    void initDocument(Document *document) override
    {
        document->insert(QStringLiteral("type_id"), m_typeId);
        document->insert(QStringLiteral("issue_date"), SystemClock::now());
        document->insert(QStringLiteral("status"), QStringLiteral("open"));
        ++calls;
    }
    // Shows whether this engine was asked at all, and how often.
    int calls = 0;

private:
    int m_typeId;
};
} // namespace

class TestDocumentFactory : public QObject
{
    Q_OBJECT

private slots:
    // Has to stay the first case, since it needs a process in which no factory has been
    // constructed. init() then changes nothing and logs nothing.
    void withoutFactory()
    {
        LogCapture log;
        log.setQuiet(true);
        Document document;
        const QByteArray made = document.toJson();
        log.clear();
        // Called by name, as Qt's meta-object system does. If init() could not be invoked that
        // way, Qt would log a warning and the check for an empty log would fail.
        QMetaObject::invokeMethod(&document, "init");
        QCOMPARE(document.toJson(), made);
        QVERIFY(log.entries().isEmpty());
    }

    void firstConstructedWins()
    {
        // With the clock fixed, the issue date set in init() equals the now() it is compared with
        // later.
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 30)));
        LogCapture log;
        log.setQuiet(true);
        Engine engine(1);
        // The factory is the second base, so its address differs from the object's; the cast makes
        // the pointers comparable.
        QCOMPARE(DocumentFactory::one, static_cast<DocumentFactory *>(&engine));
        QCOMPARE(engine.qt_metacast("DocumentFactory"), static_cast<void *>(static_cast<DocumentFactory *>(&engine)));
        QVERIFY(log.entries().isEmpty());

        // A second factory is only reported in the log. The first one stays registered and is the
        // only one asked.
        Engine sync(2);
        QCOMPARE(DocumentFactory::one, static_cast<DocumentFactory *>(&engine));
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Vec postoji jedna instanca Document Factory ")), 1);

        Document document;
        document.init();
        QCOMPARE(engine.calls, 1);
        QCOMPARE(sync.calls, 0);
        QCOMPARE(document.value(QStringLiteral("type_id")).toInt(), 1);
        QCOMPARE(document.status(), QStringLiteral("open"));
        QCOMPARE(document.value(QStringLiteral("issue_date")).toDateTime(), SystemClock::now());
        SystemClock::reset();
    }

    void goneFactoryIsForgotten()
    {
        LogCapture log;
        log.setQuiet(true);
        {
            // The inner block ends the engine's life before the checks. That it gets registered at
            // all shows that the engines of the previous case were forgotten.
            Engine engine(3);
            QCOMPARE(DocumentFactory::one, static_cast<DocumentFactory *>(&engine));
        }
        QVERIFY(!DocumentFactory::one);
        Document document;
        const QByteArray made = document.toJson();
        // With the pointer cleared, init() leaves the document as constructed and does not call
        // the destroyed engine.
        document.init();
        QCOMPARE(document.toJson(), made);
    }
};

QTEST_MAIN(TestDocumentFactory)
#include "tst_documentfactory.moc"
