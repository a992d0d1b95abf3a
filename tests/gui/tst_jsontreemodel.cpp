// The JSON tree model that edits any document, and the installation's "config.json".
#include "gui/jsonconfig.h"
#include "gui/qjsonmodel.h"
#include "logcapture.h"
#include "tempworkdir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSysInfo>
#include <QtTest>

namespace {
QJsonObject readConfigFile()
{
    QFile file(QStringLiteral("config.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeConfigFile(const QByteArray &text)
{
    QFile file(QStringLiteral("config.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}
} // namespace

class TestJsonTreeModel : public QObject
{
    Q_OBJECT

private slots:
    void arrayLoadsWithPositionsAndTypesAndWritesBackStrings()
    {
        QJsonModel model(QByteArray(R"([10, "x"])"));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.index(0, 0).data(), QVariant(QStringLiteral("0")));
        QCOMPARE(model.index(0, 1).data(), QVariant(QStringLiteral("10")));
        QCOMPARE(model.index(1, 0).data(), QVariant(QStringLiteral("1")));
        QCOMPARE(model.index(1, 1).data(), QVariant(QStringLiteral("x")));
        const auto *first = static_cast<QJsonTreeItem *>(model.index(0, 0).internalPointer());
        QCOMPARE(first->type(), QJsonValue::Double);
        QCOMPARE(first->parent()->type(), QJsonValue::Array);
        QCOMPARE(first->parent()->key(), QStringLiteral("root"));
        QCOMPARE(model.json().toJson(QJsonDocument::Compact), QByteArray(R"(["10","x"])"));
    }

    void objectMembersAreSortedAndScalarsComeBackAsText()
    {
        QJsonModel model(QByteArray(R"({"b":{"n":1,"t":true,"z":null,"d":2.5},"a":[{"k":"v"}]})"));
        QCOMPARE(model.index(0, 0).data(), QVariant(QStringLiteral("a")));
        QCOMPARE(model.index(1, 0).data(), QVariant(QStringLiteral("b")));
        QCOMPARE(model.index(0, 1).data(), QVariant(QString())); // arrays and objects have no value text

        const QModelIndex b = model.index(1, 0);
        QCOMPARE(model.rowCount(b), 4);
        QCOMPARE(model.rowCount(model.index(1, 1)), 0);
        QStringList pairs;
        for (int row = 0; row < model.rowCount(b); ++row)
            pairs << model.index(row, 0, b).data().toString() + "=" + model.index(row, 1, b).data().toString();
        QCOMPARE(pairs, (QStringList{"d=2.5", "n=1", "t=true", "z="}));
        QCOMPARE(model.parent(model.index(2, 1, b)), b);
        QVERIFY(!model.parent(b).isValid());

        const QModelIndex inner = model.index(0, 0, model.index(0, 0));
        QCOMPARE(model.index(0, 1, inner).data(), QVariant(QStringLiteral("v")));
        QCOMPARE(model.parent(model.index(0, 1, inner)).internalPointer(), inner.internalPointer());

        QCOMPARE(model.json().toJson(QJsonDocument::Compact),
                 QByteArray(R"({"a":[{"k":"v"}],"b":{"d":"2.5","n":"1","t":"true","z":""}})"));
    }

    void onlyLeafValuesAreEditable()
    {
        QJsonModel model(QByteArray(R"({"list":[1],"name":"Kasa 1","sub":{}})"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const QModelIndex nameKey = model.index(1, 0);
        const QModelIndex nameValue = model.index(1, 1);

        QVERIFY(!model.setData(nameKey, QStringLiteral("other")));
        QVERIFY(!model.setData(nameValue, QStringLiteral("other"), Qt::DisplayRole));
        QCOMPARE(nameKey.data(), QVariant(QStringLiteral("name")));
        QCOMPARE(changed.count(), 0);

        QVERIFY(model.setData(nameValue, QStringLiteral("Kasa 2")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), nameValue);
        QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{Qt::EditRole});
        QCOMPARE(nameValue.data(Qt::EditRole), QVariant(QStringLiteral("Kasa 2")));
        QVERIFY(!nameKey.data(Qt::EditRole).isValid());

        QVERIFY(model.flags(nameValue) & Qt::ItemIsEditable);
        QVERIFY(!(model.flags(nameKey) & Qt::ItemIsEditable));
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable)); // array
        QVERIFY(!(model.flags(model.index(2, 1)) & Qt::ItemIsEditable)); // object
        QVERIFY(model.flags(model.index(0, 1, model.index(0, 0))) & Qt::ItemIsEditable);
        QCOMPARE(model.json().object().value("name").toString(), QStringLiteral("Kasa 2"));
    }

    void textThatIsNotJsonKeepsTheTree()
    {
        LogCapture log;
        log.setQuiet(true);
        QJsonModel model(QByteArray(R"({"a":1})"));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QVERIFY(!model.loadJson("{not json"));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(log.contains(QtDebugMsg, "bool QJsonModel::loadJson(const QByteArray&) cannot load json"));
        QVERIFY(!model.load(QStringLiteral("/nonexistent/file.json")));
        QCOMPARE(model.rowCount(), 1);

        QBuffer buffer;
        buffer.setData(R"({"x":1,"y":2})");
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QVERIFY(model.load(&buffer));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 2);
    }

    void headerCaptionsAreKeyAndValue()
    {
        QJsonModel model;
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole), QVariant(QStringLiteral("key")));
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole), QVariant(QStringLiteral("value")));
        QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole), QVariant(QString()));
        QVERIFY(!model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::EditRole).isValid());
    }

    void aFileIsLoadedByName()
    {
        TempWorkDir dir;
        QFile file(dir.filePath("plan.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"areas":[{"name":"A"}]})");
        file.close();
        QJsonModel model(dir.filePath("plan.json"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, 0).data(), QVariant(QStringLiteral("areas")));
    }

    void loadingWithoutAFileWritesTheDefaults()
    {
        TempWorkDir dir;
        JsonConfig config;
        QSignalSpy url(&config, &JsonConfig::urlChanged);
        config.loadConfig();
        const QJsonObject written = readConfigFile();
        QCOMPARE(written.keys(), (QStringList{"name", "url", "uuid"}));
        QCOMPARE(written.value("name").toString(), QSysInfo::machineHostName());
        QCOMPARE(written.value("url").toString(), QStringLiteral("ws://localhost:4483"));
        const QString machineId = QString::fromLatin1(QSysInfo::machineUniqueId());
        if (!machineId.isEmpty())
            QCOMPARE(written.value("uuid").toString(), machineId);
        else
            QVERIFY(!QUuid::fromString(written.value("uuid").toString()).isNull());

        QCOMPARE(config.name(), QSysInfo::machineHostName());
        QCOMPARE(config.url(), QStringLiteral("ws://localhost:4483"));
        QCOMPARE(config.uuid(), written.value("uuid").toString());
        QCOMPARE(url.count(), 1);

        QFile file(QStringLiteral("config.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("{\n    \"name\": "));
    }

    void loadingReadsTheFileAndEmptiesWhatIsMissing()
    {
        TempWorkDir dir;
        writeConfigFile(QJsonDocument(QJsonObject{{"name", "Kasa 3"}, {"url", "ws://server:4483"}, {"uuid", 42}}).toJson());
        JsonConfig config;
        config.setUuid(QStringLiteral("old"));
        QSignalSpy uuid(&config, &JsonConfig::uuidChanged);
        QSignalSpy name(&config, &JsonConfig::nameChanged);
        config.loadConfig();
        QCOMPARE(config.name(), QStringLiteral("Kasa 3"));
        QCOMPARE(config.url(), QStringLiteral("ws://server:4483"));
        QCOMPARE(config.uuid(), QString());
        QCOMPARE(uuid.count(), 1);
        QCOMPARE(name.count(), 1);

        // a second load of the same file changes nothing
        config.loadConfig();
        QCOMPARE(name.count(), 1);

        writeConfigFile("not json");
        config.loadConfig();
        QCOMPARE(config.name(), QString());
        QCOMPARE(config.url(), QString());
    }

    void configGivesTheStoredValuesAsTheyAre()
    {
        TempWorkDir dir;
        JsonConfig config;
        config.setName(QStringLiteral("Kasa 1"));
        config.setUrl(QStringLiteral("ws://10.0.0.5:4483"));
        config.setUuid(QStringLiteral("abc"));
        QCOMPARE(config.config(),
                 (QJsonObject{{"name", "Kasa 1"}, {"url", "ws://10.0.0.5:4483"}, {"uuid", "abc"}}));

        QSignalSpy url(&config, &JsonConfig::urlChanged);
        config.setUrl(QStringLiteral("ws://10.0.0.5:4483"));
        QCOMPARE(url.count(), 0);
        config.setUrl(QStringLiteral("ws://10.0.0.6:4483"));
        QCOMPARE(url.count(), 1);
        QCOMPARE(url.at(0).at(0).toString(), QStringLiteral("ws://10.0.0.6:4483"));

        config.saveConfig();
        QCOMPARE(readConfigFile().value("url").toString(), QStringLiteral("ws://10.0.0.6:4483"));
    }

    void aFileThatCannotBeOpenedIsReported()
    {
        TempWorkDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("config.json")));
        LogCapture log;
        log.setQuiet(true);
        JsonConfig config;
        config.setObjectName(QStringLiteral("konfiguracija"));
        config.setName(QStringLiteral("Kasa 1"));
        config.saveConfig();
        QVERIFY(log.contains(QtCriticalMsg, "\"konfiguracija\" Greska cuvanja config.json"));
        config.loadConfig();
        QVERIFY(log.contains(QtCriticalMsg, "\"konfiguracija\" Greska otvaranja config.json"));
        QCOMPARE(config.name(), QStringLiteral("Kasa 1"));
    }

    void restartEndsTheEventLoopWithItsCode()
    {
        JsonConfig config;
        QTimer::singleShot(0, &config, &JsonConfig::restart);
        QCOMPARE(QCoreApplication::exec(), 4325145);
    }
};

QTEST_MAIN(TestJsonTreeModel)
#include "tst_jsontreemodel.moc"
