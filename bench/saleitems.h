#pragma once
// The goods a benchmark's sale scans: each with a barcode, an article number on the printer
// and stock in the shop, written into the current test database and loaded by the models.
#include "bazatestdatabase.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/partners/itemstockmodel.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>

/// The barcode of the `i`-th of the goods.
inline QString saleBarcode(int i) { return QStringLiteral("38%1").arg(1000 + i, 11, 10, QLatin1Char('0')); }

/// `count` goods with ids from 1000, `quantity` of each in the shop.
inline bool seedSaleItems(int count, double quantity)
{
    QSqlDatabase db = BazaTestDatabase::connection();
    QSqlQuery item(db);
    item.prepare(QStringLiteral("INSERT INTO item (id, type_id, tax_id, code, name, measure, price, fiscal_id, "
                                "fiscal_name, status_id) VALUES (?, 1, ?, ?, ?, 'kom', ?, ?, ?, 1)"));
    QSqlQuery barcode(db);
    barcode.prepare(QStringLiteral("INSERT INTO item_barcode (id, item_id, barcode, quantity) VALUES (?, ?, ?, 1)"));
    QSqlQuery stock(db);
    stock.prepare(QStringLiteral("INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (?, 1, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        const int id = 1000 + i;
        const QString name = QStringLiteral("Artikal %1").arg(i);
        for (const QVariant &v : { QVariant(id), QVariant(1 + i % 2), QVariant(QStringLiteral("B%1").arg(i)),
                                   QVariant(name), QVariant(1.25 + i), QVariant(100 + i), QVariant(name) })
            item.addBindValue(v);
        barcode.addBindValue(id);
        barcode.addBindValue(id);
        barcode.addBindValue(saleBarcode(i));
        stock.addBindValue(id);
        stock.addBindValue(id);
        stock.addBindValue(quantity);
        if (!item.exec() || !barcode.exec() || !stock.exec())
            return false;
    }
    ItemModel::instance()->loadTable();
    ItemBarcodeModel::instance()->load();
    ItemStockModel::instance()->load(0);
    return true;
}
