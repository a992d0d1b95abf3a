#include "numpadform.h"
#include "ui_numpadform.h"

#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QRegularExpressionValidator>
#include <QScreen>

NumpadForm::NumpadForm(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::NumpadForm)
{
    ui->setupUi(this);
    QSize desktop = size();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        desktop = screen->virtualSize();
    move(placement(QCursor::pos(), size(), desktop));
    setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
}

NumpadForm::~NumpadForm()
{
    delete ui;
}

QPoint NumpadForm::placement(const QPoint &pointer, const QSize &size, const QSize &desktop)
{
    int x = pointer.x() - size.width() / 2;
    int y = pointer.y() - size.height() / 2;
    if (x + size.width() > desktop.width())
        x = desktop.width() - size.width();
    if (x < 0)
        x = 0;
    if (y + size.height() > desktop.height())
        y = desktop.height() - size.height();
    if (y < 0)
        y = 0;
    return QPoint(x, y);
}

QLineEdit *NumpadForm::target() const
{
    return lineEdit ? lineEdit : ui->number;
}

void NumpadForm::setNumber(QString number)
{
    target()->setText(number);
    target()->selectAll();
}

// Keys append at the end whatever the cursor says: a touch user cannot place a cursor.
// A selection (as `setNumber` leaves) is replaced.
void NumpadForm::paste(QString text)
{
    QLineEdit *edit = target();
    QString value = edit->text();
    int position = value.size();
    if (edit->hasSelectedText()) {
        position = edit->selectionStart();
        value.remove(position, edit->selectedText().size());
    }
    value.insert(position, text);
    if (!acceptable(value))
        return;
    edit->setText(value);
}

void NumpadForm::setQuantityEntry(int decimals)
{
    m_quantityDecimals = qMax(0, decimals);
    const QString pattern = m_quantityDecimals > 0
        ? QStringLiteral("[0-9]*([.,][0-9]{0,%1})?").arg(m_quantityDecimals)
        : QStringLiteral("[0-9]*");
    ui->number->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), ui->number));
}

bool NumpadForm::acceptable(const QString &text) const
{
    if (m_quantityDecimals < 0)
        return true;
    int position = 0;
    QString probe = text;
    const QValidator *validator = ui->number->validator();
    return validator && validator->validate(probe, position) == QValidator::Acceptable;
}

void NumpadForm::on_digit0_clicked() { paste(QStringLiteral("0")); }
void NumpadForm::on_digit1_clicked() { paste(QStringLiteral("1")); }
void NumpadForm::on_digit2_clicked() { paste(QStringLiteral("2")); }
void NumpadForm::on_digit3_clicked() { paste(QStringLiteral("3")); }
void NumpadForm::on_digit4_clicked() { paste(QStringLiteral("4")); }
void NumpadForm::on_digit5_clicked() { paste(QStringLiteral("5")); }
void NumpadForm::on_digit6_clicked() { paste(QStringLiteral("6")); }
void NumpadForm::on_digit7_clicked() { paste(QStringLiteral("7")); }
void NumpadForm::on_digit8_clicked() { paste(QStringLiteral("8")); }
void NumpadForm::on_digit9_clicked() { paste(QStringLiteral("9")); }
// The keypad's decimal separator is the point whatever the locale: callers read the text
// back with QString::toDouble.
void NumpadForm::on_comma_clicked() { paste(QStringLiteral(".")); }
void NumpadForm::on_slash_clicked() { paste(QStringLiteral("/")); }
void NumpadForm::on_asterisk_clicked() { paste(QStringLiteral("*")); }
void NumpadForm::on_minus_clicked() { paste(QStringLiteral("-")); }
void NumpadForm::on_plus_clicked() { paste(QStringLiteral("+")); }

void NumpadForm::on_backspace_clicked()
{
    QString value = target()->text();
    value.chop(1);
    target()->setText(value);
}

void NumpadForm::on_cancel_clicked()
{
    if (!target()->text().isEmpty()) {
        target()->clear();
        return;
    }
    if (!lineEdit)
        reject();
}

void NumpadForm::on_enter_clicked()
{
    enteredNumber = target()->text().replace(QLatin1Char(','), QLatin1Char('.'));
    if (lineEdit) {
        emit lineEdit->returnPressed();
        return;
    }
    accept();
}

void NumpadForm::responsive()
{
    if (m_compact)
        return;
    m_compact = true;
    ui->title->hide();
    ui->number->hide();
    auto *compact = new QGridLayout;
    compact->setContentsMargins(0, 0, 0, 0);
    compact->setSpacing(0);
    ui->verticalLayout->addLayout(compact);
    const QList<QWidget *> rows[] = {
        {ui->digit1, ui->digit2, ui->digit3, ui->digit4, ui->digit5, ui->cancel, ui->backspace},
        {ui->digit6, ui->digit7, ui->digit8, ui->digit9, ui->digit0, ui->comma, ui->enter},
    };
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < rows[row].size(); ++column)
            compact->addWidget(rows[row].at(column), row, column);
    }
    ui->verticalLayout->setSpacing(0);
}
