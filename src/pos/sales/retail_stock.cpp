// The sales screen's stock: the lot chooser of a line, the stock of one item in every store,
// and the back-office windows of its menu.
#include "pos/sales/retail.h"

#include "gui/modaldialog.h"
#include "pos/backoffice/documentform.h"
#include "pos/backoffice/documentsearchform.h"
#include "pos/backoffice/salesforshiftform.h"
#include "pos/backoffice/storestockform.h"
#include "pos/engine/poscore.h"
#include "pos/sales/itemstockform.h"
#include "pos/sales/sizecolorform.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documenttype.h"
#include "trade/partners/itemstockmodel.h"

#include <QDebug>
#include <memory>

void Retail::selectSizeColor(DocumentItem *line, bool forced)
{
    qDebug() << objectName() << QString::fromUtf8("Izbor boje i veličine");
    auto form = std::make_unique<SizeColorForm>();
    const DocumentType *type = m_document ? m_document->documentType() : nullptr;
    form->setExcludeFlag(type && type->stock() == -1 ? ItemStock::Options(ItemStock::Withheld) : ItemStock::Options());
    form->setDocumentItem(line);
    if (!forced) {
        form->autoSelect();
        if (form->check()) {
            form->confirm();
            qDebug() << objectName() << "Automatski izabrane zalihe";
            return;
        }
    }
    if (ModalDialog::exec(form.get(), this) == QDialog::Accepted)
        qDebug() << objectName() << "Izabrane zalihe";
    else
        qDebug() << objectName() << "Otkazan izbor boje/velicine";
}

void Retail::selectSizeColorStock()
{
    if (!pos()) {
        setLastError(QString::fromUtf8("Nije podešen objekat pos()"));
        return;
    }
    // The lot is part of what was sold: a closed sale keeps its own.
    if (!editable("selectSizeColorStock"))
        return;
    const QList<int> rows = distinctRows();
    DocumentItem *line = rows.size() == 1 ? m_document->documentItemModel->at(rows.first()) : nullptr;
    if (!line) {
        setLastError("Potrebno je odabrati tacno 1 zapis za zaliha");
        return;
    }
    selectSizeColor(line, true);
    saveDocument();
}

void Retail::showRemoteStock()
{
    PosCore *engine = pos();
    if (!engine) {
        setLastError(QString::fromUtf8("Nije podešen objekat pos()"));
        return;
    }
    ItemStockModel *stock = engine->remoteStockModel();
    if (!stock) {
        setLastError("Stock model 0");
        return;
    }
    stock->clear();
    stock->setItemId(0);
    auto *form = new ItemStockForm;
    const QList<int> rows = distinctRows();
    DocumentItem *line = rows.size() == 1 && m_document ? m_document->documentItemModel->at(rows.first()) : nullptr;
    if (line)
        stock->setItemId(line->itemId());
    form->setPos(engine);
    form->show();
    form->refresh();
}

namespace {
void showSalesMenuWindow(QWidget *window)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}
} // namespace

void Retail::showSalesView()
{
    showSalesMenuWindow(new SalesForShiftForm(pos() ? pos()->storeId() : 0));
}

void Retail::showItemsStock()
{
    showSalesMenuWindow(new StoreStockForm(pos() ? pos()->storeId() : 0));
}

void Retail::showSalesDocument()
{
    showSalesMenuWindow(new DocumentForm);
}

void Retail::showDocumentSearch()
{
    showSalesMenuWindow(new DocumentSearchForm);
}
