// The e-fiscal receipt: header, document, lines with the tax recapitulation, payments,
// total, QR code and fiscal codes, footer.
#include "efithermalprinter.h"

#include "core/systemclock.h"
#include "db/fiscal.h"
#include "fiscal/efi/corvalenfiscalizer.h"
#include "gui/receiptform.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documenttype.h"
#include "trade/partners/contact.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttype.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPainter>

const QString EFIThermalPrinter::headerImagePath = QStringLiteral("./data/fiscal/header.png");
const QString EFIThermalPrinter::footerImagePath = QStringLiteral("./data/fiscal/footer.png");

namespace {
QString efiAmount(double value)
{
    return QString::number(value, 'f', 2);
}

CorvalenFiscalizer *efiFiscalizer()
{
    return qobject_cast<CorvalenFiscalizer *>(Fiscalizer::instance());
}

// The first subject, in model order, whose stored `column` equals `value`.
Subject *efiSubjectBy(const QString &column, const QString &value)
{
    for (Record *row : qAsConst(SubjectModel::instance()->rows)) {
        if (row->value(column).toString() == value)
            return static_cast<Subject *>(row);
    }
    return nullptr;
}
} // namespace

EFIThermalPrinter::EFIThermalPrinter(QObject *parent)
    : TicketPrinter(parent)
{
}

QByteArray EFIThermalPrinter::separator(QChar c)
{
    return cmdText(QString(textWidth(), c) + QLatin1Char('\n'));
}

QString EFIThermalPrinter::edgeLine(const QString &left, const QString &right) const
{
    const int spaces = textWidth() - right.length() - left.length();
    return left + QString(qMax(0, spaces), QLatin1Char(' ')) + right;
}

// Transparent parts of the picture print as paper.
QByteArray EFIThermalPrinter::imageBlock(const QString &path) const
{
    if (!QFile::exists(path))
        return QByteArray();
    const QImage picture = QImage(path).scaledToWidth(pixelWidth(), Qt::FastTransformation);
    QImage paper = QImage(path).scaledToWidth(pixelWidth(), Qt::FastTransformation);
    if (!paper.isNull()) {
        paper = paper.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.drawImage(paper.rect(), picture);
    }
    return cmdImage(paper);
}

QByteArray EFIThermalPrinter::headerData(Subject *company, Subject *store)
{
    QByteArray out = cmdAlign(Qt::AlignHCenter);
    out += imageBlock(headerImagePath);
    CorvalenFiscalizer *efi = efiFiscalizer();
    if (!efi)
        qCritical().noquote() << objectName() << "EFI nije pronađen";
    if (!company && efi && !efi->company().isEmpty())
        company = efiSubjectBy(QStringLiteral("code"), efi->company());
    if (company) {
        out += printData(company->name() + QLatin1Char('\n'));
        out += printData(company->address() + QLatin1Char('\n'));
        out += printData(company->code() + QLatin1Char('\n'));
    } else {
        qCritical().noquote() << objectName() << "Štampa zaglavlja - Nije pronađeno preduzeće ";
        out += cmdText(QStringLiteral("!!!!!!!!\n"));
    }
    if (!store && efi && !efi->store().isEmpty())
        store = efiSubjectBy(QStringLiteral("vat"), efi->store());
    if (store) {
        out += cmdBold(true) + cmdFontSize(0, 1);
        out += printData(store->name() + QLatin1Char('\n'));
        out += cmdFontSize(0, 0) + cmdBold(false);
        out += printData(store->address() + QLatin1Char('\n'));
    } else {
        qCritical().noquote() << objectName() << "Štampa zaglavlja - Nije postavljen magacin ";
    }
    if (efi)
        out += cmdText(QStringLiteral("PJ/ENU: ") + TicketPrinter::dataText(efi->store() + QLatin1Char('/') + efi->device()));
    out += cmdText(QStringLiteral("\n"));
    out += cmdText(QStringLiteral("\n"));
    return out;
}

QByteArray EFIThermalPrinter::footerData(Subject *user)
{
    const int tw = textWidth();
    QByteArray out = cmdAlign(Qt::AlignLeft);
    if (user) {
        const QString name = shownText(user->name());
        QString line = QStringLiteral("Operater: ") + TicketPrinter::dataText(user->vat());
        if (name.length() + 20 < tw)
            line += QLatin1Char(' ') + name;
        else if (name.length() < tw - 9)
            line += QLatin1Char('\n') + QString(10, QLatin1Char(' ')) + name;
        else
            line += QLatin1Char('\n') + name.rightJustified(tw);
        out += cmdText(line + QLatin1Char('\n'));
    }
    out += cmdText(QStringLiteral("Štampano: ") + SystemClock::now().toString(Qt::ISODate) + QLatin1Char('\n'));
    if (CorvalenFiscalizer *efi = efiFiscalizer()) {
        out += cmdText(QStringLiteral("Softver:  ") + TicketPrinter::dataText(efi->software()));
        if (tw <= 36)
            out += cmdText(QLatin1Char('\n') + QString(9, QLatin1Char(' ')));
        out += cmdText(QLatin1Char(' ') + makerWebAddress);
        out += cmdText(QStringLiteral("\n"));
    } else {
        qCritical().noquote() << objectName() << "EFI nije pronađen";
    }
    out += imageBlock(footerImagePath);
    out += cmdText(QStringLiteral("\n\n\n"));
    out += cmdCut(true);
    return out;
}

QByteArray EFIThermalPrinter::labelledRow(const QString &label, int width, const QString &taxText)
{
    QString cut = shownText(label).leftJustified(qMax(0, width), QLatin1Char(' '), true);
    cut.chop(taxText.length());
    // Two texts, in this order in the text copy too.
    QByteArray out = cmdText(cut);
    out += cmdText(taxText);
    return out;
}

void EFIThermalPrinter::sendAfterPreview(const QByteArray &data, bool silent, const QString &title)
{
    if (!silent && !ReceiptForm::confirmPrint(title, printedText)) {
        qDebug().noquote() << objectName() << "Korisnik nije potvrdio štampu";
        return;
    }
    qDebug().noquote() << objectName() << "PRINT:\n" << printedText;
    write(data);
}

void EFIThermalPrinter::printDocument(Document *document, bool silent)
{
    if (!document)
        return;
    const int tw = textWidth();
    printedText.clear();
    qDebug().noquote() << objectName() << " Prepare print " << document->id();
    loadTextCodec();
    QByteArray out = cmdReset();
    out += headerData(document->company(), document->supplier());
    qDebug().noquote() << objectName() << " Header created " << document->id();
    out += cmdAlign(Qt::AlignLeft);

    const DocumentType *type = document->documentType();
    out += printData((type ? type->name() : QString()) + QStringLiteral(": "));
    out += printData(document->code() + QLatin1Char('\n'));
    out += cmdText(QStringLiteral("Datum: ") + document->issueDate().toString(Qt::ISODate) + QLatin1Char('\n'));
    if (const Subject *customer = document->customer()) {
        out += cmdText(QStringLiteral("Kupac: ") + TicketPrinter::dataText(customer->name()) + QLatin1Char('\n'));
        out += cmdText(QStringLiteral("PIB kupca: ") + TicketPrinter::dataText(customer->code()) + QLatin1Char('\n'));
    }
    if (const Contact *contact = document->contact()) {
        if (!contact->name().isEmpty())
            out += cmdText(QStringLiteral("Preuzeo: ") + TicketPrinter::dataText(contact->name()) + QLatin1Char('\n'));
    }

    const QList<Record *> &lines = document->documentItemModel->rows;
    if (!lines.isEmpty()) {
        out += separator(QLatin1Char('-'));
        double discountSum = 0;
        double grandSum = 0;
        // Group keys: the tax percent and the exemption code; text order is print order.
        QMap<QString, double> rate, base, tax;
        for (Record *row : lines) {
            const auto *line = static_cast<DocumentItem *>(row);
            const double discount = line->discount();
            discountSum += discount;
            const QString exemptCode = line->taxExemptCode();
            const QString key = QString::number(line->itemTaxPercent(), 'f', 2) + QLatin1Char(' ') + exemptCode;
            if (!rate.contains(key)) {
                rate.insert(key, line->taxExemptId() != 0 ? 0.0 : line->itemTaxPercent());
                base.insert(key, 0);
                tax.insert(key, 0);
            }
            base[key] += line->taxBase();
            tax[key] += line->taxValue();
            grandSum += line->taxBase() + line->taxValue();

            out += printData(line->description() + QLatin1Char('\n'));
            QString figures = QLatin1Char(' ') + QString::number(line->quantity(), 'f', 3) + QStringLiteral(" x ")
                              + efiAmount(line->taxedPrice());
            if (qAbs(discount) > 1e-12) {
                figures += discount > 0 ? QStringLiteral(" (-") : QStringLiteral("(+");
                figures += QString::number(qAbs(discount / line->totalNoDiscount() * 100), 'g', 2);
                figures += QStringLiteral("%)");
            }
            out += cmdText(edgeLine(figures, efiAmount(line->total())) + QLatin1Char('\n'));
        }
        if (qAbs(discountSum) > 1e-12) {
            out += separator(QLatin1Char('.'));
            out += cmdText(QStringLiteral("Bez popusta:").leftJustified(tw - 10)
                           + efiAmount(discountSum + grandSum).rightJustified(10) + QLatin1Char('\n'));
            out += cmdText(QStringLiteral("Popust:").leftJustified(tw - 10) + efiAmount(-discountSum).rightJustified(10)
                           + QLatin1Char('\n'));
        }
        out += separator(QLatin1Char('-'));
        out += cmdText(QStringLiteral("Stopa  EX.  ") + QString(qMax(0, tw - 27), QLatin1Char(' '))
                       + QStringLiteral("Porez    Promet\n"));
        double taxTotal = 0;
        for (auto it = rate.cbegin(); it != rate.cend(); ++it) {
            const QString &key = it.key();
            out += cmdText(efiAmount(it.value()).rightJustified(5) + QStringLiteral("% "));
            const QString taxText = QLatin1Char(' ') + efiAmount(tax.value(key));
            out += labelledRow(key.mid(key.indexOf(QLatin1Char(' ')) + 1), tw - 17, taxText);
            out += cmdText(efiAmount(base.value(key) + tax.value(key)).rightJustified(10) + QLatin1Char('\n'));
            // The total adds up the amounts as printed, as the invoice's VAT sent to the tax
            // service does; the unrounded sum can differ from them by a cent.
            taxTotal += efiAmount(tax.value(key)).toDouble();
        }
        out += separator(QLatin1Char('.'));
        out += cmdText(QStringLiteral("Ukupno:").leftJustified(tw - 20) + efiAmount(taxTotal).rightJustified(10)
                       + efiAmount(grandSum).rightJustified(10) + QLatin1Char('\n'));
        out += separator(QLatin1Char('-'));
    }

    for (Record *row : qAsConst(document->documentPaymentModel->rows)) {
        const auto *payment = static_cast<DocumentPayment *>(row);
        const PaymentType *type = payment->paymentType();
        const QString name = shownText(type ? type->name() : QString()) + QStringLiteral(": ");
        out += cmdText(edgeLine(name, efiAmount(payment->received())) + QLatin1Char('\n'));
        if (payment->change() != 0)
            out += cmdText(edgeLine(QStringLiteral(" - KUSUR: "), efiAmount(-payment->change())) + QLatin1Char('\n'));
    }

    out += cmdBold(true) + cmdFontSize(0, 1);
    const double total = document->total();
    if (qAbs(total) > 1e-12) {
        const QString totalText = efiAmount(total);
        out += cmdText(QStringLiteral("Ukupno: ") + QString(qMax(0, tw - 8 - totalText.length()), QLatin1Char(' ')));
        out += cmdText(totalText);
        out += cmdText(QStringLiteral("\n"));
    }
    out += cmdFontSize(0, 0) + cmdBold(false);
    out += separator(QLatin1Char('-'));

    out += cmdAlign(Qt::AlignLeft);
    const Fiscal *fiscal = document->fiscal;
    if (!fiscal->url().isEmpty())
        out += cmdQRCode(fiscal->url());
    if (fontB())
        out += cmdFont(1);
    if (!fiscal->number().isEmpty()) {
        out += cmdText(QStringLiteral("\nBROJ: ") + TicketPrinter::dataText(fiscal->number()));
    } else if (qAbs(fiscal->amount()) > 1e-12) {
        out += cmdBold(true);
        out += cmdText(QStringLiteral("\nIznos: ") + efiAmount(fiscal->amount()));
        out += cmdBold(false);
    }
    if (!fiscal->signature().isEmpty()) {
        out += cmdText(QStringLiteral("\nIKOF: ") + TicketPrinter::dataText(fiscal->signature()));
        out += cmdText(QStringLiteral("\nJIKR: ") + TicketPrinter::dataText(fiscal->code()) + QLatin1Char('\n'));
    } else {
        const QString code = fiscal->code().isEmpty() ? QStringLiteral("NIJE FISKALIZOVAN") : fiscal->code();
        out += cmdText(QStringLiteral("\nFCDC: ") + TicketPrinter::dataText(code) + QLatin1Char('\n'));
    }

    auto *user = static_cast<Subject *>(SubjectModel::instance()->map.value(document->userId()));
    out += footerData(document->userId() != 0 ? user : nullptr);
    out += cmdDrawer();
    sendAfterPreview(out, silent, QStringLiteral("Fiskalni račun"));
}
