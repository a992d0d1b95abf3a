#pragma once

#include <QDate>
#include <QDateTime>
#include <QToolButton>

/// A tool button whose menu (also on a right click) offers four periods: the current and
/// the previous day, the current and the previous month. Choosing one emits its start and
/// then its end, the first moment after the period, both at midnight local time. The owner
/// connects the two signals to its "from" and "to" editors. GUI thread only.
class DateTimeRangeToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit DateTimeRangeToolButton(QWidget *parent = nullptr);

public slots:
    void today();
    void yesterday();
    void currentMonth();
    void previousMonth();

signals:
    void startDateTimeChanged(QDateTime start);
    void endDateTimeChanged(QDateTime end);

private:
    void emitPeriod(const QDate &start, const QDate &end);
};
