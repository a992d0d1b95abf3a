#include "crckalkulator.h"
#include "ui_crckalkulator.h"

#include "io/crccalc.h"

#include <QEvent>

namespace {
int nibble(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QString hex(qulonglong value)
{
    return QString::number(value, 16).toUpper();
}
} // namespace

CrcKalkulator::CrcKalkulator(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CrcKalkulator)
{
    ui->setupUi(this);
}

CrcKalkulator::~CrcKalkulator()
{
    delete ui;
}

QByteArray CrcKalkulator::parseHex(const QString &text)
{
    QByteArray bytes;
    int pending = -1;
    for (const QChar c : text) {
        const int value = nibble(c);
        if (value < 0)
            pending = -1;
        else if (pending < 0)
            pending = value;
        else {
            bytes.append(char(pending << 4 | value));
            pending = -1;
        }
    }
    return bytes;
}

// The whole input is evaluated, however long: the routines take any length.
void CrcKalkulator::on_lineEdit_textChanged(QString text)
{
    const QByteArray bytes = parseHex(text);
    ui->CRC8->setText(hex(CRCCalc::CRC8(bytes) & 0xFF));
    ui->CRC16->setText(hex(CRCCalc::CRC16(bytes) & 0xFFFF));
    ui->CRC32->setText(hex(CRCCalc::CRC32(bytes) & 0xFFFFFFFF));
    ui->MODBus16->setText(hex(CRCCalc::CRC16ModBus(bytes) & 0xFFFF));
    ui->XModem16->setText(hex(CRCCalc::CRC16XModem(bytes) & 0xFFFF));
    ui->DNP16->setText(hex(CRCCalc::CRC16DNP(bytes) & 0xFFFF));
    ui->MCU16->setText(hex(CRCCalc::CRC16MCURampa(bytes) & 0xFFFF));
    ui->CSUM32->setText(hex(CRCCalc::CSUM32(bytes)));
    ui->CXOR->setText(hex(CRCCalc::CXOR32(bytes)));
}

void CrcKalkulator::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
