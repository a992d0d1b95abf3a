#pragma once

#include "pos/sales/catalogfilterdialog.h"

/// Every stock entry of every store, narrowed to the entries whose item name contains the
/// typed text; the store and location share a cell, and so do the batch, colour, size,
/// production date and DOT code. Shows `ItemStockModel::instance()` as last loaded; the
/// sales screen runs it modally and reads nothing from it.
class ItemStockSearchForm : public CatalogFilterDialog
{
    Q_OBJECT

public:
    explicit ItemStockSearchForm(QWidget *parent = nullptr);

public slots:
    void on_lineEdit_textChanged(const QString &text);
};
