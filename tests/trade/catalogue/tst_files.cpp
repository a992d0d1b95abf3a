// Stored files written into the image folder, and the pictures of items.
#include "cataloguefixture.h"
#include "logcapture.h"
#include "tempworkdir.h"

#include <QtTest>

namespace {
// The marker text keeps a file that can't be opened apart from an empty one, which the "empty
// content" row needs.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The values are pasted between quotes, so they must not contain a single quote. The three texts
// go in through one arg() call, so a percent sign inside one of them isn't taken for a
// placeholder.
bool addFile(int id, const QString &name, const QString &path, const QString &modified)
{
    return BazaTestDatabase::exec(
        QStringLiteral("INSERT INTO file (id, name, size, data, path, modified) VALUES (%1, '%2', 1, 'x', '%3', '%4')")
            .arg(id)
            .arg(name, path, modified));
}

// File, sort and version are pasted without quotes, so a caller can pass a number or the word
// NULL.
bool addImage(int id, int item, const QString &file, const QString &sort, const QString &version = "NULL")
{
    return BazaTestDatabase::exec(QStringLiteral("INSERT INTO item_image (id, item_id, file_id, sort, version) "
                                                 "VALUES (%1, %2, %3, %4, %5)")
                                      .arg(id)
                                      .arg(item)
                                      .arg(file, sort, version));
}
} // namespace

// Covers File::saveIn(), which writes the content to disk and the record to the database, and the
// way an item finds its picture through ItemImage and File. The paths are relative, so tests that
// write files set up a TempWorkDir first.
class TestFiles : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void saveIn_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // An empty value means that saveIn() must refuse. The folder is expected to be there
        // afterwards in either case.
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("createdFolder");
        QTest::newRow("missing nested folders") << "data/image/" << "a.png" << QByteArray("PNG") << "data/image/a.png"
                                                << "data/image";
        // Folder and name are joined as they stand: "data/image" and "a.png" become
        // "data/imagea.png", next to the folder that was created. Callers have to supply the
        // slash.
        QTest::newRow("no trailing slash glues the name")
            << "data/image" << "a.png" << QByteArray("PNG") << "data/imagea.png" << "data/image";
        QTest::newRow("empty content") << "data/image/" << "prazan.png" << QByteArray() << "data/image/prazan.png"
                                       << "data/image";
        // Joined, this would be "data/image/../a.png", that is data/a.png, outside the image
        // folder. The name is refused.
        QTest::newRow("a folder in the name") << "data/image/" << "../a.png" << QByteArray("PNG") << "" << "data/image";
        QTest::newRow("no name") << "data/image/" << "" << QByteArray("PNG") << "" << "data/image";
        QTest::newRow("dot dot") << "data/image/" << ".." << QByteArray("PNG") << "" << "data/image";
    }
    void saveIn()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, written);
        QFETCH(QString, createdFolder);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        TempWorkDir work;
        File file;
        file.setId(12);
        file.setName(name);
        file.setData(content);
        file.setSize(content.size());
        file.setModified(QDateTime::fromSecsSinceEpoch(0));
        LogCapture log;
        log.setQuiet(true);
        QCOMPARE(file.saveIn(folder), !written.isEmpty());
        QVERIFY(QDir(createdFolder).exists());
        // After a refusal nothing may be left behind: no file where "../a.png" would have landed,
        // no row in the table and no path in the record.
        if (written.isEmpty()) {
            QVERIFY(!QFile::exists("data/a.png"));
            QVERIFY(BazaTestDatabase::rows("SELECT id FROM file").isEmpty());
            QVERIFY(!file.contains("path"));
            return;
        }
        QCOMPARE(contentOf(written), content);
        // The path is set on the object as well as in the row, and it is the joined one, not the
        // folder passed in.
        QCOMPARE(file.path(), written);
        QCOMPARE(BazaTestDatabase::rows("SELECT id, name, path, size FROM file"),
                 (QList<QVariantList> { { 12, name, written, content.size() } }));
    }

    void saveInOverwritesAndUpdates_data() { TestDatabase::addDriverRows(); }
    void saveInOverwritesAndUpdates()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        TempWorkDir work;
        File file;
        file.setId(3);
        file.setName(QStringLiteral("a.png"));
        // 12 bytes, followed by 5 in the second save. The shorter content shows that the old file
        // is replaced whole, with no tail left over.
        file.setData("prvi sadrzaj");
        file.setSize(12);
        file.setMime(QString());
        file.setModified(QDateTime::fromSecsSinceEpoch(1588334400));
        QVERIFY(file.saveIn("data/image/"));
        // A null text stays null through the save instead of becoming an empty string.
        QVERIFY(file.value("mime").isNull());
        file.setData("drugi");
        file.setSize(5);
        QVERIFY(file.saveIn("data/image/"));
        QCOMPARE(contentOf("data/image/a.png"), QByteArray("drugi"));
        // One row with id 3: the second save updates the first one's row.
        QCOMPARE(BazaTestDatabase::rows("SELECT id, size, data FROM file"),
                 (QList<QVariantList> { { 3, 5, QByteArray("drugi") } }));
    }

    void fileSettersStoreNulls()
    {
        File file;
        file.setMime(QString());
        file.setPath(QString());
        file.setSize(0);
        QVERIFY(file.value("mime").isNull());
        QVERIFY(file.value("path").isNull());
        // A size of 0 is a real value and is kept, unlike an empty mime or path, and unlike
        // ItemImage's sort, where 0 is stored as null.
        QCOMPARE(file.value("size"), QVariant(0));
        file.setId(4);
        file.setName(QStringLiteral("a.png"));
        QString text;
        // The temporary QDebug writes to the string when it is destroyed at the end of this
        // statement, so the text is complete on the next line.
        QDebug(&text) << file;
        QCOMPARE(text, QStringLiteral("File: 4 - \"a.png\""));
    }

    void storesHaveNoColumns()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(addFile(1, "a.png", "data/image/a.png", "2020-05-01 12:00:00"));
        QVERIFY(addImage(1, 5, "1", "0"));
        // Set up before the first instance() calls, since the reset message comes while the model
        // loads.
        LogCapture log;
        ItemImageModel *images = ItemImageModel::instance();
        FileModel *files = FileModel::instance();
        QVERIFY(log.contains(QtDebugMsg, "\"FileModel\" Model Reset, oldSize/newsize 0 1"));
        for (QAbstractItemModel *model : { static_cast<QAbstractItemModel *>(files), static_cast<QAbstractItemModel *>(images) }) {
            QCOMPARE(model->rowCount(), 1);
            QCOMPARE(model->columnCount(), 0);
            // With no columns there is no valid index, even for row 0. Views can't show these
            // models; records are reached with at() or the map.
            QVERIFY(!model->index(0, 0).isValid());
            QVERIFY(!model->headerData(0, Qt::Horizontal).isValid());
        }
        QCOMPARE(images->objectName(), QStringLiteral("ItemImageModel"));
    }

    // An item's picture is its image row with the highest sort, the earliest among equals.
    void itemPicture_data()
    {
        QTest::addColumn<QStringList>("sorts");
        // The id of the expected image, counted from 1 in the order of the sorts; 0 means that the
        // item has no picture.
        QTest::addColumn<int>("chosen");
        // Images 2 and 3 share the top sort 9, and the earlier one, 2, is taken.
        QTest::newRow("highest sort, earliest row") << QStringList { "5", "9", "9" } << 2;
        // A missing sort ranks above -1, so image 2 wins.
        QTest::newRow("null beats negative") << QStringList { "-1", "NULL" } << 2;
        QTest::newRow("none") << QStringList {} << 0;
    }
    void itemPicture()
    {
        QFETCH(QStringList, sorts);
        QFETCH(int, chosen);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(CatalogueFixture::addItem(5, "Kafa"));
        // Belongs to item 6 and has the highest sort of all, so it would be chosen if the search
        // didn't keep to the item's own images.
        QVERIFY(addImage(9, 6, "NULL", "100"));
        for (int i = 0; i < sorts.size(); ++i) {
            QVERIFY(addFile(i + 1, QStringLiteral("f%1.png").arg(i + 1), QStringLiteral("data/image/f%1.png").arg(i + 1),
                            "2020-05-01 12:00:00"));
            // The file id is NULL, so the image uses the file with its own id: image 2 leads to
            // f2.png, the path expected below.
            QVERIFY(addImage(i + 1, 5, "NULL", sorts[i]));
        }
        auto *item = static_cast<Item *>(ItemModel::instance()->map.value(5));
        QCOMPARE(item->image() ? item->image()->id() : 0, chosen);
        QCOMPARE(item->imagePath(), chosen ? QStringLiteral("data/image/f%1.png").arg(chosen) : QString());
    }

    void pictureFilesAndVersions()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(CatalogueFixture::addItem(5, "Kafa"));
        File *file = new File;
        file->setId(42);
        file->setName(QStringLiteral("kafa.png"));
        // The 900 milliseconds are there on purpose: stamp is the same moment in whole seconds,
        // and the picture must still count as up to date.
        file->setModified(QDateTime(QDate(2020, 5, 1), QTime(12, 0, 0, 900), Qt::UTC));
        FileModel::instance()->add(file);

        const qint64 stamp = QDateTime(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
        ItemImage image;
        image.setId(42);
        image.setItemId(5);
        // No file id has been set, so the image's own id, 42, is used.
        QCOMPARE(image.fileId(), 42);
        QCOMPARE(image.file(), file);
        QCOMPARE(image.name(), QStringLiteral("kafa.png"));
        image.insert("version", stamp);
        QVERIFY(image.isUpdated());
        // One second more is enough to be out of date: the version has to equal the file's time,
        // not merely reach it.
        image.insert("version", stamp + 1);
        QVERIFY(!image.isUpdated());

        // Without its file the picture falls back to the item's name and is out of date.
        image.setFileId(7);
        // There is no file 7, so the path is empty and the name comes from item 5.
        QCOMPARE(image.file(), nullptr);
        QCOMPARE(image.filePath(), QString());
        QCOMPARE(image.name(), QStringLiteral("Kafa"));
        QVERIFY(!image.isUpdated());
        image.setSort(0);
        QVERIFY(image.value("sort").isNull());
        QString text;
        QDebug(&text) << image;
        QCOMPARE(text, QStringLiteral("ItemImage: 42 - 5 - 7"));
    }

    void pictureMerge_data() { TestDatabase::addDriverRows(); }
    void pictureMerge()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(CatalogueFixture::addItem(5, "Kafa"));
        QVERIFY(addFile(1, "a.png", "data/image/a.png", "2020-05-01 12:00:00"));
        QVERIFY(addImage(1, 5, "1", "0"));
        ItemImageModel *images = ItemImageModel::instance();
        // Both rows have id 2. The later one wins with sort 3 and file 1, and image 1, which the
        // data doesn't mention, stays.
        images->loadJson(CatalogueFixture::json(R"([{"id":2,"item_id":5,"sort":1},{"id":2,"item_id":5,"sort":3,"file_id":1}])"),
                         false);
        QCOMPARE(images->errorCount, 0);
        QCOMPARE(BazaTestDatabase::rows("SELECT id, file_id, sort FROM item_image ORDER BY id"),
                 (QList<QVariantList> { { 1, 1, 0 }, { 2, 1, 3 } }));
        // The flag decides what happens to rows the data leaves out. With false, empty data
        // changes nothing; with true, both pictures go, from the model and from the table.
        images->loadJson(QJsonArray(), false);
        QCOMPARE(images->rowCount(), 2);
        images->loadJson(QJsonArray(), true);
        QCOMPARE(images->rowCount(), 0);
        QVERIFY(BazaTestDatabase::rows("SELECT id FROM item_image").isEmpty());

        // An id that already exists is updated in place: file 1 changes its name and no second row
        // appears.
        FileModel::instance()->loadJson(CatalogueFixture::json(R"([{"id":1,"name":"b.png","size":1,"data":"x","path":"p"}])"),
                                        false);
        QCOMPARE(FileModel::instance()->errorCount, 0);
        QCOMPARE(BazaTestDatabase::rows("SELECT name FROM file"), (QList<QVariantList> { { "b.png" } }));
    }
};

QTEST_MAIN(TestFiles)
#include "tst_files.moc"
