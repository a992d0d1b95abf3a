// Item checks: a catalogue item is read back from the printer's item memory and written again
// when the printer holds it differently or not at all.
#include "fiscal/framework/fiscalprinter.h"

#include "core/job.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemmodel.h"

void FiscalPrinter::verifyItem(Item *item)
{
    if (!verifyItems() || !item)
        return;
    const int n = item->fiscalId();
    // Built here, in the caller's thread, while the catalogue record is consistent.
    const FPItem mine = fpItem(item);
    QMutexLocker lock(&mutex);
    if (itemsToVerify.contains(n)) {
        qDebug() << objectName() << "Verifikacija artikla u toku, nije potrebna nova" << item->id() << item->name();
        return;
    }
    if (itemsToProgram.contains(n)) {
        qDebug() << objectName() << "Programiranje artikla u toku, nije potrebna novo" << item->id() << item->name();
        return;
    }
    qDebug() << objectName() << "Provjera artikla " << item->id() << item->name();
    if (!verifiedItems.contains(n)) {
        itemsToVerify.insert(n, item);
        requestedItems.insert(n, mine);
        return;
    }
    const FPItem stored = verifiedItems.value(n);
    bool changed = false;
    if (stored.name != mine.name) {
        qWarning() << objectName() << "Naziv artikla promijenjen nakon provjere, u bazi " << item->fiscalName()
                   << ",  u stampacu" << stored.name;
        changed = true;
    }
    if (stored.tax != mine.tax) {
        qWarning() << objectName() << "Poreska grupa artikla promijenjena nakon provjere, u bazi " << mine.tax
                   << ",  u stampacu" << stored.tax;
        changed = true;
    }
    if (!canChangePrice() && QString::number(stored.price - mine.price, 'f', 2).toDouble() != 0) {
        qWarning() << objectName() << "Cijena artikla promijenjena nakon provjere, u bazi "
                   << QString::number(mine.price, 'f', 2) << ",  u stampacu" << QString::number(stored.price, 'f', 2);
        changed = true;
    }
    if (changed) {
        programItem(n, item, mine);
        return;
    }
    qDebug() << objectName() << "Artikal ranije verifikovan " << stored;
    notifyItemVerified(item, true);
}

void FiscalPrinter::programItem(int fiscalId, Item *item, const FPItem &view)
{
    QMutexLocker lock(&mutex);
    itemsToProgram.insert(fiscalId, item);
    requestedItems.insert(fiscalId, view);
}

void FiscalPrinter::verifyItemId(int id)
{
    if (Item *item = static_cast<Item *>(ItemModel::instance()->map.value(id))) {
        verifyItem(item);
        return;
    }
    qCritical() << objectName() << "Preskocena verifikacija, artikal nije pronadjen " << id;
}

void FiscalPrinter::verifyAllItems()
{
    ItemModel *catalogue = ItemModel::instance();
    auto *job = new Job(QString::fromUtf8("Učitavanje artikala"));
    job->setTotal(catalogue->rowCount());
    {
        QMutexLocker lock(&mutex);
        itemErrors = 0;
    }
    qInfo() << objectName() << "Zapoceta verifikacija artikala na fiskalnom stampacu";
    int count = 0;
    for (int row = 0; row < catalogue->rowCount(); ++row) {
        Item *item = catalogue->at(row);
        job->nextTask();
        if (item->price() != 0) {
            ++count;
            verifyItem(item);
        } else {
            qDebug() << objectName() << "Cijena artikla 0, preskocena verifikacija";
        }
    }
    qInfo() << objectName() << QString("Ucitano %1 artikala za verifikaciju").arg(count);
    job->finish();
    job->release();
}

void FiscalPrinter::itemReceived(FPItem received)
{
    QMutexLocker lock(&mutex);
    const int n = int(received.id);
    if (!itemsToVerify.contains(n)) {
        qWarning() << objectName() << "Izvrseno RUCNO citanje artikla " << received;
        return;
    }
    Item *item = itemsToVerify.take(n);
    const FPItem mine = requestedItems.value(n);
    const bool holdsItem = !received.name.isEmpty() || received.spare != 0 || received.price != 0 || received.tax != 0;
    if (holdsItem && received == mine) {
        qInfo() << objectName() << "Artikal verifikovan na fiskalnom " << received;
        verifiedItems.insert(n, received);
        requestedItems.remove(n);
        notifyItemVerified(item, true);
        return;
    }
    if (holdsItem)
        qWarning().noquote() << "Artikal se razlikuje, potrebno programiranje" << "\nu aplikaciji: " << mine
                             << "\nu fiskalnom:  " << received;
    else
        qWarning() << objectName() << "Artikal nije pronadjen, potrebno je programiranje" << mine;
    itemsToProgram.insert(n, item);
}

void FiscalPrinter::itemProgrammed(int fpid, bool success)
{
    QMutexLocker lock(&mutex);
    if (!itemsToProgram.contains(fpid)) {
        if (success)
            qWarning() << objectName() << "Izvrseno RUCNO programiranje artikla fp:" << fpid;
        else
            qCritical() << objectName() << "RUCNO programiranje artikla fp:" << fpid << "NIJE izvrseno";
        return;
    }
    Item *item = itemsToProgram.take(fpid);
    FPItem mine = requestedItems.take(fpid);
    mine.id = quint32(fpid);
    if (success) {
        verifiedItems.insert(fpid, mine);
        qInfo() << objectName() << "Izvrseno programiranje artikla " << mine;
        notifyItemVerified(item, true);
        return;
    }
    failedItems.insert(fpid, mine);
    qCritical() << objectName() << "Programiranje artikla " << mine << "NIJE izvrseno";
    notifyItemVerified(item, false);
}
