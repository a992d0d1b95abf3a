// The proxy that shows a model's date-times as local time in the system's format: each form
// a date-time reaches a table in (a QDateTime, SQLite's UTC or offset text, MariaDB's local
// text, a date), what stays as it is, and sorting by moment. The tests run in
// Europe/Podgorica (UTC+1 in winter, UTC+2 in summer).
#include "gui/datetimeproxymodel.h"

#include <QStandardItemModel>
#include <QtTest>

class TestDateTimeProxyModel : public QObject
{
    Q_OBJECT

private slots:
    void shownAsLocalTime_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariant>("edit");
        const QDateTime winter(QDate(2026, 12, 19), QTime(14, 12, 29));
        QTest::newRow("UTC text") << QVariant("2026-12-19T13:12:29Z") << "2026-12-19 14:12:29" << QVariant(winter);
        QTest::newRow("offset text")
            << QVariant("2026-12-19T14:14:46+01:00") << "2026-12-19 14:14:46" << QVariant(winter.addSecs(137));
        QTest::newRow("another offset, summer")
            << QVariant("2026-07-01T08:00:00.250-04:00") << "2026-07-01 14:00:00"
            << QVariant(QDateTime(QDate(2026, 7, 1), QTime(14, 0, 0, 250)));
        QTest::newRow("local text, no offset") << QVariant("2026-12-19 14:12:29") << "2026-12-19 14:12:29"
                                               << QVariant(winter);
        QTest::newRow("QDateTime in UTC")
            << QVariant(winter.toUTC()) << "2026-12-19 14:12:29" << QVariant(winter);
        QTest::newRow("date") << QVariant(QDate(2026, 12, 19)) << "2026-12-19" << QVariant(QDate(2026, 12, 19));
        QTest::newRow("code with digits") << QVariant("2026-12-19-A") << "2026-12-19-A" << QVariant("2026-12-19-A");
        QTest::newRow("number") << QVariant(20261219) << "20261219" << QVariant(20261219);
    }
    void shownAsLocalTime()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        QFETCH(QVariant, edit);
        QStandardItemModel source(1, 1);
        source.setData(source.index(0, 0), stored);
        DateTimeProxyModel proxy;
        proxy.setSourceModel(&source);
        const QModelIndex cell = proxy.index(0, 0);
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), shown);
        // A moment reaches the view as text: a view shows a QDate or a QDateTime by the locale.
        if (edit.userType() == QMetaType::QDateTime || edit.userType() == QMetaType::QDate)
            QCOMPARE(cell.data(Qt::DisplayRole).userType(), int(QMetaType::QString));
        const QVariant moment = cell.data(Qt::EditRole);
        QCOMPARE(moment.userType(), edit.userType());
        if (edit.userType() == QMetaType::QDateTime)
            QCOMPARE(moment.toDateTime(), edit.toDateTime());
        else
            QCOMPARE(moment, edit);
    }

    // Texts with different offsets sort as the moments they are, not as text.
    void sortsByMoment()
    {
        QStandardItemModel source;
        for (const char *text : { "2026-12-19T13:30:00Z", "2026-12-19T14:10:00+01:00", "2026-12-19 14:20:00" })
            source.appendRow(new QStandardItem(QString::fromLatin1(text)));
        DateTimeProxyModel proxy;
        proxy.setSourceModel(&source);
        proxy.sort(0);
        QStringList shown;
        for (int row = 0; row < proxy.rowCount(); ++row)
            shown << proxy.index(row, 0).data().toString();
        QCOMPARE(shown, (QStringList { "2026-12-19 14:10:00", "2026-12-19 14:20:00", "2026-12-19 14:30:00" }));
    }
};

QTEST_MAIN(TestDateTimeProxyModel)
#include "tst_datetimeproxymodel.moc"
