#include "fiscal/drivers/flink.h"

#include "core/systemclock.h"
#include "fiscal/drivers/fieldtext.h"
#include "fiscal/framework/receiptpaymentgroups.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSaveFile>

#include <cmath>

namespace {
// The cancel of a receipt that may have been left open, sent ahead of the next one.
const char *const kLeftCancel = "Poništenje zaostalog računa";

QByteArray f2(double value)
{
    if (qFuzzyIsNull(value))
        value = 0;
    return QByteArray::number(value, 'f', 2);
}

QByteArray f3(double value)
{
    return QByteArray::number(value, 'f', 3);
}

QByteArray ddMMyy(const QDateTime &t)
{
    return t.toString(QStringLiteral("ddMMyy")).toLatin1();
}

/// Integer of an answer field; text that is no number reads as 0.
qint64 number(const QByteArray &text)
{
    return text.trimmed().toLongLong();
}

/// UTF-8 sequences of the letters the program's item names carry as Windows-1250 bytes.
const QList<QPair<QByteArray, QByteArray>> &letters()
{
    static const QList<QPair<QByteArray, QByteArray>> table = {
        { "\xC4\x8D", "\xE8" }, { "\xC4\x87", "\xE6" }, { "\xE2\x82\xAC", "\x80" }, { "\xC4\x8C", "\xC8" },
        { "\xC4\x86", "\xC6" }, { "\xC4\x90", "\xD0" }, { "\xC4\x91", "\xF0" },     { "\xC5\xBD", "\x8E" },
        { "\xC5\xBE", "\x9E" }, { "\xC5\xA0", "\x8A" }, { "\xC5\xA1", "\x9A" },
    };
    return table;
}

bool sameCommand(const FiscalPrinterCommand &a, const FiscalPrinterCommand &b)
{
    return a.code == b.code && a.data == b.data && a.name == b.name;
}
} // namespace

FLink::FLink(QObject *parent)
    : FiscalPrinter(parent)
{
    setDisplaySize(20);
    setVersion(QStringLiteral("9.5.28.204"));
    setVerifyItems(false);
    setReceiptTimeout(120000);
}

void FLink::setExchangeDir(QString exchangeDir)
{
    if (m_exchangeDir == exchangeDir)
        return;
    m_exchangeDir = exchangeDir;
    emit exchangeDirChanged(m_exchangeDir);
}

void FLink::setFpid(QString fpid)
{
    if (m_fpid == fpid)
        return;
    m_fpid = fpid;
    emit fpidChanged(m_fpid);
}

void FLink::setAnswerTimeout(int answerTimeout)
{
    if (m_answerTimeout == answerTimeout)
        return;
    m_answerTimeout = answerTimeout;
    emit answerTimeoutChanged(m_answerTimeout);
}

QString FLink::field(const QString &text)
{
    return fieldText(text);
}

QByteArray FLink::translateToPrinter(QByteArray data)
{
    for (const auto &letter : letters())
        data.replace(letter.first, letter.second);
    return data;
}

QByteArray FLink::translateFromPrinter(QByteArray data)
{
    for (const auto &letter : letters())
        data.replace(letter.second, letter.first);
    return data;
}

QString FLink::path(const QString &name) const
{
    return m_exchangeDir + QLatin1Char('/') + name;
}

void FLink::queue(const QString &name, char code, const QByteArray &data)
{
    QMutexLocker lock(&mutex);
    command = FiscalPrinterCommand();
    command.name = name;
    command.code = code;
    command.data = data;
    commands.append(command);
}

// ---------------------------------------------------------------- poll step

void FLink::rollCall()
{
    QMutexLocker lock(&mutex);
    if (m_pendingName.isEmpty()) {
        if (!commands.isEmpty())
            send();
        return;
    }
    const QString answerPath = path(m_pendingName + QStringLiteral(".in$"));
    if (QFile::exists(answerPath))
        readAnswer(answerPath);
    else
        waitForAnswer();
}

void FLink::send()
{
    const FiscalPrinterCommand head = commands.first();
    const char code = char(head.code);
    QByteArray content;
    content += code;
    content += ',' + m_fpid.toUtf8() + ",______,_,__;" + head.data;
    const QString name = SystemClock::now().toLocalTime().toString(QStringLiteral("yyyy.MM.dd_HH.mm.ss_"))
        + QLatin1Char(code) + QString::number(++m_fileCounter);
    // Written aside and renamed into place, so the program never reads half a command.
    QSaveFile file(path(name + QStringLiteral(".inp")));
    const bool written = file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
    if (!written) {
        qCritical() << objectName() << "Komanda" << name << "nije upisana:" << file.errorString();
        setLastError(QStringLiteral("Komanda %1 nije upisana: %2").arg(name, file.errorString()));
        cancelAll();
        return;
    }
    commandSent(head);
    m_pendingName = name;
    m_pendingCommand = head;
    m_pendingSerial = currentReceipt && currentReceipt == m_loadedReceipt ? m_receiptSerial : 0;
    m_pollCounter = 0;
    m_sentAt.start();
    setWaitingResponse(true);
    qDebug() << objectName() << "Cekam odgovor za " + name;
}

void FLink::readAnswer(const QString &answerPath)
{
    QFile file(answerPath);
    if (!file.open(QIODevice::ReadWrite)) {
        qWarning() << objectName() << path(m_pendingName) << "zauzet";
        return;
    }
    qDebug() << objectName() << "stigao odgovor na komandu " + m_pendingName;
    if (waitingResponse())
        receiptAnswered();
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            break;
        qDebug() << objectName() << "Obrada linije odgovora " + QString::fromUtf8(line);
        decodeLine(line);
    }
    file.close();
    const QString printed = path(QStringLiteral("Printed/") + m_pendingName + QStringLiteral(".in$"));
    if (!QFile::rename(answerPath, printed))
        qWarning() << objectName() << "Odgovor" << answerPath << "nije premjesten u" << printed;
    // A command dropped while it was in flight left the list; only its own entry is retired.
    if (waitingResponse() && !commands.isEmpty() && sameCommand(commands.first(), m_pendingCommand))
        commands.removeFirst();
    finishPending();
}

void FLink::waitForAnswer()
{
    // cancelAll clears the waiting flag: the pending command then no longer belongs to the list.
    const bool dropped = !waitingResponse();
    if (QFile::exists(path(m_pendingName + QStringLiteral(".inp")))) {
        m_pollCounter = 0;
        if (dropped) {
            if (dropUntakenFile())
                finishPending();
        } else if (m_sentAt.elapsed() >= m_answerTimeout && dropUntakenFile()) {
            giveUp(QStringLiteral("FLink ne preuzima komande"));
        }
        return;
    }
    // The outside program took the command file: it has the command, and may print it
    // before its answer file comes.
    if (!dropped)
        receiptAnswered();
    if (++m_pollCounter < kLostPolls)
        return;
    if (dropped) {
        qWarning() << objectName() << "Komanda" << m_pendingName << "bez odgovora";
        finishPending();
        return;
    }
    giveUp(QStringLiteral("Komanda %1 uklonjena, provjerite status FLink drajvera").arg(m_pendingName));
}

bool FLink::dropUntakenFile()
{
    const QString inp = path(m_pendingName + QStringLiteral(".inp"));
    if (!QFile::remove(inp))
        return false; // taken just now: its answer is still awaited
    qWarning() << objectName() << "Komanda" << m_pendingName << "nije preuzeta, fajl obrisan";
    return true;
}

void FLink::finishPending()
{
    m_pendingName.clear();
    m_pendingCommand = FiscalPrinterCommand();
    m_pendingSerial = 0;
    m_pollCounter = 0;
    setWaitingResponse(false);
}

void FLink::giveUp(const QString &error)
{
    finishPending();
    setLastError(error);
    cancelAll();
}

bool FLink::answerOfCurrentReceipt() const
{
    return m_pendingSerial != 0 && m_pendingSerial == m_receiptSerial && currentReceipt
        && currentReceipt == m_loadedReceipt;
}

// ---------------------------------------------------------------- answers

void FLink::decodeLine(QByteArray line)
{
    QMutexLocker lock(&mutex);
    const int separator = line.indexOf(';');
    const QByteArray head = separator < 0 ? line : line.left(separator);
    const QByteArray tail = separator < 0 ? line : line.mid(separator + 1);
    const bool ok = head.endsWith("Ok");
    const char first = head.isEmpty() ? '\0' : head.at(0);
    if (!ok && first == 'N' && m_pendingCommand.name == QString::fromUtf8(kLeftCancel)) {
        // No receipt was left open: the receipt that follows goes on.
        qWarning() << objectName() << "Zaostali racun nije ponisten:" << line;
        return;
    }
    if (!ok) {
        setLastError(QStringLiteral("Greska komande ") + QString::fromUtf8(line));
        if (first == 'T' || first == 'S' || first == 'K') {
            if (answerOfCurrentReceipt()) {
                receiptRefused(lastError());
                completeReceipt(false);
                cancelAll();
            } else {
                qWarning() << objectName() << "Greska uz komandu koja ne pripada racunu u stampi:" << line;
            }
        }
    }
    switch (first) {
    case 'W': {
        const QByteArray &data = m_pendingCommand.data;
        const QList<QByteArray> fields = tail.split(',');
        if (fields.size() <= 8)
            break;
        // Cents as integers: no amount is lost to floating point before the last step.
        const double amount = double(number(fields.at(2)) - number(fields.at(6))) / 100.0;
        if (data.startsWith("A") || data.startsWith("E2")) {
            emit xReportCompleted(amount);
        } else if (data.startsWith("E0")) {
            emit xReportCompleted(amount);
            fiscalClosure(amount, int(number(fields.at(0))));
        }
        break;
    }
    case 'X': qWarning() << objectName() << "X izvjestaj zavrsen (nema povratne informacije o iznosu)"; break;
    case 'Z':
        qWarning() << objectName() << "Z izvjestaj zavrsen (nema povratne informacije o iznosu)";
        // One Z report a day: the date is the closure's number.
        fiscalClosure(0, SystemClock::now().toLocalTime().toString(QStringLiteral("yyyyMMdd")).toInt());
        break;
    case 'J':
        if (tail.startsWith("ReadArticle;")) {
            const QList<QByteArray> fields = tail.split(';');
            FPItem item;
            item.id = quint32(number(fields.value(1)));
            if (fields.size() > 8) {
                item.name = QString::fromUtf8(translateFromPrinter(fields.at(2)));
                item.price = fields.at(3).trimmed().toDouble();
                item.tax = int(number(fields.at(7)));
            }
            itemReceived(item);
        } else if (tail.startsWith("LastReceiptNumber;")) {
            bool isNumber = false;
            const int receiptNumber = tail.split(';').value(1).trimmed().toInt(&isNumber);
            if (!answerOfCurrentReceipt()) {
                qWarning() << objectName() << "Broj racuna" << tail << "ne pripada racunu u stampi";
                break;
            }
            // Printed, but its number unknown: neither 0 (print again) nor -1 (skipped by hand).
            setLastReceiptId(isNumber ? receiptNumber : kFiscalNumberUnknown);
            completeReceipt(true);
        }
        break;
    case 'E': qDebug() << objectName() << "Displej " + QString::fromUtf8(tail); break;
    case 'U': {
        QList<QByteArray> fields = tail.split(';');
        if (fields.size() < 8)
            fields = m_pendingCommand.data.split(';'); // the id the command itself carried
        itemProgrammed(int(number(fields.value(7))), ok);
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------- commands

void FLink::deposit(double amount)
{
    queue(QStringLiteral("Depozit"), 'V', "F" + f2(amount));
}

void FLink::openDrawer()
{
    queue(QStringLiteral("Otvori Fioku"), 'L', "OpenDrawer");
}

void FLink::zReport()
{
    queue(QStringLiteral("Kraj dana"), 'V', "E0");
}

void FLink::xReportInfo()
{
    queue(QStringLiteral("Presjek dana"), 'V', "A");
}

void FLink::xReport()
{
    queue(QStringLiteral("Presjek dana"), 'V', "E2");
}

void FLink::lastReceiptCopy()
{
    queue(QString::fromUtf8("Duplikat poslednjeg računa"), 'D');
}

void FLink::test()
{
    queue(QStringLiteral("Test zvuk"), 'B');
}

void FLink::setDateTime()
{
    queue(QStringLiteral("Podesi sat"), 'L', "SynchronizeTime");
}

void FLink::sumReportByDate(QDateTime from, QDateTime to)
{
    queue(QStringLiteral("Sumarni izvjestaj za period"), 'V', "O" + ddMMyy(from) + "," + ddMMyy(to));
}

void FLink::detailReportByDate(QDateTime from, QDateTime to)
{
    queue(QStringLiteral("Detaljni izvjestaj za period"), 'V', "^" + ddMMyy(from) + "," + ddMMyy(to));
}

void FLink::sumReportByNumber(uint from, uint to)
{
    queue(QString::fromUtf8("Sumarni izvjestaj po zaključenjima"), 'V',
          "_" + QByteArray::number(from) + "," + QByteArray::number(to));
}

void FLink::detailReportByNumber(uint from, uint to)
{
    queue(QString::fromUtf8("Detaljni izvjestaj po zaključenjima"), 'V',
          "I" + QByteArray::number(from) + "," + QByteArray::number(to));
}

void FLink::displayFPSale(FPSale sale, double total)
{
    const int width = displaySize();
    const QString first = field(sale.text).left(width);
    const QString amount = QString::fromLatin1(f2(sale.total())) + QLatin1Char(' ');
    const int rest = qMax(0, width - amount.size());
    const QString second = amount + QString::fromLatin1(f2(total)).rightJustified(rest, QLatin1Char(' '), true);
    queue(QStringLiteral("Prikazi prodaju na displeju"), 'E', (first + ';' + second + ';').toUtf8());
}

void FLink::clearDisplay()
{
    queue(QString::fromUtf8("Obriši displej"), 'E', ";;");
}

void FLink::deleteAllItems()
{
    FiscalPrinter::deleteAllItems();
    queue(QStringLiteral("Brisanje svih artikala"), 'O', "ALL");
}

void FLink::getItem(uint id)
{
    queue(QString::fromUtf8("Učitaj artikal"), 'L', "ReadArticle;" + QByteArray::number(id) + ";");
}

void FLink::setItem(FPItem item)
{
    const QString name = field(item.name).left(32);
    QByteArray data = translateToPrinter(name.toUtf8());
    data += ";" + f2(item.price) + ";0.000;1;1;" + QByteArray::number(1 + item.tax) + ";0;"
        + QByteArray::number(item.id);
    queue(QStringLiteral("Programiranje artikla ") + name, 'U', data);
}

void FLink::openReceipt(int rid)
{
    if (rid == 0)
        return;
    queue(QString::fromUtf8("Otvori račun"), 'K', QByteArray::number(rid).rightJustified(6, '0'));
}

void FLink::registerFPSale(FPSale sale)
{
    const double total = sale.total();
    if (std::fabs(total) * 1e12 <= qMin(1.0, std::fabs(total + 1))) {
        qWarning() << "Iznos stavke 0, stavka se ne fiskalizuje " << sale.text;
        return;
    }
    QByteArray data = field(sale.text).toUtf8();
    data += ";" + f2(total / sale.quantity) + ";" + f3(sale.quantity) + ";1;1;" + QByteArray::number(sale.tax + 1)
        + ";0;" + QByteArray::number(sale.item) + ";;;";
    queue(QStringLiteral("Prodaja artika ") + QString::number(sale.item), 'S', data);
}

void FLink::registerSale(int, double, double, double, double)
{
    qCritical() << objectName() << "Nije implementirana rucna prodaja";
}

void FLink::registerPayment(double received, int type)
{
    static const QMap<int, QByteArray> codes = { { 3, "1" }, { 2, "2" }, { 4, "3" } };
    QByteArray data = codes.value(type, "0") + ";";
    if (std::fabs(received) > 1e-12)
        data += f2(received) + ";";
    queue(QString::fromUtf8("Plaćanje"), 'T', data);
}

void FLink::cancelReceipt()
{
    queue(QString::fromUtf8("Poništenje računa"), 'N');
}

// The program would take the next receipt's lines into one it holds open. It tells no receipt
// state, so the cancel goes out whenever one may be open; refused when none is, it is only
// logged.
void FLink::cancelLeftReceipt()
{
    qWarning() << objectName() << "Ponistavam racun koji je mozda ostao otvoren";
    queue(QString::fromUtf8(kLeftCancel), 'N');
}

void FLink::closeReceipt()
{
    queue(QString::fromUtf8("Kraj računa"), 'T');
}

void FLink::loadReceipt(FPReceipt *receipt)
{
    QMutexLocker lock(&mutex);
    m_loadedReceipt = receipt;
    ++m_receiptSerial;
    const double sum = receipt->salesSum();
    if (sum <= 0 && !printEmpty()) {
        qWarning() << objectName() << "Iznos na racunu " + QString::number(sum) + ", stampa preskocena";
        completeReceipt(true);
        return;
    }
    // The framework carries the refunded document's fiscal number, read when the receipt was made.
    const bool refund = receipt->returnId != 0;
    if (refund)
        openReceipt(receipt->returnId);
    for (const FPSale &sale : receipt->sales) {
        if (sale.item != 0)
            registerFPSale(sale);
    }
    // A refund's payments carry only their codes.
    const int queuedBefore = commands.size();
    for (const ReceiptPaymentGroups::Group &group : ReceiptPaymentGroups(receipt->payments).inPrinterOrder())
        registerPayment(refund ? 0 : group.amount, group.type);
    // The program prints the receipt on the payment that settles it, the last one.
    if (commands.size() > queuedBefore)
        commands.last().closes = true;
}
