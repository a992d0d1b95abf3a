// A fiscal receipt as the queue of Datecs commands that prints it.
#include "fiscal/drivers/datecs.h"

#include "fiscal/framework/receiptpaymentgroups.h"

void Datecs::loadReceipt(FPReceipt *receipt)
{
    const double sum = receipt->salesSum();
    if (sum <= 0 && !printEmpty()) {
        qWarning() << objectName() << "Iznos na racunu " << sum << ", stampa preskocena";
        completeReceipt(true);
        return;
    }
    // These models would print the refund as a sale.
    if (!printsRefunds() && refuseRefund(receipt))
        return;
    const int id = receipt->user.id;
    m_operatorNumber = id;
    if (id < 1 || id > 8) {
        m_operatorNumber = ((id + 7) & 7) + 1;
        qWarning() << "ID kosisnika " << id << " preveden u FPID: " << m_operatorNumber;
    }
    m_operatorName = receipt->user.username;
    m_operatorText = receipt->user.password;
    m_operatorFullName = receipt->user.name;
    m_testRounds = 0;
    m_nameRounds = 0;

    test();
    openReceipt(receipt->returnId);
    for (const FPSale &sale : receipt->sales) {
        if (sale.item != 0)
            registerFPSale(sale);
        else
            printReceiptText(sale.text.left(kTicketLineSize));
    }
    // A refund's payments carry no amounts.
    for (const ReceiptPaymentGroups::Group &group : ReceiptPaymentGroups(receipt->payments).inPrinterOrder())
        registerPayment(receipt->returnId != 0 ? 0.0 : group.amount, group.type);
    sendCustomer(receipt->customer);
    closeReceipt();

    switch (printBarCode()) {
    case 3:
        if (receipt->id != 0)
            barCode(QString::number(receipt->id), '3');
        else
            qWarning() << objectName() << "Stampanje code39 barkoda ukljuceno ali nepoznat id " << receipt->id;
        break;
    case 2:
    case 1: {
        const int size = printBarCode() == 2 ? 13 : 8;
        if (receipt->code.size() == size)
            barCode(receipt->code.left(size - 1), printBarCode() == 2 ? '2' : '1');
        else
            qWarning() << objectName() << "Stampanje ean barkoda ukljuceno ali nije ean" << receipt->code;
        break;
    }
    default:
        break;
    }
}
