#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "trade/documents/document.h"
#include "trade/documents/orderdocumentmodel.h"
class FuelDisplayForm;
class KomKonForm;
class OrderDocumentModel;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QModelIndex;
class QTableView;

/// The cashier's screen of a petrol station: the unbilled fuel documents of the POS
/// engine, a customer by partner search or card, one key to pay the whole total and
/// complete the sale through the engine, the controller strip and a panel per pump display
/// refreshed every 50 ms. The selected document is watched: one the model frees is never
/// touched. GUI thread.
class PetrolForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 50;

    Q_INVOKABLE explicit PetrolForm(QWidget *parent = nullptr);

    Document *selectedDocument() const { return m_document; }
    QTableView *tableView() const { return m_table; }
    QList<FuelDisplayForm *> displayPanels() const { return m_panels; }
    KomKonForm *statusStrip() const { return m_strip; }
    /// One refresh of the strip and the panels, as the timer runs it.
    void refresh();

public slots:
    void currentRowChanged(const QModelIndex &current, const QModelIndex &previous);
    void displayDocument();
    void searchCustomer();
    void clearCustomer();
    void rfidContact();
    void clearContact();
    void payCash();
    void payVirman();
    void payDebit();
    void completeDocument();
    void pay(int fiscalType);
    void deleteRows();
    void selectDocument(int id);
    void on_tableView_activated(const QModelIndex &index);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    /// False, logged, without a POS engine.
    bool engineReady() const;
    /// A payment key has a document to pay (logged when there is no engine).
    bool keyReady() const;
    void saveDocument();

    /// The payments of a document with their amounts, to put back after a refusal.
    struct Payments
    {
        QList<Record *> rows;
        QList<QPair<double, double>> amounts;
    };
    static Payments paymentsOf(Document *document);
    static void restorePayments(Document *document, const Payments &before);
    void complete(const Payments &before);

    QPointer<Document> m_document;
    /// The engine's fuel documents; the engine owns them and may go first.
    QPointer<OrderDocumentModel> m_model;
    KomKonForm *m_strip = nullptr;
    QHBoxLayout *m_panelRow = nullptr;
    QTableView *m_table = nullptr;
    QGroupBox *m_groupBox = nullptr;
    QLineEdit *m_customer = nullptr;
    QLineEdit *m_contact = nullptr;
    QLineEdit *m_payment = nullptr;
    QList<FuelDisplayForm *> m_panels;
    bool m_paying = false;
};
