#include "io/legacy/portw.h"

#include "core/systemclock.h"
#include "io/legacy/cport.h"
#include "ui_portw.h"

namespace {
constexpr qint64 kSameLineMs = 100;

enum LineEnd { EndCrLf = 0, EndCr = 1, EndLf = 2, EndHex = 3, EndNone = 4 };

// The typed line as the chosen ending makes it; HEX mode reads hexadecimal digits.
QByteArray withLineEnd(QByteArray bytes, int mode)
{
    switch (mode) {
    case EndCrLf: return bytes + "\r\n";
    case EndCr: return bytes + '\r';
    case EndLf: return bytes + '\n';
    case EndHex: return QByteArray::fromHex(bytes.replace(' ', QByteArray()));
    default: return bytes;
    }
}

QByteArray upToZero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

QString timeStamp(const QDateTime &at)
{
    return at.toString(QStringLiteral("HH:mm:ss.zzz"));
}
} // namespace

PortW::PortW(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::PortW)
{
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
}

PortW::~PortW()
{
    delete ui;
}

void PortW::setPort(CPort *port)
{
    if (m_port) {
        m_port->disconnect(this);
        for (QCheckBox *box : {ui->dtr, ui->dsr, ui->rts, ui->cts, ui->dcd, ui->rng})
            m_port->disconnect(box);
        disconnect(this, &PortW::simPaket, m_port, nullptr);
    }
    m_port = port;
    if (!port)
        return;
    ui->logRX->setChecked(port->logRX());
    ui->logTX->setChecked(port->logTX());
    connect(port, &CPort::StigaoPaket, this, &PortW::StigaoPaket);
    connect(port, &CPort::PoslatPaket, this, &PortW::PoslatPaket);
    connect(port, &CPort::OnDTR, ui->dtr, &QCheckBox::setChecked);
    connect(port, &CPort::OnDSR, ui->dsr, &QCheckBox::setChecked);
    connect(port, &CPort::OnRTS, ui->rts, &QCheckBox::setChecked);
    connect(port, &CPort::OnCTS, ui->cts, &QCheckBox::setChecked);
    connect(port, &CPort::OnDCD, ui->dcd, &QCheckBox::setChecked);
    connect(port, &CPort::OnRNG, ui->rng, &QCheckBox::setChecked);
    // Injected bytes reach every receiver of the port as if the device had sent them.
    connect(this, &PortW::simPaket, port, &CPort::StigaoPaket);

    const QString opis = port->opis();
    const QString adresa = port->adresa();
    const int number = port->port();
    const qint64 baud = port->baud();
    const int vrsta = port->vrsta();
    setWindowTitle(opis);
    ui->opis->setText(opis);
    ui->adresa->setText(adresa);
    ui->port->setText(QString::number(number));
    ui->baud->setText(QString::number(baud));
    ui->vrsta->setText(QString::number(vrsta));
}

CPort *PortW::port() const
{
    return m_port;
}

void PortW::Prikazi()
{
    if (!m_port) {
        ui->adresa->setText(QStringLiteral("?"));
        return;
    }
    ui->dtPredaja->setText(timeStamp(m_port->lastSent()));
    ui->dtPrijem->setText(timeStamp(m_port->lastReceived()));
    ui->otvoren->setText(m_port->isOtvoren() ? QStringLiteral("1") : QStringLiteral("0"));
    ui->aktivan->setText(m_port->isFinished() ? QStringLiteral("0") : QStringLiteral("1"));
    ui->logRX->setChecked(m_port->logRX());
    ui->logTX->setChecked(m_port->logTX());
    ui->dtr->setChecked(m_port->dtr());
    ui->rts->setChecked(m_port->rts());
    ui->cts->setChecked(m_port->cts());
    ui->dsr->setChecked(m_port->dsr());
    ui->dcd->setChecked(m_port->dcd());
    ui->rng->setChecked(m_port->rng());
}

QByteArray PortW::forLog(const QByteArray &bytes) const
{
    if (ui->logMode->currentIndex() != 1)
        return bytes;
    QByteArray hex;
    for (char byte : bytes)
        hex += ' ' + QByteArray(1, byte).toHex().toUpper();
    return hex;
}

// Bytes arriving within 100 ms of each other continue one line, so a device's answer that
// comes byte by byte from a serial port still reads as one line.
void PortW::StigaoPaket(QByteArray pkt)
{
    const QDateTime now = SystemClock::now();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    if (!m_lastReceivedShown || nowMs > m_lastReceivedShown + kSameLineMs || m_lastLineSent)
        ui->log->appendPlainText(timeStamp(now) + QStringLiteral(" <- "));
    m_lastReceivedShown = nowMs;
    ui->log->moveCursor(QTextCursor::End);
    ui->log->insertPlainText(QString::fromLatin1(upToZero(forLog(pkt))));
    m_lastLineSent = false;
}

void PortW::PoslatPaket(QByteArray pkt)
{
    ui->log->appendPlainText(timeStamp(SystemClock::now()) + QStringLiteral(" -> ")
                             + QString::fromUtf8(upToZero(forLog(pkt))));
    m_lastLineSent = true;
}

void PortW::on_Predaja_returnPressed()
{
    QByteArray bytes = ui->Predaja->displayText().toUtf8();
    // The backslash pair goes first, so "\\r" typed by hand still becomes a carriage return.
    bytes.replace("\\\\", "\\");
    bytes.replace("\\r", "\r");
    bytes.replace("\\n", "\n");
    bytes.replace("\\t", "\t");
    for (int at = bytes.indexOf("\\x"); at >= 0; at = bytes.indexOf("\\x"))
        bytes.replace(at, qMin(4, bytes.size() - at), QByteArray::fromHex(bytes.mid(at + 2, 2)));
    bytes = withLineEnd(bytes, ui->txMode->currentIndex());
    ui->Predaja->clear();
    if (m_port)
        m_port->PosaljiPaket(bytes);
}

void PortW::on_Prijem_returnPressed()
{
    const QByteArray bytes = withLineEnd(ui->Prijem->displayText().toUtf8(), ui->rxMode->currentIndex());
    ui->Prijem->clear();
    emit simPaket(bytes);
}

void PortW::on_opis_textChanged(const QString &text)
{
    if (m_port)
        m_port->setOpis(text);
}

void PortW::on_baud_textChanged(const QString &text)
{
    if (m_port)
        m_port->setBaud(text.toLongLong());
}

void PortW::on_port_textChanged(const QString &text)
{
    if (m_port)
        m_port->setPort(text.toInt());
}

void PortW::on_adresa_textChanged(const QString &text)
{
    if (m_port)
        m_port->setAdresa(text);
}

void PortW::on_vrsta_textChanged(const QString &text)
{
    if (m_port)
        m_port->setVrsta(text.toInt());
}

void PortW::on_Predaja_editingFinished() {}

void PortW::on_ehoRX_clicked(bool checked)
{
    if (m_port)
        m_port->SetEhoRX(checked);
}

void PortW::on_ehoTX_clicked(bool checked)
{
    if (m_port)
        m_port->SetEhoTX(checked);
}

void PortW::on_dtr_clicked(bool checked)
{
    if (m_port)
        m_port->SetDTR(checked);
}

void PortW::on_rts_clicked(bool checked)
{
    if (m_port)
        m_port->SetRTS(checked);
}

void PortW::on_toolButton_clicked()
{
    if (m_port)
        m_port->GetStatus();
}

void PortW::on_Zatvori_clicked()
{
    if (m_port && m_port->isOtvoren())
        m_port->Zatvori();
}

void PortW::on_Otvori_clicked()
{
    if (m_port && !m_port->isOtvoren())
        m_port->Otvori();
}

void PortW::on_logTX_toggled(bool checked)
{
    if (m_port)
        m_port->setLogTX(checked);
}

void PortW::on_logRX_toggled(bool checked)
{
    if (m_port)
        m_port->setLogRX(checked);
}

void PortW::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QFrame::changeEvent(event);
}
