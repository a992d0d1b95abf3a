// The item delegates: number texts and colours, NULL from empty relational editors, the
// progress cells and the date-time and read-only editors.
#include "core/systemclock.h"
#include "gui/datetimeeditdelegate.h"
#include "gui/decimalnumberdelegate.h"
#include "gui/noeditdelegate.h"
#include "gui/nullsqlrelationaldelegate.h"
#include "gui/progressbardelegate.h"
#include "gui/progressspinboxdelegate.h"
#include "testdatabase.h"

#include <QComboBox>
#include <QDataWidgetMapper>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRelationalTableModel>
#include <QStandardItemModel>

namespace {
// Drives the delegates without a view: the tests call createEditor(), setEditorData(),
// setModelData() and paint() themselves, then look at the widget, the model, the database or the
// painted pixels. Most cells come from a one-row model with one column for each value, owned by
// the parent passed in, which is the test object. The relational tests use SubjectTables instead,
// where an edit goes from the editor to the model and reaches the database only with submitAll().
// The elapsed-time bar reads SystemClock, so its test fixes the clock before filling the bar.
QStandardItemModel *rowModel(const QList<QVariant> &values, QObject *parent)
{
    auto *model = new QStandardItemModel(1, values.size(), parent);
    for (int column = 0; column < values.size(); ++column)
        model->setData(model->index(0, column), values.at(column), Qt::EditRole);
    return model;
}

/// The horizontal span of the pixels that are clearly `colour` in the image.
QPair<int, int> spanOf(const QImage &image, const QColor &colour)
{
    // Both stay -1 when no pixel matches, which is how the tests see that a colour is absent.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // The margin of 40 on each channel leaves out most blended glyph edges: for red, (230,
            // 20, 20) counts and (255, 128, 128) does not.
            if (qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40
                && qAbs(c.blue() - colour.blue()) < 40) {
                if (first < 0)
                    first = x;
                // Columns are scanned from left to right, so the last match is the rightmost one.
                last = x;
            }
        }
    }
    return {first, last};
}

/// The relational delegate of the record lists, noting the texts it draws.
class DrawnTexts : public NullSqlRelationalDelegate
{
public:
    // Mutable because drawDisplay() is const.
    mutable QStringList texts;

protected:
    // Records the text in place of drawing it, so the checks see the exact string and do not
    // depend on fonts.
    void drawDisplay(QPainter *, const QStyleOptionViewItem &, const QRect &, const QString &text) const override
    {
        texts << text;
    }
};

/// A subject table whose city column is a relation to table city.
struct SubjectTables
{
    explicit SubjectTables(QSqlDatabase db)
        : db(db)
    {
        QSqlQuery q(db);
        q.exec("CREATE TABLE city (id INTEGER PRIMARY KEY, name TEXT)");
        q.exec("INSERT INTO city VALUES (1, 'Bar'), (2, 'Podgorica')");
        q.exec("CREATE TABLE subject (id INTEGER PRIMARY KEY, name TEXT, city_id INTEGER NULL)");
        // Subject 1 has a city and subject 2 has none, which gives the tests both a set and a NULL
        // relation.
        q.exec("INSERT INTO subject VALUES (1, 'Kupac', 1), (2, 'Dobavljac', NULL)");
        model = new QSqlRelationalTableModel(nullptr, db);
        model->setTable("subject");
        // The default inner join would drop subject 2, whose city is NULL.
        model->setJoinMode(QSqlRelationalTableModel::LeftJoin);
        // Column 2 then shows the city's name, while the table keeps its id.
        model->setRelation(2, QSqlRelation("city", "id", "name"));
        // Edits wait in the model until submitAll(), so a test can make several and write them
        // together.
        model->setEditStrategy(QSqlTableModel::OnManualSubmit);
        // Sorted by id, so row 0 is subject 1 and row 1 is subject 2; the tests rely on this.
        model->setSort(0, Qt::AscendingOrder);
        model->select();
    }
    // The model has no parent, so it is deleted here, before the db member it works on is
    // destroyed.
    ~SubjectTables() { delete model; }

    // Reads with a query of its own, past the model's cache, so it shows what was really written.
    // The id must exist, since the result of next() is not checked.
    QVariant stored(int id, const QString &column)
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT %1 FROM subject WHERE id = %2").arg(column).arg(id));
        q.next();
        return q.value(0);
    }

    QSqlDatabase db;
    QSqlRelationalTableModel *model;
};
} // namespace

class TestDelegates : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SystemClock::reset(); }

    void numbersShowFixedDecimalsWithAPoint_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << QVariant(3) << 2 << "3.00";
        QTest::newRow("no grouping") << QVariant(1234.5) << 2 << "1234.50";
        // Text that is not a number converts to 0 and is shown as such.
        QTest::newRow("not a number") << QVariant("abc") << 2 << "0.00";
        QTest::newRow("quantity") << QVariant(-0.5) << 3 << "-0.500";
    }
    void numbersShowFixedDecimalsWithAPoint()
    {
        QFETCH(QVariant, value);
        QFETCH(int, places);
        QFETCH(QString, text);
        DecimalNumberDelegate delegate;
        delegate.setDecimalPlaces(places);
        // German writes 1.234,50; the delegate has to ignore the locale it is given and return
        // 1234.50.
        QCOMPARE(delegate.displayText(value, QLocale(QLocale::German)), text);
        QCOMPARE(delegate.displayText(value, QLocale::c()), text);
    }

    void thresholdsColourValuesAtOrBelow()
    {
        DecimalNumberDelegate delegate;
        QSignalSpy places(&delegate, &DecimalNumberDelegate::decimalPlacesChanged);
        delegate.setDecimalPlaces(2);
        // Two places is already the default, so setting it again sends no signal.
        QCOMPARE(places.count(), 0);
        // Without a threshold there is no colour, which is returned as an invalid QColor.
        QVERIFY(!delegate.valueColor(-5).isValid());
        delegate.setValueColor(0, Qt::blue);
        // A second colour for the same threshold replaces the first.
        delegate.setValueColor(0, Qt::red);
        QCOMPARE(delegate.valueColor(-2), QColor(Qt::red));
        QCOMPARE(delegate.valueColor(0), QColor(Qt::red));
        QVERIFY(!delegate.valueColor(0.001).isValid());
        // Several thresholds band the values: the nearest one at or above counts.
        delegate.setValueColor(10, Qt::yellow);
        // 5 is above the threshold 0, so 10 is the nearest one left and gives yellow. For -1 the
        // nearest is 0, which gives red, and 10.5 lies above both.
        QCOMPARE(delegate.valueColor(5), QColor(Qt::yellow));
        QCOMPARE(delegate.valueColor(-1), QColor(Qt::red));
        QVERIFY(!delegate.valueColor(10.5).isValid());
    }

    void paintedNumberIsRightAlignedInItsColour()
    {
        DecimalNumberDelegate delegate;
        delegate.setValueColor(0, Qt::red);
        delegate.setBold(true);
        QStandardItemModel *model = rowModel({-2.0, 5.0}, this);
        QImage image(300, 40, QImage::Format_ARGB32);
        for (int column : {0, 1}) {
            image.fill(Qt::white);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = image.rect();
            option.font.setPointSize(20);
            // The option asks for left alignment and black text, so a number at the right or in
            // red can only be the delegate's doing.
            option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            option.palette.setColor(QPalette::Text, Qt::black);
            delegate.paint(&painter, option, model->index(0, column));
            // Painting has to be finished before the pixels are read.
            painter.end();
            const auto red = spanOf(image, Qt::red);
            const auto black = spanOf(image, Qt::black);
            if (column == 0) {
                // Past the middle of the 300-pixel image. An unpainted number would give -1 and
                // fail here too.
                QVERIFY(red.first > 150); // "-2.00" in red at the right
                // No black at all: the whole number takes the threshold's colour.
                QCOMPARE(black.first, -1);
            } else {
                // 5 is above the only threshold, so the palette's black is kept.
                QVERIFY(black.first > 150);
                QCOMPARE(red.first, -1);
            }
        }
    }

    void emptyRelationEditorsWriteNull()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(database, driver);
        SubjectTables tables(database.open());
        QSqlRelationalTableModel *model = tables.model;
        NullSqlRelationalDelegate delegate;
        // Declared before the editor, so the editor is deleted first and leaves its parent; the
        // other way round it would be deleted twice.
        QWidget parent;
        QStyleOptionViewItem option;

        // A NULL relation shows no choice; a set one shows its name.
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, model->index(1, 2)));
        auto *combo = qobject_cast<QComboBox *>(editor.get());
        QVERIFY(combo);
        // Starts from a real choice, so that the -1 checked below can only come from
        // setEditorData().
        combo->setCurrentIndex(0);
        delegate.setEditorData(combo, model->index(1, 2));
        QCOMPARE(combo->currentIndex(), -1);
        delegate.setEditorData(combo, model->index(0, 2));
        QCOMPARE(combo->currentText(), QStringLiteral("Bar"));

        // Choosing nothing on a row that had a city writes NULL, not 0 or ''.
        combo->setCurrentIndex(-1);
        // Row 0 is the subject that had city 1.
        delegate.setModelData(combo, model, model->index(0, 2));
        // Choosing a city writes its id.
        combo->setCurrentIndex(combo->findText("Podgorica"));
        delegate.setModelData(combo, model, model->index(1, 2));
        // Both edits are still only in the model at this point; this writes them, and the checks
        // below read the table itself.
        QVERIFY2(model->submitAll(), qPrintable(model->lastError().text()));
        QVERIFY(tables.stored(1, "city_id").isNull());
        QCOMPARE(tables.stored(2, "city_id").toInt(), 2);
    }

    void clearedMappedLineEditWritesNull()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(database, driver);
        SubjectTables tables(database.open());
        QLineEdit name;
        QDataWidgetMapper mapper;
        mapper.setModel(tables.model);
        // The mapper is the delegate's parent and deletes it, as setItemDelegate() does not take
        // ownership.
        mapper.setItemDelegate(new NullSqlRelationalDelegate(&mapper));
        mapper.setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
        mapper.addMapping(&name, 1);
        mapper.toFirst();
        QCOMPARE(name.text(), QStringLiteral("Kupac"));
        name.clear();
        // The first of two steps: submit() moves the editor's text into the model through the
        // delegate, and submitAll() then writes the model to the database.
        QVERIFY(mapper.submit());
        QVERIFY2(tables.model->submitAll(), qPrintable(tables.model->lastError().text()));
        // An emptied line edit has to become NULL, not an empty string.
        QVERIFY(tables.stored(1, "name").isNull());

        // A NULL cell gives the mapped editor the empty text.
        name.setText("stale");
        // Loads row 0 into the editor again, which must replace the stale text.
        mapper.setCurrentIndex(0);
        QVERIFY(name.text().isEmpty());
    }

    // A record list draws a stored moment as local time in the system's format (the tests
    // run in Europe/Podgorica, UTC+1 in December); other cells as they are.
    void relationalCellsDrawMomentsAsLocalTime()
    {
        // In winter local time is an hour ahead of UTC: 13:12:29Z becomes 14:12:29 and 13:00 UTC
        // becomes 14:00:00, while 14:14:46+01:00 keeps its clock time.
        QStandardItemModel *model = rowModel({ "2026-12-19T13:12:29Z", "2026-12-19T14:14:46+01:00",
                                               QDateTime(QDate(2026, 12, 19), QTime(13, 0), Qt::UTC), "Kupac" },
                                             this);
        DrawnTexts delegate;
        QImage canvas(200, 30, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        QStyleOptionViewItem option;
        option.rect = canvas.rect();
        for (int column = 0; column < model->columnCount(); ++column)
            delegate.paint(&painter, option, model->index(0, column));
        // One text for each painted cell, in column order.
        QCOMPARE(delegate.texts, (QStringList { "2026-12-19 14:12:29", "2026-12-19 14:14:46", "2026-12-19 14:00:00",
                                                "Kupac" }));
    }

    void quantityBarAgainstItsMaximum_data()
    {
        QTest::addColumn<int>("maximumColumn");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("delivered");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        // The bar shows delivered against quantity in percent, 1 of 4 being 25, while its text is
        // the delivered number itself.
        QTest::newRow("quarter") << 0 << 4.0 << 1.0 << 25 << "1";
        // 6 of 4 would be 150 percent; the bar stops at 100 and the text still says 6.
        QTest::newRow("over the quantity") << 0 << 4.0 << 6.0 << 100 << "6";
        // Column -1 means there is no maximum to read, so 100 is used. The bar drops the fraction
        // of 30.5, the text keeps it.
        QTest::newRow("fixed maximum 100") << -1 << 4.0 << 30.5 << 30 << "30.5";
        // With a quantity of 0 there is nothing to divide by: a delivery counts as full, and no
        // delivery, in the next row, as empty.
        QTest::newRow("nothing ordered") << 0 << 0.0 << 2.0 << 100 << "2";
        QTest::newRow("nothing of nothing") << 0 << 0.0 << 0.0 << 0 << "0";
    }
    void quantityBarAgainstItsMaximum()
    {
        QFETCH(int, maximumColumn);
        QFETCH(double, quantity);
        QFETCH(double, delivered);
        QFETCH(int, percent);
        QFETCH(QString, text);
        ProgressSpinBoxDelegate delegate;
        delegate.maximumColumn = maximumColumn;
        QStandardItemModel *model = rowModel({quantity, delivered}, this);
        QProgressBar bar;
        delegate.initProgressBar(&bar, model->index(0, 1));
        QCOMPARE(bar.value(), percent);
        QCOMPARE(bar.text(), text);
        QImage image(120, 30, QImage::Format_ARGB32);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(10, 0, 100, 30);
        // Only has to run through, with a cell that does not start at the image's left edge; the
        // pixels are not compared.
        delegate.paint(&painter, option, model->index(0, 1));
    }

    void quantitySpinBoxRoundTrip()
    {
        ProgressSpinBoxDelegate delegate;
        delegate.maximumColumn = 0;
        QStandardItemModel *model = rowModel({4.0, 1.5}, this);
        QWidget parent;
        QStyleOptionViewItem option;
        // Away from the origin and of an unusual size, so a geometry left at its default can't
        // match it.
        option.rect = QRect(3, 4, 50, 20);
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, model->index(0, 1)));
        auto *spin = qobject_cast<QDoubleSpinBox *>(editor.get());
        QVERIFY(spin);
        QVERIFY(!spin->hasFrame());
        // The limit comes from the quantity in column 0, so no more than 4 can be entered.
        QCOMPARE(spin->maximum(), 4.0);
        QCOMPARE(spin->decimals(), 2);
        delegate.setEditorData(spin, model->index(0, 1));
        QCOMPARE(spin->value(), 1.5);
        delegate.updateEditorGeometry(spin, option, model->index(0, 1));
        QCOMPARE(spin->geometry(), option.rect);
        // Clears the cell first, so the 1.5 read back can only have come from the spin box.
        model->setData(model->index(0, 1), 0.0);
        delegate.setModelData(spin, model, model->index(0, 1));
        QCOMPARE(model->data(model->index(0, 1)).toDouble(), 1.5);
    }

    void elapsedHourBar_data()
    {
        QTest::addColumn<int>("minutesAgo");
        QTest::addColumn<int>("percent");
        // A full bar is one hour: 30 of 60 minutes is 50 percent, 120 minutes stops at 100, and a
        // start still to come gives 0.
        QTest::newRow("half an hour") << 30 << 50;
        QTest::newRow("two hours") << 120 << 100;
        QTest::newRow("in the future") << -10 << 0;
    }
    void elapsedHourBar()
    {
        QFETCH(int, minutesAgo);
        QFETCH(int, percent);
        const QDateTime now(QDate(2024, 5, 6), QTime(9, 45));
        SystemClock::setFixed(now);
        // With now at 09:45, 30 minutes ago is 09:15, and -10 gives 09:55, later than now.
        const QDateTime start = now.addSecs(-60 * minutesAgo);
        QStandardItemModel *model = rowModel({start}, this);
        ProgressBarDelegate delegate;
        QProgressBar bar;
        delegate.initProgressBar(&bar, model->index(0, 0));
        QCOMPARE(bar.value(), percent);
        // The text is the start time, not the time elapsed.
        QCOMPARE(bar.text(), start.toString("HH:mm"));
    }

    void dateTimeEditorAndReadOnlyColumn()
    {
        const QDateTime moment(QDate(2024, 5, 6), QTime(9, 15, 30));
        QStandardItemModel *model = rowModel({moment}, this);
        DateTimeEditDelegate delegate;
        QWidget parent;
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), model->index(0, 0)));
        auto *edit = qobject_cast<QDateTimeEdit *>(editor.get());
        QCOMPARE(edit->displayFormat(), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        delegate.setEditorData(edit, model->index(0, 0));
        QCOMPARE(edit->dateTime(), moment);
        // Moved by a day, so the model can hold the new value only if setModelData() wrote it.
        edit->setDateTime(moment.addDays(1));
        delegate.setModelData(edit, model, model->index(0, 0));
        QCOMPARE(model->data(model->index(0, 0)).toDateTime(), moment.addDays(1));

        NoEditDelegate readOnly;
        // A view given no editor widget opens none, which is what makes the column read-only.
        QCOMPARE(readOnly.createEditor(&parent, QStyleOptionViewItem(), model->index(0, 0)), nullptr);
    }
};

QTEST_MAIN(TestDelegates)
#include "tst_delegates.moc"
