// The Datecs command vocabulary and the decoder of the answers.
#include "fiscal/drivers/datecs.h"

#include "core/job.h"
#include "core/systemclock.h"

#include <QStringList>

namespace {
// Commands queued to put the printer right before the waiting ones; their answers
// complete no receipt.
const QString kCorrection = QStringLiteral("Korekcija");

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

int asInt(const QByteArray &text)
{
    return text.trimmed().toInt();
}
} // namespace

void Datecs::queue(char code, const QByteArray &data, Place place, const QString &name)
{
    QMutexLocker lock(&mutex);
    command.code = code;
    command.data = data;
    command.name = name;
    command.closes = false;
    if (place == Place::Front)
        commands.prepend(command);
    else
        commands.append(command);
}

void Datecs::queueCorrection(char code, const QByteArray &data)
{
    QMutexLocker lock(&mutex);
    queue(code, data, Place::Back, kCorrection);
    prependLastCommand();
}

bool Datecs::frontIsCorrection() const
{
    QMutexLocker lock(&mutex);
    return !commands.isEmpty() && commands.first().name == kCorrection;
}

// Commands.

void Datecs::displayLine(QString text, int flag)
{
    queue(flag == 0 ? '/' : '#', utf8(field(text, true).left(displaySize())));
}

void Datecs::displayFPSale(FPSale sale, double total)
{
    const int size = displaySize();
    displayLine(sale.text.left(size), 0);
    const QString left = amount(sale.total()) + ' ';
    displayLine(left + amount(total).rightJustified(qMax(0, size - left.size()), ' ', true), 1);
}

void Datecs::clearDisplay()
{
    displayLine(QString(), 0);
    displayLine(QString(), 1);
}

void Datecs::openTicket()
{
    FiscalPrinter::openTicket();
    queue('&');
}

void Datecs::printTicketText(QString text)
{
    FiscalPrinter::printTicketText(text);
    queue('*', utf8(field(text, true).left(kTicketLineSize)));
}

void Datecs::closeTicket()
{
    FiscalPrinter::closeTicket();
    queue('\'');
}

void Datecs::paperAdvance(int lines) { queue(',', QByteArray::number(lines)); }
void Datecs::paperCut() { queue('-'); }
void Datecs::cancelReceipt() { queue('9'); }
void Datecs::closeReceipt()
{
    QMutexLocker lock(&mutex);
    queue('8');
    commands.last().closes = true;
}
void Datecs::xReportInfo() { queue('A'); }
void Datecs::xReport() { queue('E', "2"); }
void Datecs::zReport() { queue('E', "0"); }
void Datecs::fiscalStatus() { queue('L', "T"); }
void Datecs::monthReport() { queue('Q'); }
void Datecs::getTaxRates() { queue('a'); }
void Datecs::readReceiptInfo() { queue('g'); }
void Datecs::openDrawer() { queue('j'); }
void Datecs::lastReceiptCopy() { queue('m', "1"); }
void Datecs::readUserInfo(int id) { queue('p', QByteArray::number(id)); }
void Datecs::readKlenNext() { queue('w', "N"); }
// The status check runs before everything queued, but never displaces a command whose
// answer is awaited: the answer would complete the test instead.
void Datecs::test()
{
    QMutexLocker lock(&mutex);
    if (waitingResponse() && !commands.isEmpty()) {
        queue('P');
        commands.insert(1, commands.takeLast());
        return;
    }
    queue('P', QByteArray(), Place::Front);
}

void Datecs::setDateTime()
{
    queue('=', utf8(SystemClock::now().toLocalTime().toString(QStringLiteral("dd-MM-yy HH:mm:ss"))));
}

void Datecs::sumReportByDate(QDateTime from, QDateTime to)
{
    queue('O', utf8(from.toString(QStringLiteral("ddMMyy")) + to.toString(QStringLiteral(",ddMMyy"))));
}

void Datecs::detailReportByDate(QDateTime from, QDateTime to)
{
    queue('^', utf8("*" + from.toString(QStringLiteral("ddMMyy")) + to.toString(QStringLiteral(",ddMMyy"))));
}

void Datecs::sumReportByNumber(uint from, uint to)
{
    queue('_', QByteArray::number(from) + ',' + QByteArray::number(to));
}

void Datecs::detailReportByNumber(uint from, uint to)
{
    queue('I', QByteArray::number(from) + ',' + QByteArray::number(to));
}

void Datecs::openReceipt(int rid)
{
    if (rid != 0)
        qWarning() << objectName() << " Poslat broj storno blok-a, fiskalni ne podržava storniranje " << rid;
    queue('0', utf8(QString::number(m_operatorNumber) + ',' + m_password + ",1"));
}

void Datecs::registerSale(int item, double qty, double price, double discountPrice, double discountPercent)
{
    QString data = qty < 0 ? QStringLiteral("-") : QString();
    data += QString::number(item) + '#' + amount(price) + '*' + quantity(qty);
    if (discountPercent != 0)
        data += ',' + amount(-discountPercent);
    else if (discountPrice != 0)
        data += ';' + amount(-discountPrice);
    queue('4', utf8(data));
}

void Datecs::registerPayment(double paid, int type)
{
    static const char letters[] = {'P', 'N', 'C', 'D', 'V'};
    QString data = m_country == QLatin1String("ME") ? QStringLiteral("\t") : QString();
    if (type >= 0 && type < 5)
        data += QChar(letters[type]);
    if (paid != 0)
        data += amount(paid);
    queue('5', utf8(data));
}

void Datecs::printReceiptText(QString text)
{
    queue('6', utf8(field(text, true).left(kTicketLineSize)));
}

void Datecs::barCode(QString code, char type)
{
    QMutexLocker lock(&mutex);
    for (int i = 0; i < commands.size(); ++i) {
        if (commands.at(i).code != '0' && commands.at(i).code != '&')
            continue;
        command.code = 'T';
        command.data = utf8(QString(QChar(type)) + ',' + field(code, true).rightJustified(3, '0'));
        command.name.clear();
        commands.insert(i + 1, command);
        return;
    }
}

void Datecs::setItem(FPItem item)
{
    const QString price = amount(item.price == 0 ? 1.0 : item.price);
    queue('k', utf8("P" + QString(QChar('A' + item.tax)) + QString::number(item.id) + ',' + price + ",1.000,"
                    + field(item.name, true).left(itemSize())));
}

void Datecs::getItem(uint id)
{
    queue('k', "R" + QByteArray::number(id));
}

QByteArray Datecs::deleteAllData() const
{
    return "D1," + QByteArray::number(itemCount());
}

void Datecs::deleteAllItems()
{
    qWarning() << objectName() << "Pokrenuto brisanje artikala";
    FiscalPrinter::deleteAllItems();
    queue('k', deleteAllData());
}

void Datecs::writeUserInfo(int id, QString name)
{
    name = field(name, true);
    if (name.size() > kOperatorNameSize) {
        name.truncate(kOperatorNameSize);
        qWarning() << objectName() << "Ime korisnika skraceno na" << name;
    }
    queue('f', utf8(QString::number(id) + ',' + m_password + ',' + name));
}

void Datecs::writeLogoLine(int line, QByteArray data)
{
    queue('s', QByteArray::number(line) + ',' + data);
}

// Answers.

void Datecs::removeFront()
{
    QMutexLocker lock(&mutex);
    if (!commands.isEmpty())
        commands.removeFirst();
}

// Every completion wakes the roll call: at a fast line a work-timer tick is many times a
// command's time on the wire.
void Datecs::completePlain()
{
    {
        QMutexLocker lock(&mutex);
        if (!commands.isEmpty()) {
            setLastError(QString());
            commands.removeFirst();
        }
    }
    setWaitingResponse(false);
    m_wake = true;
}

void Datecs::completeKept()
{
    setWaitingResponse(false);
    m_wake = true;
}

// Every give-up here follows an answer that refused the command in flight.
void Datecs::giveUp(const QString &error)
{
    receiptRefused(error);
    cancelAll();
}

void Datecs::readResponse(uchar code, QByteArray data)
{
    bool noCommand;
    {
        QMutexLocker lock(&mutex);
        noCommand = commands.isEmpty();
    }
    if (noCommand)
        qWarning() << "<< odgovor (BEZ KOMANDE!)" << code << data;
    else
        qDebug() << "<< odgovor" << code << data;

    if (statusBit(5)) {
        setLastError(QString::fromUtf8("Opšta greška"));
        QMutexLocker lock(&mutex);
        for (auto it = statusValues.constBegin(); it != statusValues.constEnd(); ++it)
            if (it.key() != 5 && it.value().toBool())
                qWarning().noquote() << objectName() << statusNames.value(it.key());
    }
    if (statusBit(16)) {
        setLastError(QString());
        setLastError(QStringLiteral("NEMA PAPIRA"));
        qWarning().noquote() << objectName() << statusNames.value(16);
    }
    if (statusBit(9)) {
        setLastError(QString());
        setLastError(QStringLiteral("Poslata komanda nije dozvoljena"));
        if (itemProgramJob) {
            itemProgramJob->setLastError(lastError());
            itemProgramJob->setErrorCount(itemProgramJob->errorCount() + 1);
        } else {
            receiptRefused(lastError());
            cancelAll();
        }
        return;
    }
    if (statusBit(13)) {
        setLastError(QString());
        setLastError(QStringLiteral("Otvoren poklopac"));
        qWarning().noquote() << objectName() << statusNames.value(13);
    }

    FiscalPrinterCommand last;
    {
        QMutexLocker lock(&mutex);
        last = sentCommand;
    }
    if (int(code) != last.code) {
        qWarning().noquote() << "Na pitanje " << describe(last) << "stigao odgovor za drugo pitanje" << code << data;
        return;
    }

    switch (code) {
    case '\'':
        // The close of a ticket the recovery found open belongs to no receipt.
        if (frontIsCorrection()) {
            completePlain();
            return;
        }
        removeFront();
        setWaitingResponse(false);
        m_wake = true;
        completeReceipt(true);
        return;
    case '0':
        if (data.isEmpty()) {
            giveUp(QStringLiteral("Ne moze se otvoriti fiskalni blok"));
            return;
        }
        {
            const QList<QByteArray> fields = data.split(',');
            qDebug() << "Otvoren blok" << fields.value(0) << ", fiskalni blok" << fields.value(1);
        }
        completePlain();
        return;
    case '5':
        answerPayment(data);
        return;
    case '8':
        answerClose(data);
        return;
    case 'A':
        answerDailySums(data);
        return;
    case 'E':
        answerReport(data);
        return;
    case 'F':
        answerCash(data);
        return;
    case 'L':
        qDebug() << "Stampa u toku, prekidam";
        completePlain();
        return;
    case 'P':
        answerTest();
        return;
    case '`':
        if (data.startsWith('P'))
            qInfo() << objectName() << "Programiranje poreskih stopa uspjesno";
        else
            qCritical() << objectName() << "Greska programiranja poreskih stopa\nda li ste napravili dnevni izvjestaj?";
        completePlain();
        return;
    case 'a':
        answerTaxRates(data);
        return;
    case 'g':
        answerReceiptInfo(data);
        return;
    case 'k':
        answerItems(data);
        return;
    case 'p':
        answerOperatorName(data);
        return;
    case 'w':
        answerJournal(data);
        return;
    case '#': case '/': case '&': case '*': case '4': case '6': case '9': case 'I': case 'O':
    case 'Q': case 'T': case '^': case '_': case 'f': case 'j': case 'm':
        completePlain();
        return;
    default:
        qWarning() << "KOMANDA " << code << data << " NIJE OBRADJENA";
        completePlain();
        return;
    }
}

void Datecs::answerPayment(const QByteArray &data)
{
    const char kind = data.isEmpty() ? '\0' : data.at(0);
    const double rest = data.mid(1).trimmed().toDouble() / 100;
    switch (kind) {
    case 'D':
        if (rest > 0)
            qDebug() << "Iznos djelimicno placen, preostalo" << rest;
        else
            qDebug() << "Iznos potpuno placen";
        break;
    case 'R':
        qDebug() << "Iznos preplacen za" << rest;
        break;
    case 'E':
        qWarning() << "Iznos je negativan //TODO:" << rest;
        break;
    case 'I':
        qWarning() << "Porez je negativan //TODO:" << rest;
        break;
    case 'F':
        giveUp(QStringLiteral("Placanje nije izvrseno"));
        return;
    default:
        qWarning() << "Placanje nije obradjeno //TODO:" << rest;
        break;
    }
    completePlain();
}

void Datecs::answerClose(const QByteArray &data)
{
    const QList<QByteArray> fields = data.split(',');
    bool ok = false;
    const int number = fields.size() >= 2 ? fields.at(1).trimmed().toInt(&ok) : 0;
    if (ok && number != 0) {
        setLastReceiptId(number);
    } else {
        // Printed, number unknown: neither 0, which invites printing it again, nor -1, the
        // operator's skip.
        qWarning() << objectName() << "Pogresan broj fiskalnog dokumenta " << 56 << data;
        setLastReceiptId(kFiscalNumberUnknown);
    }
    removeFront();
    setWaitingResponse(false);
    m_wake = true;
    completeReceipt(true);
}

void Datecs::answerDailySums(const QByteArray &data)
{
    QList<QByteArray> fields = data.split(',');
    if (fields.size() == 9)
        fields.removeFirst();
    double total = 0;
    for (int i = 0; i < fields.size(); ++i) {
        const double value = asInt(fields.at(i)) / 100.0;
        qDebug().noquote() << objectName() << "Tax Value " << QChar('A' + i) << amount(value);
        total += value;
    }
    emit xReportCompleted(total);
    completePlain();
}

void Datecs::answerReport(const QByteArray &data)
{
    QByteArray sentData;
    {
        QMutexLocker lock(&mutex);
        sentData = sentCommand.data;
    }
    const char kind = sentData.isEmpty() ? '0' : sentData.at(0);
    const QList<QByteArray> fields = data.split(',');
    if (fields.size() < 2)
        setLastError(QStringLiteral("X/Z izvjestaj - pogresan odgovor"));
    else if (kind == '2')
        qInfo() << "Presjek stanja " << asInt(fields.at(0)) << " Ukupno " << asInt(fields.at(1)) / 100.0;
    else
        fiscalClosure(asInt(fields.at(1)) / 100.0, asInt(fields.at(0)));
    completePlain();
}

void Datecs::answerCash(const QByteArray &data)
{
    QByteArray sentData;
    {
        QMutexLocker lock(&mutex);
        sentData = sentCommand.data;
    }
    const QList<QByteArray> fields = data.mid(2).split(',');
    if (data.startsWith('P') && fields.size() == 3) {
        const double paid = sentData.toDouble();
        if (paid < 0)
            qWarning() << "Izlaz gotovine " << paid << " preostalo " << asInt(fields.at(0)) / 100.0;
        else
            qWarning() << "Ulaz  gotovine " << paid << " ukupno " << asInt(fields.at(0)) / 100.0;
    } else if (data.startsWith('P')) {
        qWarning() << " Nepravilan odgovor";
    } else {
        qWarning() << "Depozit novca nije uspjesno izvrsiti";
    }
    completePlain();
}

void Datecs::answerTest()
{
    const bool openReceipt = statusBit(19);
    const bool openTicket = statusBit(21);
    const bool clockUnset = statusBit(2);
    if (openReceipt || openTicket || clockUnset) {
        // A printer that keeps reporting the same trouble after the corrections would
        // otherwise hold the receipt for ever.
        if (++m_testRounds > kRecoveryRounds) {
            m_testRounds = 0;
            giveUp(QString("Stampac i nakon %1 pokusaja prijavljuje %2").arg(kRecoveryRounds)
                       .arg(openReceipt ? "otvoren fiskalni racun" : openTicket ? "otvoren nefiskalni racun"
                                                                                  : "nepodesen sat"));
            return;
        }
    } else {
        m_testRounds = 0;
    }
    bool kept = openReceipt;
    if (openReceipt) {
        qWarning() << objectName() << " zaostao otvoren fiskalni blok. Ucitavam blok...";
        queueCorrection('g');
    }
    if (openTicket) {
        qWarning() << objectName() << " zaostao otvoren nefiskalni blok. Zatvaram blok...";
        queueCorrection('\'');
        kept = true;
    }
    if (clockUnset) {
        qWarning() << objectName() << " sat nije podesen. Postavljam sat...";
        queueCorrection('=', utf8(SystemClock::now().toLocalTime().toString(QStringLiteral("dd-MM-yy HH:mm:ss"))));
        completeKept();
        return;
    }
    bool empty;
    {
        QMutexLocker lock(&mutex);
        empty = commands.isEmpty();
    }
    if (!empty && !kept)
        completePlain();
    else
        completeKept();
}

void Datecs::answerReceiptInfo(const QByteArray &data)
{
    const char kind = data.isEmpty() ? '\0' : data.at(0);
    double sum = 0;
    for (const QByteArray &part : data.mid(2).split(','))
        sum += asInt(part);
    sum /= 100;
    if (kind == '1') {
        // Each query that still finds the receipt open is one more round of the recovery,
        // counted with the status tests: a printer that will not let the receipt go would
        // otherwise be asked and cancelled for ever (a test from the menu has no time-out).
        if (++m_testRounds > kRecoveryRounds) {
            m_testRounds = 0;
            giveUp(QString("Stampac i nakon %1 pokusaja prijavljuje otvoren fiskalni racun").arg(kRecoveryRounds));
            return;
        }
        qWarning() << "Ponistavam iznos " << sum;
        queueCorrection('9');
        completeKept();
    } else if (sum != 0) {
        giveUp("NE MOZE SE PONISTITI IZNOS " + amount(sum) + ", OBRATITE SE SERVISERU");
    } else {
        qDebug() << "Nema prethodno zapocetih racuna";
        completePlain();
    }
}

void Datecs::answerItems(const QByteArray &data)
{
    const bool success = !data.startsWith('F');
    if (!success)
        qWarning() << "Komanda neuspjesna!!!";
    QByteArray sentData;
    {
        QMutexLocker lock(&mutex);
        sentData = sentCommand.data;
    }
    const char sub = sentData.isEmpty() ? '\0' : sentData.at(0);
    if (sub == 'D') {
        if (!success) {
            giveUp(QString::fromUtf8("Artikal ne može da se obriše, provjerite status stampača"));
            return;
        }
        qInfo() << "Uspjesno brisanje artikala";
        completePlain();
    } else if (sub == 'P' || sub == 'p') {
        const int id = asInt(sentData.mid(2).split(',').value(0));
        setWaitingResponse(false);
        removeFront();
        m_wake = true;
        itemProgrammed(id, success);
    } else if (sub == 'R') {
        FPItem item = decodeItem(data);
        if (item.id == 0)
            item.id = quint32(asInt(sentData.mid(1)));
        setWaitingResponse(false);
        removeFront();
        m_wake = true;
        itemReceived(item);
    } else {
        qWarning() << "nije obradjena pod komanda za programiranje artikla " << 107 << data;
        completePlain();
    }
}

void Datecs::answerOperatorName(const QByteArray &data)
{
    const QByteArray last = data.split(',').last().split(';').last();
    const QString printerName = translateFromPrinter(last);
    const QString appName = m_operatorFullName.left(kOperatorNameSize);
    if (printerName == appName) {
        m_nameRounds = 0;
        qDebug() << "Ime operatera je" << printerName;
        completePlain();
        return;
    }
    if (++m_nameRounds > kRecoveryRounds) {
        m_nameRounds = 0;
        giveUp(QString("Ime operatera nije upisano u stampac ni nakon %1 pokusaja").arg(kRecoveryRounds));
        return;
    }
    qWarning() << "Azururam ime operatera" << printerName << "u" << appName;
    QByteArray sentData;
    {
        QMutexLocker lock(&mutex);
        sentData = sentCommand.data;
    }
    writeUserInfo(asInt(sentData), m_operatorFullName);
    prependLastCommand();
    completeKept();
}

void Datecs::answerJournal(const QByteArray &data)
{
    QByteArray sentData;
    {
        QMutexLocker lock(&mutex);
        sentData = sentCommand.data;
    }
    const char kind = sentData.isEmpty() ? '\0' : sentData.at(0);
    const auto unfinished = [&] {
        qWarning() << objectName() << "Komanda klen nije do kraja zavrsena " << 119 << data << sentCommand.code
                   << sentData;
    };
    if (data.startsWith('F')) {
        qWarning() << "nema vise klen podataka!!!";
        if (kind == 'P')
            qWarning() << objectName() << "Komanda za stampanje zurnala ODBIJENA";
        else if (kind != 'R' && kind != 'N')
            unfinished();
    } else if (kind == 'P') {
        qDebug() << objectName() << "Komanda za stampanje zurnala prihvacena";
    } else if (kind == 'R' || kind == 'N') {
        emit receivedKlen(translateFromPrinter(data.mid(2)) + "\n");
        qDebug() << objectName() << "Citam sledecu liniju klen";
        readKlenNext();
    } else {
        unfinished();
    }
    completePlain();
}

void Datecs::answerTaxRates(const QByteArray &data)
{
    qDebug() << objectName() << "Ucitavanje poreskih stopa" << data;
    QList<double> rates;
    for (const QByteArray &part : data.split(','))
        rates << part.trimmed().toDouble();
    // The table belongs to the thread the printer was made in, where views read it.
    QMetaObject::invokeMethod(&taxModel, [this, rates] { taxModel.setTaxList(rates); });
    completePlain();
}

FPItem Datecs::decodeItem(QByteArray data)
{
    FPItem item;
    if (data == "N" || data == "F") {
        qWarning() << "Artikal nije pronadjen";
        return item;
    }
    if (data.size() > 1 && data.at(1) == ',')
        data.remove(1, 1);
    const QList<QByteArray> fields = data.split(',');
    if (fields.size() < 4) {
        qWarning() << "Artikal nije pronadjen";
        return item;
    }
    item.tax = fields.at(1).isEmpty() ? -1 : fields.at(1).at(0) - 'A';
    if (item.tax < 0 || item.tax >= 8) {
        qWarning() << objectName() << "Nije prepoznat porez " << fields.at(1);
        item.tax = 0;
    }
    item.price = fields.at(2).trimmed().toDouble();
    item.name = translateFromPrinter(fields.mid(4).join(',').left(itemSize()));
    return item;
}
