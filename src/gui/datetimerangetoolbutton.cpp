#include "datetimerangetoolbutton.h"

#include "core/systemclock.h"

#include <QAction>
#include <QIcon>

namespace {
QDate currentDate()
{
    return SystemClock::now().date();
}

QDate firstOfCurrentMonth()
{
    const QDate today = currentDate();
    return QDate(today.year(), today.month(), 1);
}
} // namespace

DateTimeRangeToolButton::DateTimeRangeToolButton(QWidget *parent)
    : QToolButton(parent)
{
    const QIcon icon(QStringLiteral(":/RES/Calendar.png"));
    const struct
    {
        const char *text;
        void (DateTimeRangeToolButton::*slot)();
    } presets[] = {
        {QT_TR_NOOP("Tekući dan"), &DateTimeRangeToolButton::today},
        {QT_TR_NOOP("Prethodni dan"), &DateTimeRangeToolButton::yesterday},
        {QT_TR_NOOP("Tekući mjesec"), &DateTimeRangeToolButton::currentMonth},
        {QT_TR_NOOP("Prethodni mjesec"), &DateTimeRangeToolButton::previousMonth},
    };
    for (const auto &preset : presets) {
        auto *action = new QAction(icon, tr(preset.text), this);
        connect(action, &QAction::triggered, this, preset.slot);
        addAction(action);
    }
    setPopupMode(QToolButton::InstantPopup);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void DateTimeRangeToolButton::today()
{
    const QDate today = currentDate();
    emitPeriod(today, today.addDays(1));
}

void DateTimeRangeToolButton::yesterday()
{
    const QDate today = currentDate();
    emitPeriod(today.addDays(-1), today);
}

void DateTimeRangeToolButton::currentMonth()
{
    const QDate first = firstOfCurrentMonth();
    emitPeriod(first, first.addMonths(1));
}

void DateTimeRangeToolButton::previousMonth()
{
    const QDate first = firstOfCurrentMonth();
    emitPeriod(first.addMonths(-1), first);
}

void DateTimeRangeToolButton::emitPeriod(const QDate &start, const QDate &end)
{
    emit startDateTimeChanged(QDateTime(start, QTime(0, 0)));
    emit endDateTimeChanged(QDateTime(end, QTime(0, 0)));
}
