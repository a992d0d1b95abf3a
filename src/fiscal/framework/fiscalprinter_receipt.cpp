// Handing a receipt to the printer: the checks, the operator's confirmation and the queue;
// the operator's X and Z reports.
#include "fiscal/framework/fiscalprinter.h"

#include "db/baza.h"
#include "gui/modaldialog.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {
// What a printer takes as signed 32-bit cents.
constexpr double kLargestAmount = 21474836.47;

bool outOfRange(double amount)
{
    return !std::isfinite(amount) || std::fabs(amount) > kLargestAmount;
}

QString kindText(const FPReceipt *receipt)
{
    if (!receipt->fiscal)
        return QString::fromUtf8("NEfiskalni račun");
    return receipt->returnId == 0 ? QString::fromUtf8("fiskalni račun") : QStringLiteral("POVRAT OD KUPCA");
}

} // namespace

QString FiscalPrinter::amountError(const FPReceipt *receipt)
{
    for (const FPSale &sale : receipt->sales) {
        if (outOfRange(sale.price) || outOfRange(sale.quantity) || outOfRange(sale.totalNoDiscount())
            || outOfRange(sale.discountPrice) || outOfRange(sale.discountPercent))
            return tr("Iznos stavke nije ispravan ili je van dozvoljenog opsega: %1").arg(sale.text);
    }
    for (const FPPayment &payment : receipt->payments) {
        if (outOfRange(payment.received))
            return tr("Iznos placanja nije ispravan ili je van dozvoljenog opsega: %1").arg(payment.name);
    }
    if (outOfRange(receipt->salesSum()) || outOfRange(receipt->paymentsSum()))
        return tr("Ukupan iznos racuna je van dozvoljenog opsega");
    return QString();
}

void FiscalPrinter::printReceipt(FPReceipt *receipt)
{
    if (!receipt)
        return;
    const auto refuse = [this, receipt](const QString &error) {
        setLastError(error);
        receipt->setLastError(error);
        receipt->notifyFailed();
    };
    int pending = 0;
    {
        QMutexLocker lock(&mutex);
        pending = pendingInfo;
    }
    if (pending != 0) {
        refuse(tr("Fiskalni štampač nije inicijalizovan"));
        return;
    }
    if (taxModel.rowCount() > 0 && !validateFiscalRates()) {
        receipt->setLastError(lastError());
        receipt->notifyFailed();
        return;
    }
    // Never sent as wrapped cents.
    const QString badAmount = amountError(receipt);
    if (!badAmount.isEmpty()) {
        refuse(badAmount);
        return;
    }
    if (QLoggingCategory::defaultCategory()->isDebugEnabled())
        qDebug().noquote() << objectName() << "Štampa računa: \n" + receiptPreview(receipt);
    {
        QMutexLocker lock(&mutex);
        const bool printing = currentReceipt && currentReceipt->id == receipt->id;
        const bool queued = std::any_of(receiptQueue.cbegin(), receiptQueue.cend(),
                                        [receipt](const FPReceipt *r) { return r->id == receipt->id; });
        if (printing || queued) {
            qCritical() << objectName() << "Račun već postoji u nizu za štampu..." << receipt;
            return;
        }
    }
    const double unpaid = std::floor(100 * (receipt->salesSum() - receipt->paymentsSum()) + 0.5);
    if (receipt->fiscal && unpaid >= 1) {
        setLastError(tr("Nedovoljno placanje %1 za iznos %2")
                         .arg(shortest(receipt->paymentsSum()), shortest(receipt->salesSum())));
        receipt->notifyFailed();
        return;
    }
    Answer answer = Answer::Print;
    if (confirm()) {
        // A question only where a dialog can be shown: never from another thread.
        if (!Baza::canShowDialogs()) {
            refuse(tr("Potvrda stampe racuna nije moguca van glavne niti, racun odbijen"));
            return;
        }
        answer = askToPrint(receipt);
        if (answer == Answer::Skip) {
            qWarning() << objectName() << "Korisnik preskocio stampanje računa";
            receipt->setFiscalId(-1);
        } else if (answer == Answer::Refuse) {
            setLastError(QString::fromUtf8("Korisnik nije potvrdio stampanje računa"));
        }
    }
    QCoreApplication::processEvents();
    switch (answer) {
    case Answer::Skip:
        receipt->notifyCompleted();
        return;
    case Answer::Refuse:
        receipt->setLastError(lastError());
        setLastError(QString::fromUtf8("Simulacija greške računa"));
        receipt->notifyFailed();
        return;
    case Answer::Print:
        break;
    }
    {
        QMutexLocker lock(&mutex);
        receiptQueue.append(receipt);
        receipt->setQueued(true);
    }
    // The work step takes it at once, not on the next tick: in the printer's thread, after
    // this call has returned, wherever the printer lives.
    QMetaObject::invokeMethod(this, &FiscalPrinter::fastRollCall, Qt::QueuedConnection);
}

bool FiscalPrinter::refuseRefund(FPReceipt *receipt)
{
    if (!receipt || receipt->returnId == 0)
        return false;
    setLastError(QString::fromUtf8("Poslat broj storno blok-a, fiskalni ne podržava storniranje ")
                 + QString::number(receipt->returnId));
    completeReceipt(false);
    return true;
}

FiscalPrinter::Answer FiscalPrinter::askToPrint(const FPReceipt *receipt)
{
    const QString kind = kindText(receipt);
    const QString amount = QString::number(receipt->salesSum(), 'f', 2);
    QMessageBox box;
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    box.setWindowTitle(QString::fromUtf8("Potvrda štampe racuna"));
    const auto button = [&box](const char *icon, const QString &text, QMessageBox::ButtonRole role) {
        auto *tool = new QToolButton(&box);
        tool->setIcon(QIcon(QString::fromLatin1(icon)));
        tool->setText(text);
        tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        box.addButton(tool, role);
        return tool;
    };
    button("://RES/Cancel.png", QString::fromUtf8("NE štampaj\r\n") + kind + "\r\n", QMessageBox::RejectRole);
    QToolButton *skip = button("://RES/revert.png",
                               QString::fromUtf8("NE štampaj \r\n") + kind + QString::fromUtf8(", \r\n ali prijavi da je odštampan"),
                               QMessageBox::ApplyRole);
    QToolButton *print = button("://RES/Apply.png", QString::fromUtf8("Štampaj \r\n") + kind + "\r\nu iznosu " + amount,
                                QMessageBox::AcceptRole);
    box.setText(QString::fromUtf8("\r\nDa li želite da odštampate ") + kind + " u iznosu od <b>" + amount
                + "</b>? <br></br><br></br>"
                + QStringLiteral("(Forma ce se zatvoriti za %1 sekundi)").arg(qRound(confirmTimeout() / 1000.0)));
    QTimer closer;
    closer.setSingleShot(true);
    closer.setInterval(confirmTimeout());
    QObject::connect(&closer, &QTimer::timeout, &box, &QDialog::reject);
    closer.start();
    // Offered to no one: the operator prints or refuses. Hidden once the box is laid out, as
    // laying out its buttons shows them.
    skip->setVisible(false);
    box.raise();
    // Over the cashier's window only: the window of critical lines stays closable.
    ModalDialog::placeOver(&box, ModalDialog::mainWindow());
    Baza::runDialog(&box);
    const QAbstractButton *clicked = box.clickedButton();
    if (clicked == skip)
        return Answer::Skip;
    return clicked == print ? Answer::Print : Answer::Refuse;
}

void FiscalPrinter::zReportUser()
{
    if (!Baza::canShowDialogs()) {
        qCritical() << objectName() << "Z izvjestaj se potvrdjuje samo u glavnoj niti, nije pokrenut";
        return;
    }
    QMessageBox box;
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setText(QStringLiteral("Da li zelite da zakljucite fiskalni dan?"));
    box.setWindowTitle(objectName());
    box.addButton(QStringLiteral("Odustani"), QMessageBox::RejectRole);
    QPushButton *report = box.addButton(QStringLiteral("Z Izvjestaj"), QMessageBox::AcceptRole);
    ModalDialog::placeOver(&box, ModalDialog::mainWindow());
    Baza::runDialog(&box);
    // The operator answers on the GUI thread; the report itself runs in the printer's thread.
    if (box.clickedButton() == report)
        QMetaObject::invokeMethod(this, [this] { zReport(); }, Qt::AutoConnection);
}

void FiscalPrinter::xReportUser()
{
    if (!Baza::canShowDialogs()) {
        qCritical() << objectName() << "X izvjestaj se potvrdjuje samo u glavnoj niti, nije pokrenut";
        return;
    }
    QMessageBox box;
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setText(QString::fromUtf8("Da li zelite da štampate fiskalni presjek dana?"));
    box.setWindowTitle(objectName());
    box.addButton(QStringLiteral("Odustani"), QMessageBox::RejectRole);
    QPushButton *readOnly = box.addButton(QString::fromUtf8("Samo pročitaj"), QMessageBox::ActionRole);
    QPushButton *print = box.addButton(QString::fromUtf8("Štampaj"), QMessageBox::AcceptRole);
    ModalDialog::placeOver(&box, ModalDialog::mainWindow());
    Baza::runDialog(&box);
    if (box.clickedButton() == print)
        QMetaObject::invokeMethod(this, [this] { xReport(); }, Qt::AutoConnection);
    else if (box.clickedButton() == readOnly)
        QMetaObject::invokeMethod(this, [this] { xReportInfo(); }, Qt::AutoConnection);
}
