#pragma once

#include <QAbstractTableModel>
#include <QPointer>

class FiscalPrinter;

/// The printer's status entries as a two-column table (value with a check box, label), in
/// ascending id order. Lives in the GUI thread; reads the printer's maps under its mutex and
/// refreshes on the printer's statusChanged(), which arrives queued from the printer thread.
class FiscalPrinterStateModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit FiscalPrinterStateModel(FiscalPrinter *printer);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

public slots:
    void notifyStatusChanged();

private:
    QPointer<FiscalPrinter> m_printer;
    int m_rows = 0;
};
