// The period pickers: the dialog with two date-time editors and calendars, and the tool
// button with the day and month presets, on a fixed clock.
#include "core/systemclock.h"
#include "gui/datetimerangeform.h"
#include "gui/datetimerangetoolbutton.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Checks the periods that the button and the dialog produce against dates worked out by hand. Each
// period starts at local midnight on its first day and ends at the midnight after its last day.
// Tests that depend on the date fix SystemClock first and only then build the widget, since the
// form takes its opening period when it is constructed. The button is driven through its actions
// and watched through its two signals. The form is driven through its child widgets, found by
// object name, and read back through dtStart() and dtStop().
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Gives null when the form has no child of type T with that object name. Callers use the result
// unchecked, so the names here must match those set in the form.
template <class T>
T *part(QWidget *form, const char *name)
{
    return form->findChild<T *>(QLatin1String(name));
}
} // namespace

class TestDateTimeRange : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row too, and also after a failed check has left the test
    // early, so a fixed clock can't reach the next test.
    void cleanup() { SystemClock::reset(); }

    // The rows sit on the edges where date arithmetic goes wrong: the last minute of a day, the
    // turn of the year, and months of unequal length.
    void presetsGiveWholePeriodsFromMidnightToMidnight_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::newRow("today") << at(2024, 3, 15, 23, 59) << "Tekući dan" << at(2024, 3, 15) << at(2024, 3, 16);
        QTest::newRow("today, last day of the year")
            << at(2024, 12, 31, 10) << "Tekući dan" << at(2024, 12, 31) << at(2025, 1, 1);
        QTest::newRow("yesterday on 1 January")
            << at(2024, 1, 1, 0, 5) << "Prethodni dan" << at(2023, 12, 31) << at(2024, 1, 1);
        QTest::newRow("current month in December")
            << at(2024, 12, 15) << "Tekući mjesec" << at(2024, 12, 1) << at(2025, 1, 1);
        // 31 February does not exist, so the end has to be counted from the first of the month: 1
        // January plus one month is 1 February.
        QTest::newRow("current month on the 31st")
            << at(2024, 1, 31, 12) << "Tekući mjesec" << at(2024, 1, 1) << at(2024, 2, 1);
        QTest::newRow("previous month in January")
            << at(2024, 1, 20) << "Prethodni mjesec" << at(2023, 12, 1) << at(2024, 1, 1);
        // Going back a month from 31 March lands on a clipped 29 February; the period must still
        // be the whole of February, from 1 February to 1 March.
        QTest::newRow("previous month on 31 March")
            << at(2024, 3, 31, 18) << "Prethodni mjesec" << at(2024, 2, 1) << at(2024, 3, 1);
    }
    void presetsGiveWholePeriodsFromMidnightToMidnight()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, preset);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        SystemClock::setFixed(now);
        DateTimeRangeToolButton button;
        QStringList order;
        QDateTime started;
        QDateTime ended;
        // Both handlers write to one list, which shows the order of the two signals; two separate
        // spies would not.
        connect(&button, &DateTimeRangeToolButton::startDateTimeChanged, [&](QDateTime value) {
            order << "start";
            started = value;
        });
        connect(&button, &DateTimeRangeToolButton::endDateTimeChanged, [&](QDateTime value) {
            order << "end";
            ended = value;
        });
        // Actions are found by their text. If none matches, nothing is triggered and the
        // comparison of order below fails on an empty list.
        for (QAction *action : button.actions()) {
            if (action->text() == preset)
                action->trigger();
        }
        QCOMPARE(order, (QStringList{"start", "end"}));
        QCOMPARE(started, start);
        QCOMPARE(ended, end);
        // QDateTime compares moments, so a UTC value for the same instant would pass the two
        // checks above. The time spec needs its own check.
        QCOMPARE(started.timeSpec(), Qt::LocalTime);

        // the same period again is emitted again: the button does not compare
        for (QAction *action : button.actions()) {
            if (action->text() == preset)
                action->trigger();
        }
        // Two signals for each trigger, so two triggers make four entries.
        QCOMPARE(order.size(), 4);
    }

    void buttonOffersItsPresetsAsAMenuAtOnce()
    {
        DateTimeRangeToolButton button;
        QStringList texts;
        for (QAction *action : button.actions()) {
            texts << action->text();
            QVERIFY(!action->icon().isNull());
            // The button as parent owns the actions and deletes them with itself.
            QCOMPARE(action->parent(), &button);
        }
        QCOMPARE(texts, (QStringList{"Tekući dan", "Prethodni dan", "Tekući mjesec", "Prethodni mjesec"}));
        // With InstantPopup a press opens the menu straight away and triggers no action of the
        // button's own.
        QCOMPARE(button.popupMode(), QToolButton::InstantPopup);
        QCOMPARE(button.contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(!button.defaultAction());
    }

    void formOpensOnThePreviousMonth_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("stop");
        QTest::newRow("mid March") << at(2024, 3, 15, 14, 30) << at(2024, 2, 1) << at(2024, 3, 1);
        QTest::newRow("January") << at(2024, 1, 31, 23) << at(2023, 12, 1) << at(2024, 1, 1);
    }
    void formOpensOnThePreviousMonth()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, stop);
        SystemClock::setFixed(now);
        DateTimeRangeForm form;
        // The opening period has to agree in three places: the form's own values, the editors and
        // the calendars.
        QCOMPARE(form.dtStart(), start);
        QCOMPARE(form.dtStop(), stop);
        QCOMPARE(part<QDateTimeEdit>(&form, "dtStart")->dateTime(), start);
        QCOMPARE(part<QDateTimeEdit>(&form, "dtStop")->dateTime(), stop);
        QCOMPARE(part<QCalendarWidget>(&form, "dateStart")->selectedDate(), start.date());
        QCOMPARE(part<QCalendarWidget>(&form, "dateStop")->selectedDate(), stop.date());
    }

    void formLooksAsDesigned()
    {
        DateTimeRangeForm form;
        QCOMPARE(form.objectName(), QStringLiteral("DateTimeRangeForm"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Izbor perioda"));
        QCOMPARE(form.size(), QSize(474, 538));
        QCOMPARE(part<QLabel>(&form, "label")->text(), QStringLiteral("Datum od"));
        QCOMPARE(part<QLabel>(&form, "label_2")->text(), QStringLiteral("Datum do"));
        QCOMPARE(part<QDateTimeEdit>(&form, "dtStart")->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(part<QDateTimeEdit>(&form, "dtStop")->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        auto *buttons = part<QDialogButtonBox>(&form, "buttonBox");
        QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Potvrdi"));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Odustani"));

        // The dialog is never shown; click() still reaches its accept and reject handling, and the
        // second click replaces the result of the first.
        buttons->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        buttons->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(form.result(), int(QDialog::Rejected));
    }

    void calendarPickKeepsTheEditorsTime()
    {
        SystemClock::setFixed(at(2024, 3, 15));
        DateTimeRangeForm form;
        auto *editor = part<QDateTimeEdit>(&form, "dtStop");
        editor->setTime(QTime(8, 15));
        // With the clock on 15 March the form opens with a stop of 1 March 00:00, so changing only
        // the time gives 1 March 08:15.
        QCOMPARE(form.dtStop(), at(2024, 3, 1, 8, 15));

        // Created after setTime(), so that the earlier change is not counted.
        QSignalSpy changed(&form, &DateTimeRangeForm::dtStopChanged);
        // Emitted by hand, because selecting a date from code does not make QCalendarWidget send
        // clicked() or activated().
        emit part<QCalendarWidget>(&form, "dateStop")->clicked(QDate(2024, 3, 10));
        QCOMPARE(form.dtStop(), at(2024, 3, 10, 8, 15));
        QCOMPARE(changed.count(), 1);
        emit part<QCalendarWidget>(&form, "dateStop")->activated(QDate(2024, 3, 11));
        QCOMPARE(form.dtStop(), at(2024, 3, 11, 8, 15));
        // the start pair is its own
        QCOMPARE(form.dtStart(), at(2024, 2, 1));

        // The other direction: a date changed in the editor moves the calendar and the form's
        // value.
        part<QDateTimeEdit>(&form, "dtStart")->setDate(QDate(2024, 2, 20));
        QCOMPARE(part<QCalendarWidget>(&form, "dateStart")->selectedDate(), QDate(2024, 2, 20));
        QCOMPARE(form.dtStart(), at(2024, 2, 20));
    }

    void settersStoreWithoutMovingTheEditors()
    {
        SystemClock::setFixed(at(2024, 3, 15));
        DateTimeRangeForm form;
        QSignalSpy changed(&form, &DateTimeRangeForm::dtStartChanged);
        // The form already opened on 1 February, so this sets an equal value and must stay silent.
        form.setDtStart(at(2024, 2, 1));
        QCOMPARE(changed.count(), 0);
        form.setDtStart(at(2024, 1, 5, 7));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toDateTime(), at(2024, 1, 5, 7));
        QCOMPARE(form.dtStart(), at(2024, 1, 5, 7));
        // The form now holds 5 January 07:00 while its editor still shows the opening value.
        QCOMPARE(part<QDateTimeEdit>(&form, "dtStart")->dateTime(), at(2024, 2, 1));
    }
};

QTEST_MAIN(TestDateTimeRange)
#include "tst_datetimerange.moc"
