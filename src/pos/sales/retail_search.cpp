// The sales screen's look-up windows: the advanced item search (F3), the barcode and stock
// search dialogs of the search field, and the item card.
#include "pos/sales/retail.h"

#include "gui/modaldialog.h"
#include "gui/numpadlineedit.h"
#include "pos/engine/poscore.h"
#include "pos/sales/itembarcodesearchform.h"
#include "pos/sales/itemhistoryform.h"
#include "pos/sales/itemsearchform.h"
#include "pos/sales/itemstocksearchform.h"

#include <QDebug>
#include <cmath>

namespace {
// The quantity the cashier typed before "*" for the advanced search; 0 when unreadable.
double advancedSearchQuantity(const QString &text)
{
    bool ok = false;
    const double value = text.left(text.indexOf(QLatin1Char('*'))).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}
} // namespace

void Retail::searchItem()
{
    if (!editable(QStringLiteral("searchItemForm")))
        return;
    const int homeId = 0;
    qDebug() << objectName() << "Ukljucena napredna pretraga artikala, magacin: " << homeId;
    ItemSearchForm search;
    search.setHomeId(homeId);
    search.setStyleSheet(styleSheet());
    search.setPriceEditable(m_priceEditable);

    double quantity = 1.0;
    const QString typed = searchString->text();
    if (typed.endsWith(QLatin1Char('*'))) {
        quantity = advancedSearchQuantity(typed);
        if (std::fabs(quantity) <= 1e-12) {
            setLastError("Neispravna kolicina " + typed);
            quantity = 1.0;
        } else {
            qDebug() << objectName() << "Kolicina uzeta iz polja za pretragu " << quantity;
        }
    }
    if (ModalDialog::exec(&search, this) == QDialog::Accepted && search.selectedItem) {
        addItem(search.selectedItem, quantity);
        searchString->clear();
    }
}

void Retail::itemBarcodeSearch()
{
    ItemBarcodeSearchForm search;
    ModalDialog::exec(&search, this);
}

void Retail::itemStockSearch()
{
    ItemStockSearchForm search;
    ModalDialog::exec(&search, this);
}

void Retail::showItemHistory()
{
    auto *card = new ItemHistoryForm(pos() ? pos()->storeId() : 0);
    card->setAttribute(Qt::WA_DeleteOnClose);
    card->show();
}
