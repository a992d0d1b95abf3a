// Datecs operations that do more than queue one command: tax rates, header and footer,
// barcode height, logo, journal, cash deposit and the catalogue's view of an item.
#include "fiscal/drivers/datecs.h"

#include "core/job.h"
#include "gui/modaldialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QStringList>
#include <QThread>

namespace {
const QString kLogoFile = QStringLiteral("./fp-logo.bmp");

// The printer keeps its journal by its own wall clock.
QString journalSpan(const QDateTime &from, const QDateTime &to)
{
    const QString pattern = QStringLiteral("ddMMyyHHmmss");
    const QPair<QDateTime, QDateTime> span = FiscalPrinter::journalWallSpan(from, to);
    return span.first.toString(pattern) + ',' + span.second.toString(pattern);
}

// The file dialog runs on the GUI thread through the dialog runner, whichever thread asks.
QString askLogoFile(QWidget *parent)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return QString();
    QString file;
    const auto ask = [&] {
        QFileDialog dialog(parent, QString::fromUtf8("Učitaj logo"), QStringLiteral("."),
                           QStringLiteral("Image Files (*.png *.bmp)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (ModalDialog::exec(&dialog) == QDialog::Accepted)
            file = dialog.selectedFiles().value(0);
    };
    if (QThread::currentThread() == app->thread())
        ask();
    else
        QMetaObject::invokeMethod(app, ask, Qt::BlockingQueuedConnection);
    return file;
}
} // namespace

void Datecs::setTaxRates()
{
    withFiscalRates([this](const QMap<int, double> &rates) {
        QStringList values;
        for (int group = 0; group < taxGroups(); ++group)
            values << (rates.contains(group) ? amount(rates.value(group)) : QStringLiteral("0.00"));
        queue('`', values.join(',').toUtf8());
        getTaxRates();
    });
}

void Datecs::sendHeader(QString text)
{
    const QStringList parts = text.split('\n');
    if (parts.size() > 6) {
        qCritical() << objectName() << "Header moze sadrzati najvise 6 linija";
        return;
    }
    for (int line = 0; line < 6; ++line)
        sendHeaderFooterLine(line, parts.value(line));
}

void Datecs::sendFooter(QString text)
{
    const QStringList parts = text.split('\n');
    if (parts.size() > 2) {
        qCritical() << objectName() << "Footer moze sadrzati najvise 2 linije";
        return;
    }
    sendHeaderFooterLine(6, parts.value(0));
    sendHeaderFooterLine(7, parts.value(1));
}

void Datecs::sendHeaderFooterLine(int line, QString text)
{
    const QString full = field(text, true);
    QString cut = full;
    if (full.size() > kHeaderLineSize) {
        cut.truncate(kHeaderLineSize);
        qWarning() << objectName() << "teks predug " << full << "skracen je na " << cut;
    } else {
        qDebug() << objectName() << "Header line " << line << cut;
    }
    queue('+', QByteArray::number(line) + cut.toUtf8());
}

void Datecs::setBarcodeHeight(int height)
{
    height = qBound(3, height, 30);
    qDebug() << objectName() << "Postavljam visinu barkoda na " << height << "mm";
    const int dots = int((height - 3) / 27.0 * 216 + 24);
    queue('+', "B" + QByteArray::number(dots));
}

void Datecs::setLogo()
{
    QImage image(kLogoFile);
    if (image.isNull()) {
        qWarning() << "ne postoji podrazumjevani fajl 432x96 fp-logo.bmp";
        const QString file = askLogoFile(qobject_cast<QWidget *>(sender()));
        if (!file.isEmpty())
            image.load(file);
    }
    if (!sendLogo(image))
        setLastError(QString::fromUtf8("Nije učitan logo"));
}

bool Datecs::sendLogo(const QImage &image)
{
    if (image.isNull())
        return false;
    qDebug() << "logo image" << image.width() << image.height();
    for (int y = 0; y < image.height(); ++y) {
        QByteArray row;
        quint8 byte = 0;
        // Pixels of an incomplete last group are dropped.
        for (int x = 0; x < image.width() / 8 * 8; ++x) {
            const QRgb pixel = image.pixel(x, y);
            const bool light = 11 * qRed(pixel) + 16 * qGreen(pixel) + 5 * qBlue(pixel) > 6431;
            byte = quint8(byte << 1 | (light ? 1 : 0));
            if (x % 8 == 7) {
                row += char(~byte);
                byte = 0;
            }
        }
        writeLogoLine(y, row.toHex());
    }
    return true;
}

void Datecs::printKlen(QDateTime from, QDateTime to)
{
    queue('w', ("P,A," + journalSpan(from, to)).toUtf8());
}

void Datecs::readKlen(QDateTime from, QDateTime to)
{
    queue('w', ("R,A," + journalSpan(from, to)).toUtf8());
}

QList<FPJournalReceipt> Datecs::journalReceipts(const QStringList &lines) const
{
    QList<FPJournalReceipt> receipts;
    FPJournalReceipt receipt;
    bool open = false;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (line.startsWith(QLatin1String("FISKALNI RACUN"))) {
            receipt = FPJournalReceipt();
            open = true;
        } else if (!open) {
            continue;
        } else if (words.value(0) == QLatin1String("UKUPNO")) {
            receipt.total = words.last().toDouble();
        } else if (words.value(0) == QLatin1String("BF")) {
            // A receipt without a readable number cannot be told from any other: left out.
            bool ok = false;
            receipt.number = words.value(1).toInt(&ok);
            if (ok && receipt.number > 0)
                receipts << receipt;
            open = false;
        } else {
            receipt.lines << line;
        }
    }
    return receipts;
}

void Datecs::deposit(double value)
{
    setLastError(QString());
    auto *job = new Job(QStringLiteral("Uplata/Isplata"));
    job->setTotal(1);
    FiscalPrinterCommand request;
    request.name = QStringLiteral("Uplata/Isplata");
    request.code = 'F';
    if (value != 0)
        request.data = amount(value).toUtf8();
    getResponse(&request);
    const QByteArray answer = request.response;
    QString error;
    if (answer.startsWith('P')) {
        const QList<QByteArray> fields = answer.mid(2).split(',');
        if (fields.size() == 3) {
            qInfo() << (value >= 0 ? "Ulaz  gotovine " : "Izlaz gotovine ") << value << " depozit ispravljen na "
                    << fields.at(1).trimmed().toInt() / 100.0 - fields.at(2).trimmed().toInt() / 100.0;
        } else {
            error = QStringLiteral("Nepravilan odgovor za komandu depozit");
        }
    } else {
        error = QString::fromUtf8("Depozit novca nije uspjesno izvšen");
    }
    if (!error.isEmpty()) {
        setLastError(error);
        job->setLastError(error);
        job->setErrorCount(1);
    }
    job->finish();
    job->release();
}

bool Datecs::readCashInOut(double *in, double *out)
{
    // The same command as a deposit, without an amount: the printer books nothing and
    // answers "P,<cash in the drawer>,<cash in>,<cash out>" in cents, the two sums since
    // its last Z report.
    setLastError(QString());
    FiscalPrinterCommand request;
    request.name = QStringLiteral("Stanje gotovine");
    request.code = 'F';
    getResponse(&request);
    const QList<QByteArray> fields = request.response.split(',');
    bool inRead = false;
    bool outRead = false;
    const qint64 inCents = fields.value(2).trimmed().toLongLong(&inRead);
    const qint64 outCents = fields.value(3).trimmed().toLongLong(&outRead);
    if (fields.size() != 4 || fields.first() != "P" || !inRead || !outRead) {
        qWarning() << objectName() << "Stanje gotovine nije procitano" << request.response;
        setLastError(QString::fromUtf8("Štampač nije javio stanje gotovine"));
        return false;
    }
    *in = inCents / 100.0;
    *out = outCents / 100.0;
    qInfo() << objectName() << "Gotovina od Z izvjestaja: ulaz" << *in << "izlaz" << *out;
    return true;
}
