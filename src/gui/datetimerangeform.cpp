#include "datetimerangeform.h"
#include "ui_datetimerangeform.h"

#include "core/systemclock.h"

#include <QPushButton>

DateTimeRangeForm::DateTimeRangeForm(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DateTimeRangeForm)
{
    ui->setupUi(this);

    // A calendar sets only the date, so a time typed into the editor stays.
    connect(ui->dateStart, &QCalendarWidget::clicked, ui->dtStart, &QDateTimeEdit::setDate);
    connect(ui->dateStart, &QCalendarWidget::activated, ui->dtStart, &QDateTimeEdit::setDate);
    connect(ui->dtStart, &QDateTimeEdit::dateChanged, ui->dateStart, &QCalendarWidget::setSelectedDate);
    connect(ui->dateStop, &QCalendarWidget::clicked, ui->dtStop, &QDateTimeEdit::setDate);
    connect(ui->dateStop, &QCalendarWidget::activated, ui->dtStop, &QDateTimeEdit::setDate);
    connect(ui->dtStop, &QDateTimeEdit::dateChanged, ui->dateStop, &QCalendarWidget::setSelectedDate);

    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(ui->dtStart, &QDateTimeEdit::dateTimeChanged, this, &DateTimeRangeForm::setDtStart);
    connect(ui->dtStop, &QDateTimeEdit::dateTimeChanged, this, &DateTimeRangeForm::setDtStop);

    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Potvrdi"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Odustani"));

    const QDate today = SystemClock::now().date();
    const QDate monthStart(today.year(), today.month(), 1);
    // The editors start at midnight; only their dates are preset.
    ui->dtStart->setDate(monthStart.addMonths(-1));
    ui->dtStop->setDate(monthStart);
}

DateTimeRangeForm::~DateTimeRangeForm()
{
    delete ui;
}

void DateTimeRangeForm::setDtStart(QDateTime dtStart)
{
    if (m_dtStart == dtStart)
        return;
    m_dtStart = dtStart;
    emit dtStartChanged(dtStart);
}

void DateTimeRangeForm::setDtStop(QDateTime dtStop)
{
    if (m_dtStop == dtStop)
        return;
    m_dtStop = dtStop;
    emit dtStopChanged(dtStop);
}
