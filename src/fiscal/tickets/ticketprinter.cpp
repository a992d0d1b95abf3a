#include "ticketprinter.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTextCodec>

TicketPrinter *TicketPrinter::s_one = nullptr;
const QString TicketPrinter::makerWebAddress = QStringLiteral("kelvora.me");

namespace {
// The entry ticket every printer starts with: a heading, the ticket number as text and as
// a CODE39 barcode, the issue time and the car park's conditions. Command bytes are written
// as escapes, so the template stays printable text.
const char *const builtInTicket = "%1B%21%28"
                                  "%1B%61%31"
                                  "PARKING\r\n"
                                  "%1B%21%02"
                                  "Adresa\r"
                                  "Ulaznica [id]\n"
                                  "[issue_date]"
                                  "CUVATI DO IZLAZA\r\n"
                                  "NEPOSJEDOVANJE POVLACI KAZNU"
                                  "%1D%7C%04%1D%77%03%1D%68%C0%1D%48%00"
                                  "%1D%6B%04[id]%00"
                                  "%1B%21%01"
                                  "Ne odgovaramo za stete na vozilima"
                                  "%1D%56%42%02";

template<typename T, typename Signal>
void assign(TicketPrinter *printer, T &member, const T &value, Signal changed)
{
    if (member == value)
        return;
    member = value;
    emit(printer->*changed)(value);
}
} // namespace

TicketPrinter::TicketPrinter(QObject *parent)
    : QObject(parent)
{
    if (!s_one)
        s_one = this;
    setBusy(false);
    setEnabled(true);
    setTicketData(builtInTicket);
}

TicketPrinter::~TicketPrinter()
{
    // Whoever asks for the instance afterwards must find none rather than a freed printer.
    if (s_one == this)
        s_one = nullptr;
}

TicketPrinter *TicketPrinter::instance()
{
    return s_one;
}

void TicketPrinter::read(const QByteArray &data)
{
    emit received(data);
}

qint64 TicketPrinter::write(const QByteArray &data)
{
    emit sent(data);
    return data.size();
}

void TicketPrinter::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged(enabled);
    if (enabled)
        emit this->enabled();
    else
        emit disabled();
}

void TicketPrinter::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    qDebug().noquote() << objectName() + (busy ? " pocinje stampa" : " zavrsena stampa");
    m_busy = busy;
    emit busyChanged(busy);
}

// Configuration applies properties after connections, so a device file set there takes
// over from any port the rows wired `sent` to. Clearing the path leaves the wiring alone.
void TicketPrinter::setLocalPrinter(const QString &path)
{
    if (m_localPrinter == path)
        return;
    if (!path.isEmpty()) {
        disconnect(this, &TicketPrinter::sent, nullptr, nullptr);
        connect(this, &TicketPrinter::sent, this, &TicketPrinter::rawPrint);
    }
    m_localPrinter = path;
    emit localPrinterChanged(path);
}

// Opened anew for each printout so the device is free in between. Only an existing node is
// opened: a missing printer must fail the ticket, not fill a new plain file and report it
// printed. Unbuffered, so a device that refuses bytes says so in the write itself.
void TicketPrinter::rawPrint(const QByteArray &data)
{
    QFile device(m_localPrinter);
    if (!device.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        qCritical() << objectName() << "Greska otvaranja" << m_localPrinter;
        emit ticketFailed();
        return;
    }
    const qint64 written = device.write(data);
    device.close();
    if (written == data.size()) {
        emit ticketCompleted();
    } else {
        qCritical() << objectName() << "Greska stampanja";
        emit ticketFailed();
    }
}

void TicketPrinter::setTextEncoding(const QString &name)
{
    m_textEncodingSet = true;
    assign(this, m_textEncoding, name, &TicketPrinter::textEncodingChanged);
}

// Installations made before the scenarios set `textEncoding` select table 18 (PC852) and
// would send UTF-8 into it: letters such as "Č" print as two wrong signs and push the line
// past the paper's edge. The table the printer was told to use decides instead.
void TicketPrinter::loadTextCodec()
{
    QString name = m_textEncoding;
    if (!m_textEncodingSet) {
        name = m_codePage == 18 ? QStringLiteral("IBM852") : QStringLiteral("UTF-8");
        if (m_codePage != 18 && m_codePage != 0 && !m_codePageWarned) {
            m_codePageWarned = true;
            qWarning().noquote() << objectName()
                                 << QStringLiteral("Za codePage %1 nije podesen textEncoding, tekst ide kao UTF-8")
                                        .arg(m_codePage);
        }
    }
    m_codec = QTextCodec::codecForName(name.toUtf8());
    if (m_codec)
        return;
    QStringList names;
    for (const QByteArray &name : QTextCodec::availableCodecs())
        names << QString::fromLatin1(name);
    qCritical().noquote() << objectName()
                          << QStringLiteral("Nije prepoznat textEncoding %1, Odabrati jedan od: (%2)")
                                 .arg(name, names.join(QStringLiteral(", ")));
}

void TicketPrinter::setFontB(bool fontB)
{
    assign(this, m_fontB, fontB, &TicketPrinter::fontBChanged);
}

void TicketPrinter::setPaperWidth(int width)
{
    assign(this, m_paperWidth, width, &TicketPrinter::paperWidthChanged);
}

void TicketPrinter::setTextWidth(int width)
{
    assign(this, m_textWidth, width, &TicketPrinter::textWidthChanged);
}

void TicketPrinter::setPixelWidth(int width)
{
    assign(this, m_pixelWidth, width, &TicketPrinter::pixelWidthChanged);
}

void TicketPrinter::setQrSize(int size)
{
    assign(this, m_qrSize, size, &TicketPrinter::qrSizeChanged);
}

void TicketPrinter::setQrMode(int mode)
{
    assign(this, m_qrMode, mode, &TicketPrinter::qrModeChanged);
}

void TicketPrinter::setQrCorrection(int correction)
{
    assign(this, m_qrCorrection, correction, &TicketPrinter::qrCorrectionChanged);
}

void TicketPrinter::setDrawerPin(int pin)
{
    assign(this, m_drawerPin, pin, &TicketPrinter::drawerPinChanged);
}

void TicketPrinter::setCodePage(int codePage)
{
    assign(this, m_codePage, codePage, &TicketPrinter::codePageChanged);
}

void TicketPrinter::setImageMode(int mode)
{
    assign(this, m_imageMode, mode, &TicketPrinter::imageModeChanged);
}

void TicketPrinter::setTestQrText(const QString &text)
{
    assign(this, m_testQrText, text, &TicketPrinter::testQrTextChanged);
}

void TicketPrinter::openDrawer()
{
    const QByteArray pulse = cmdDrawer();
    if (pulse.isEmpty()) {
        qCritical() << objectName() << "Nije podešen drawerPin (2 ili 5) za otvaranje fioke";
        return;
    }
    write(pulse);
}

void TicketPrinter::testTicket(const QString &type)
{
    Q_UNUSED(type)
    QByteArray page = cmdReset();
    page += cmdAlign(Qt::AlignHCenter | Qt::AlignVCenter);
    const QImage pattern(QStringLiteral("://RES/thermaltest.png"));
    page += cmdImage(pattern.scaledToWidth(m_pixelWidth, Qt::FastTransformation));
    page += cmdQRCode(m_testQrText);
    write(page);
}

// Kept for installations that call it: it prepares a row of table `ticket` and shows its
// fields, but neither stores nor prints anything.
void TicketPrinter::createAndPrintTicket()
{
    QSqlTableModel model(nullptr, QSqlDatabase::database());
    model.setTable(QStringLiteral("ticket"));
    model.insertRow(0);
    model.setFilter(QStringLiteral("id IS %1").arg(model.query().lastInsertId().toString()));
    model.select();
    qDebug() << objectName() << model.record();
}
