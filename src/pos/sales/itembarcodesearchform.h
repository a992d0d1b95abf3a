#pragma once

#include "pos/sales/catalogfilterdialog.h"

/// Every barcode of the catalogue with its item and price, narrowed to the barcodes that
/// contain the typed text. Shows `ItemBarcodeModel::instance()` as loaded; the sales
/// screen runs it modally and reads nothing from it.
class ItemBarcodeSearchForm : public CatalogFilterDialog
{
    Q_OBJECT

public:
    explicit ItemBarcodeSearchForm(QWidget *parent = nullptr);

public slots:
    void on_lineEdit_textChanged(const QString &text);
};
