// What the Epson TM-T81F's answers mean: the receipt and ticket flow, the receipt status,
// the printer's error reports, and the answers that carry data records.
#include "fiscal/drivers/epsontmt81f.h"

#include "core/systemclock.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemmodel.h"

#include <QCoreApplication>
#include <QLocale>
#include <QThread>

namespace {
const QByteArray kFailed("\x00\x00", 2);
const QByteArray kDone("\xFF\xFF", 2);

// A big-endian unsigned field; bytes past the end read as 0 in their place.
quint64 number(const QByteArray &data, int offset, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i) {
        value <<= 8;
        if (offset + i < data.size())
            value |= quint8(data.at(offset + i));
    }
    return value;
}

QString money(const QByteArray &data, int offset)
{
    return QString::number(double(number(data, offset, 5)) / 100.0, 'f', 2);
}

QString hexOf(const QByteArray &data, int offset, int size)
{
    return data.mid(offset, size).toHex();
}

QString statusErrorText(int code)
{
    static const char *const texts[] = {
        "Nema greške",
        "Nema starta računa",
        "Kod transakcije nije prepoznat (vidi komandu 2Eh)",
        "Transaction buffer is overflowed",
        "Greška u redosledu transakcije",
        "Prekoračenje u množenju",
        "Prekoračenje u računu",
        "PDV grupa neaktivna",
        "Negativni rezultat",
        "Preplaćen rezultat",
        "Parameter van dozvoljenog opsega ( Količina)",
        "Račun nije plaćen",
        "Rezultat je = 0",
        "PLU nije programiran",
        "Dnevni izveštaj je prekoračen",
    };
    if (code >= 0 && code < int(sizeof(texts) / sizeof(texts[0])))
        return QString::fromUtf8(texts[code]);
    return QStringLiteral("Nepoznata greska") + QString::number(code);
}

QString printerErrorText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Rezervisano");
    case 2: return QStringLiteral("Nema papira");
    case 5: return QStringLiteral("Displej nije prikljucen");
    case 15: return QStringLiteral("Startovanje nije zavrseno");
    case 16: return QString::fromUtf8("Fiskalna greška 0. Error recording in fiscal memory");
    case 17: return QString::fromUtf8("Fiskalna greška 1. Record attempt in overflowed memory");
    case 18: return QString::fromUtf8("Fiskalna greška 2. Incorrect structure of fiscal unit 1");
    case 19: return QString::fromUtf8("Fiskalna greška 3. Incorrect check sum");
    case 20: return QString::fromUtf8("Fiskalna greška 4. Incorrect structure of fiscal unit 2");
    case 21: return QString::fromUtf8("Fiskalna greška 5. No connection to fiscal unit");
    case 22: return QString::fromUtf8("Fiskalna greška 6. Incorrect frame structure");
    case 23: return QString::fromUtf8("Fiskalna greška 7. Fiscal memory overfilled");
    case 24: return QString::fromUtf8("Fiskalna greška 7. Error in index");
    case 32: return QStringLiteral("Nema konekcije sa terminalom");
    case 34: return QStringLiteral("Rezervisano");
    case 37: return QStringLiteral("GSM module data reading error");
    case 38: return QStringLiteral("Greska  u memoriji terminala");
    case 39: return QStringLiteral("Ostecena memorija terminala");
    case 41: return QStringLiteral("Neispravna SD kartica");
    case 42: return QStringLiteral("Nedostaje SD kartica");
    case 43: return QStringLiteral("Greska u podacima na SD kartici");
    case 44: return QStringLiteral("Nova SD kartica stavljena, a nije uradjen dnevni fiskalni izvjestaj");
    case 45: return QStringLiteral("Nova SD kartica nije registrovana (fiskalni parametri se ne mogu mijenjati)");
    case 46: return QStringLiteral("Nova SD kartica stavljena, neophodna fiskalnizacija");
    case 47: return QStringLiteral("Stavljena SD kartica sa drugog FP, dozvoljeno samo citanje");
    default: return QStringLiteral("Nepoznata greska kod: ") + QString::number(uint(code));
    }
}

// Text up to its first zero byte.
QString textOf(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}
} // namespace

EpsonTMT81F::Ending EpsonTMT81F::dispatch(quint8 cmd, const QByteArray &data, bool tolerated)
{
    const QString name = objectName();
    switch (cmd) {
    case 0x14:
        if (data == kFailed) {
            qCritical().noquote() << name << " Uplata/Isplata NIJE IZVRSENA";
            setLastError(QStringLiteral("Uplata/Isplata NIJE IZVRSENA"));
            return Ending::Cancel;
        }
        qWarning().noquote() << name << " izvrsena Uplata/Isplata";
        return Ending::Complete;
    case 0x18:
        if (data == kFailed) {
            qWarning().noquote() << name << " Komanda: Otvori tiket NIJE IZVRSENA";
            getReceiptInfo();
        } else {
            qDebug().noquote() << name << " Otvoren tiket";
        }
        return Ending::Complete;
    case 0x29: qDebug().noquote() << name << "Prikazan tekst na displeju"; return Ending::Complete;
    case 0x2A: qDebug().noquote() << name << "Operater prijavljen"; return Ending::Complete;
    case 0x2C:
        if (currentCommand.name == QLatin1String(kLeftCheck))
            return leftReceiptStatus(data, tolerated);
        return receiptStatus(data, tolerated);
    case 0x2D:
        if (data == kDone)
            qDebug().noquote() << name << "Otvoren fiskalni blok ";
        else
            qCritical().noquote() << name << "Greska prilikom otvaranja fiskalnog bloka ";
        return Ending::Complete;
    case 0x2E:
        if (data.size() >= 2 && data.startsWith(kFailed)) {
            const QString text = QStringLiteral(" Komanda: 0x2E NIJE IZVRSENA, kod greske = 0x")
                + QString::number(number(data, 2, 2), 16).rightJustified(4, '0');
            setLastError(text);
            qWarning().noquote() << name << text;
            return Ending::Cancel;
        }
        qDebug().noquote() << name << " Izvrsena transakcija " << data.toHex();
        return Ending::Complete;
    case 0x2F:
        if (data == kFailed) {
            qWarning().noquote() << name << " Komanda: Zatvori tiket NIJE IZVRSENA";
            getReceiptInfo();
            return Ending::Complete;
        }
        if (tolerated) {
            // Whether the ticket closed is not known from a damaged frame.
            setLastError(QStringLiteral("Odgovor na zatvaranje tiketa ostecen, tiket nije potvrdjen"));
            qCritical().noquote() << name << lastError();
            return Ending::Cancel;
        }
        qDebug().noquote() << name << " Zatvoren tiket";
        completeReceipt(true);
        return Ending::Complete;
    case 0x31:
        if (data == kDone)
            qDebug().noquote() << name << "Otvorena fioka za novac";
        else
            qWarning().noquote() << name << "Fioka za novac NIJE otvorena, da li je otvoren fiskalni blok?";
        return Ending::Complete;
    case 0x51:
        if (data == kDone)
            qDebug().noquote() << name << "Odstampan duplikat racuna";
        else
            qWarning().noquote() << name << "Greska stampanja duplikata racuna ";
        return Ending::Complete;
    case 0x6F: return errorReport(data);
    case 0x70: qDebug().noquote() << name << " spreman za rad"; return Ending::Complete;
    default: break;
    }
    bool handled = false;
    const Ending ending = dataAnswer(cmd, data, tolerated, &handled);
    if (handled)
        return ending;
    qCritical().noquote() << name << " Komanda " << QString::number(cmd, 16)
                          << " nije obradjena, broj podataka = " << data.size() << ", podaci:" << data.toHex();
    return Ending::Complete;
}

EpsonTMT81F::Ending EpsonTMT81F::receiptStatus(const QByteArray &data, bool tolerated)
{
    if (tolerated) {
        // A damaged status could carry a wrong receipt number: ask again.
        qWarning().noquote() << objectName() << "Status racuna ostecen, ponovo citam status";
        FiscalPrinterCommand again;
        again.code = 0x2C;
        again.timeout = 200;
        again.retry = 100;
        addCommand(again, true);
        return Ending::Complete;
    }
    const int error = int(number(data, 0, 2));
    const QString errorText = statusErrorText(error);
    if (error != 0)
        setLastError(errorText);
    const bool numberKnown = data.size() >= 33;
    if (numberKnown)
        setLastReceiptId(int(number(data, 29, 4)));
    const auto flag = [&data](int offset) {
        return QString(number(data, offset, 2) != 0 ? "true" : "false") + " " + hexOf(data, offset, 2);
    };
    qDebug().noquote() << objectName() << "Status Racuna"
                       << "\r\nGreska: " + errorText << "\r\nOtvoran bon: " + flag(2) << "\r\nZatvoren bon: " + flag(4)
                       << "\r\nPoslednja komanda: " + QString::number(number(data, 6, 2)) + " " + hexOf(data, 6, 2)
                       << "\r\nPoslednji kod: " + hexOf(data, 8, 2)
                       << "\r\nBroj transakcija: " + QString::number(number(data, 10, 2))
                       << "\r\nSuma posl. trans.: " + money(data, 12) + " " + hexOf(data, 12, 5)
                       << "\r\nUkupno za placanje: " + money(data, 17) + " " + hexOf(data, 17, 5)
                       << "\r\nIznos racuna: " + money(data, 22) + " " + hexOf(data, 22, 5)
                       << "\r\nBr. fiskal. isjecaka: " + QString::number(number(data, 27, 2))
                       << "\r\nBr. nefisk. isjecaka: " + QString::number(lastReceiptId())
                       << "\r\nBr. unesenih artikala: " + QString::number(number(data, 33, 4))
                       << "\r\nKapacitet artikala: " + QString::number(number(data, 37, 4));
    const QString amount = money(data, 22);
    QMutexLocker lock(&mutex);
    const bool closed = number(data, 4, 2) != 0;
    if (quint8(number(data, 6, 2)) == 0x2E) {
        if (closed && !numberKnown) {
            // Printed, but its number is not known: never 0, which would print it again.
            qWarning().noquote() << objectName() << "Racun zatvoren, broj racuna nepoznat (kratak status)";
            setLastReceiptId(kFiscalNumberUnknown);
        }
        if (closed && currentReceipt) {
            qDebug().noquote() << objectName() << "Zavrsen fiskalni racun racun " << currentReceipt->id
                               << ", fiscal_id " << lastReceiptId() << " iznos " << amount;
            completeReceipt(true);
        } else if (closed) {
            qWarning().noquote() << objectName() << "Zavrsen fiskalni racun BEZ BROJA"
                                 << ", fiscal_id " << lastReceiptId() << " iznos " << amount;
            completeReceipt(true);
        } else {
            qWarning().noquote() << objectName() << "TODO racun nije zavrsen"
                                 << " iznos " << amount;
            if (error == 0)
                setLastError(QStringLiteral("Fiskalni racun nije zatvoren"));
            // The printer's own status says the receipt is not closed.
            receiptRefused(lastError());
            completeReceipt(false);
        }
    } else if (currentReceipt && error == 0 && commands.size() <= 1 && !tolerated) {
        // The receipt's last command was answered and no transaction ended it: it would
        // otherwise wait for the receipt time-out.
        qWarning().noquote() << objectName() << "Racun bez transakcija nije zavrsen"
                             << " iznos " << amount;
        receiptRefused(QStringLiteral("Fiskalni racun nije zatvoren"));
        completeReceipt(false);
    }
    return error != 0 ? Ending::Cancel : Ending::Complete;
}

EpsonTMT81F::Ending EpsonTMT81F::leftReceiptStatus(const QByteArray &data, bool tolerated)
{
    if (tolerated) {
        // Asked again, before anything of the receipt goes out.
        qWarning().noquote() << objectName() << "Status racuna ostecen, ponovo citam status";
        addCommand(currentCommand, true);
        return Ending::Complete;
    }
    if (number(data, 2, 2) == 0) {
        qInfo().noquote() << objectName() << "Na stampacu nije ostao otvoren racun";
        return Ending::Complete;
    }
    // The new receipt's lines would go into the one left open.
    setLastError(QStringLiteral("Na stampacu je ostao otvoren racun, ponistite ga na stampacu"));
    qCritical().noquote() << objectName() << lastError();
    receiptRefused(lastError());
    return Ending::Cancel;
}

EpsonTMT81F::Ending EpsonTMT81F::errorReport(const QByteArray &data)
{
    const int code = data.isEmpty() ? 0 : quint8(data.at(0));
    const QString text = printerErrorText(code);
    qWarning().noquote() << objectName() << " Komanda 0x6F greska = " << text;
    setLastError(text);
    if (code == 2 || code == 5) {
        deadline = SystemClock::now().addMSecs(5000);
        setWaitingResponse(true);
        emit fastRollCall();
        return Ending::Wait;
    }
    return Ending::Cancel;
}

EpsonTMT81F::Ending EpsonTMT81F::dataAnswer(quint8 cmd, const QByteArray &data, bool tolerated, bool *handled)
{
    *handled = true;
    const QString name = objectName();
    switch (cmd) {
    case 0x10:
        qWarning().noquote() << name << QString::fromUtf8(data.mid(8, 8)) << QString::fromUtf8(data.left(8));
        return Ending::Complete;
    case 0x15:
        pib = textOf(data.left(13).trimmed());
        qWarning().noquote() << name << " PIB = " << pib;
        return Ending::Complete;
    case 0x19: {
        if (data.size() != 18) {
            qWarning().noquote() << name << "pogresni podaci za poreske stope" << data.toHex();
            return Ending::Complete;
        }
        QList<double> rates;
        for (int i = 0; i < 6; ++i)
            rates << double(number(data, 2 * i, 2)) / 100.0;
        FiscalTaxModel *model = &taxModel;
        QMetaObject::invokeMethod(
            model, [model, rates] { model->setTaxList(rates); },
            model->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::QueuedConnection);
        return Ending::Complete;
    }
    case 0x1A: decodeOperator(data); return Ending::Complete;
    case 0x20: {
        const int article = int(number(currentCommand.data, 0, 4));
        itemProgrammed(article, !(data.size() >= 2 && data.startsWith(kFailed)));
        return Ending::Complete;
    }
    case 0x22: decodeItem(data); return Ending::Complete;
    case 0x23:
        if (tolerated) {
            // Day totals and the Z number are not taken from a damaged record.
            qWarning().noquote() << name << "Presjek stanja ostecen, nije preuzet";
            m_reportUncertain = true;
            return Ending::Complete;
        }
        decodeXRecord(data);
        return Ending::Complete;
    case 0x33:
        if (!data.isEmpty() && quint8(data.at(0)) == 0xFF)
            decodeReportDone(data, tolerated);
        else
            qCritical().noquote() << name << "Komanda nije izvrsena X/Z izvjestaj";
        return Ending::Complete;
    case 0x34:
        if (data == kDone)
            qInfo().noquote() << name << "Artikli uspjesno obrisani";
        else
            qWarning().noquote() << name << "GRESKA BRISANJA ARTIKALA";
        return Ending::Complete;
    case 0x36:
        if (data == kDone)
            qInfo().noquote() << name << "Poreske stope uspjesno programirane";
        else
            qWarning().noquote() << name << "GRESKA PROGRAMIRANJA PORESKIH STOPA";
        return Ending::Complete;
    case 0x39:
        if (data == kFailed) {
            qCritical().noquote() << name << " Ljetnje/Zimsko racunaje vremena NIJE PODESENO";
            setLastError(QStringLiteral("Ljetnje/Zimsko racunaje vremena NIJE PODESENO"));
            return Ending::Cancel;
        }
        qWarning().noquote() << name << " Podeseno Ljetnje/Zimsko racunaje vremena";
        getDatum();
        return Ending::Complete;
    case 0x3C:
        qDebug().noquote() << name << "Printer Model=" << number(data, 0, 2) << QString::fromUtf8(data.mid(2));
        return Ending::Complete;
    case 0x3D:
        if (data == kFailed) {
            qCritical().noquote() << name << "Datum i vrijeme NISU uspjesno podeseni";
            getDatum();
        } else {
            qWarning().noquote() << name << "Podeseni datum i vrijeme";
        }
        return Ending::Complete;
    case 0x3E: decodeClock(data); return Ending::Complete;
    default: *handled = false; return Ending::Complete;
    }
}

void EpsonTMT81F::decodeOperator(const QByteArray &data)
{
    operatorAnswer = data;
    qDebug().noquote() << objectName() << "Operater id = " << number(data, 18, 2) << QString::fromUtf8(data.mid(2, 16))
                       << " linija = " << number(data, 0, 2);
    if (operatorRecord.size() == 20 && operatorRecord != operatorAnswer) {
        qDebug().noquote() << objectName() << "Prijavljujem novog operatera";
        FiscalPrinterCommand login;
        login.code = 0x2A;
        login.data = operatorRecord;
        login.timeout = 2000;
        login.retry = 0;
        addCommand(login, true);
    }
}

void EpsonTMT81F::decodeItem(const QByteArray &data)
{
    FPItem item;
    item.id = quint32(number(currentCommand.data, 0, 4));
    if (data.size() < 3) {
        qDebug().noquote() << objectName() << "Artikal nije u stampacu" << item.id;
        itemReceived(item);
        return;
    }
    const quint8 group = data.size() > 16 ? quint8(data.at(16)) : 0;
    item.tax = quint8(group - 1);
    item.name = textOf(data.mid(17, itemSize()).trimmed());
    item.price = double(number(data, 12, 4)) / 100.0;
    item.spare = double(number(data, 57, 4)) / 1000.0;
    qDebug().noquote() << objectName() << "Ucitan artikal fiscal_id " << number(data, 0, 4) << "/" << number(data, 4, 4)
                       << item.name << QChar(group + 64) << item.price << number(data, 8, 4) << "+"
                       << number(data, 57, 4);
    itemReceived(item);
}

void EpsonTMT81F::decodeXRecord(const QByteArray &data)
{
    const auto amounts = [&data](int first, int count, int step) {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << money(data, first + i * step);
        return out.join(", ");
    };
    qInfo().noquote() << objectName() << "Presjek stanja:"
                      << "\r\nBroj kupaca: " + QString::number(number(data, 0, 2))
                      << "\r\nBroj popusta: " + QString::number(number(data, 2, 2))
                      << "\r\nBroj doplata: " + QString::number(number(data, 4, 2))
                      << "\r\nBroj povracaja: " + QString::number(number(data, 6, 2))
                      << "\r\nBroj storniranja: " + QString::number(number(data, 8, 2))
                      << "\r\nReport status: " + hexOf(data, 10, 2) << "\r\nIznos popusta: " + money(data, 12)
                      << "\r\nIznos doplata: " + money(data, 17) << "\r\nIznos povracaja: " + money(data, 22)
                      << "\r\nIznos storniranja: " + money(data, 27) << "\r\nPromet po placanjima: " + amounts(32, 8, 5)
                      << "\r\nUkupno (sa depozitom): " + money(data, 72)
                      << "\r\nBroj reprogramiranja: " + QString::number(number(data, 77, 4))
                      << "\r\nPromet po poreskim st0pama: " + amounts(81, 6, 5)
                      << "\r\nBroj uplata:  " + QString::number(number(data, 111, 2))
                      << "\r\nBroj isplata: " + QString::number(number(data, 113, 2))
                      << "\r\nUplate po vrsti placanja: " + amounts(115, 8, 10)
                      << "\r\nIsplate po vrsti placanja: " + amounts(120, 8, 10)
                      << "\r\nBroj zadnjeg z izvjestaja: " + QString::number(number(data, 195, 2));
    quint64 cents = 0;
    for (int i = 0; i < 6; ++i)
        cents += number(data, 81 + 5 * i, 5);
    xReportTotal = double(cents) / 100.0;
    lastZNumber = int(number(data, 195, 2));
    m_reportUncertain = false;
    emit xReportCompleted(xReportTotal);
}

void EpsonTMT81F::decodeReportDone(const QByteArray &, bool tolerated)
{
    QMutexLocker lock(&mutex);
    if (commands.isEmpty() || commands.first().data.isEmpty()) {
        qCritical().noquote() << objectName() << "X/Z izvjestaj zavrsen, ali komanda izvjestaja nije u listi";
        return;
    }
    const bool z = quint8(commands.first().data.at(0)) == 0xFF;
    if (!z) {
        qInfo().noquote() << objectName() << "Presjek stanja: " << lastZNumber + 1
                          << QString::number(xReportTotal, 'f', 2);
        return;
    }
    if (tolerated || m_reportUncertain) {
        // The report printed, but neither its answer nor the totals before it can be trusted.
        qCritical().noquote() << objectName()
                              << "Z izvjestaj odstampan, ali podaci nisu pouzdani (CRC), zatvaranje nije prijavljeno";
        return;
    }
    ++lastZNumber;
    fiscalClosure(xReportTotal, lastZNumber);
}

void EpsonTMT81F::decodeClock(const QByteArray &data)
{
    const QString digits = data.left(5).toHex();
    const QString pattern = digits.left(8) + "20" + digits.mid(8);
    const QDateTime when = QDateTime::fromString(pattern, "mmHHddMMyyyy");
    const bool summer = number(data, 6, 2) != 0;
    qWarning().noquote() << objectName() + " datum: " + QLocale::system().toString(when, QLocale::LongFormat)
            + (summer ? " Ljetnje vrijeme" : " Zimsko vrijeme");
}

void EpsonTMT81F::getItemGlobal(uint id)
{
    if (elsewhere([this, id] { getItemGlobal(id); }))
        return;
    Item *item = static_cast<Item *>(ItemModel::instance()->map.value(int(id)));
    if (!item) {
        qCritical().noquote() << objectName() << "Artikal nije pronadjen" << id;
        return;
    }
    qDebug() << objectName() << "Ucitavam artikal " << item;
    getItem(uint(item->fiscalId()));
}
