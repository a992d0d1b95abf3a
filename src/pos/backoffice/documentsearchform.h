#pragma once

#include "db/sqlquery.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class ActionLineEdit;
class QAbstractItemDelegate;
class Document;
class Job;
class NumpadLineEdit;
class PosCore;
class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QLineEdit;
class QModelIndex;
class QSortFilterProxyModel;
class QSqlQueryModel;
class QTableView;
class QToolButton;
class Subject;

/// The window in which stored sales documents are found and handled: a filter of type,
/// customer, fiscal state, issue period [from, to) and total amount, the list newest first,
/// and the operations on the listed documents (reversal, duplicate, return, manual
/// fiscalisation, ticket, summary invoice, corrective receipt, report previews, status
/// marks, deletion, workbook export). Operations that make a new document hand it to the
/// POS engine's open documents as the current one and close the window. Opened without
/// parent it deletes itself when closed and lists today's documents; embedded, its owner
/// calls `filterDate`. GUI thread only, on the default database connection.
class DocumentSearchForm : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentSearchForm(QWidget *parent = nullptr);
    ~DocumentSearchForm() override;

    /// Ids of the selected rows, read through the sorting, in selection order.
    QList<int> selected() const;
    PosCore *pos() const;
    /// The pause after an export, in ms (5000 by default).
    static int exportPause;
    /// How many of the list's first rows its column widths are fitted to.
    static constexpr int listWidthRows = 256;
    /// The list's statement for the default connection's driver. Its columns are found by
    /// their aliases ("ID", "Klijent", "FiskalID", "Ukupno"), wherever they stand.
    static std::function<QString()> browseStatement;

signals:
    void dataChanged();

public slots:
    void on_filter_clicked();
    void filterDate(QDateTime dtStart, QDateTime dtEnd);
    void filterReload();
    void clearCustomer();
    void on_cancel_clicked();
    void on_dtStart_dateTimeChanged(const QDateTime &dateTime);
    void on_dtEnd_dateChanged(const QDate &date);
    void on_tableView_activated(const QModelIndex &index);
    void hideFilter();
    void on_print_clicked();
    void on_confirm_clicked();
    void setupDocumentActions();
    /// The one selected document loaded afresh, owned by the caller; null when not exactly
    /// one row is selected or the row is gone.
    Document *currentDocument();
    void documentToJson();

    void previewReport(int report);
    void on_preview_clicked();
    void summary();
    void errorCorrective();

    void on_printReceipt_clicked();
    void on_printTicket_clicked();

    void on_reclamation_clicked();
    void on_nullify_clicked();
    void on_duplicate_clicked();

    void on_findCustomer_clicked();
    void on_remove_clicked();
    void on_markOK_clicked();
    void on_markFiscal_clicked();
    void on_markRemoteId_clicked();
    void on_generateCode_clicked();
    void on_markDeleted_clicked();

    void exportDocuments();

private:
    void buildWidgets();
    void runQuery(const QDateTime &start, const QDateTime &end);
    /// The listed column of `alias`, -1 when the list has none.
    int column(const QString &alias) const;
    /// Delegates and the stretched column on the columns of their aliases.
    void attachColumns();
    /// Hands a new document to the engine's open documents and closes the window.
    void handOver(Document *document);
    /// Negates payments and lines (and installments when asked) and points to `sourceId`.
    static void reverse(Document *document, int sourceId, bool installments);
    /// Removes what a copy must not inherit: status "open", no code, number or fiscal marks.
    static void resetNumbering(Document *document);
    bool confirm(const QString &question, const QString &yes);
    /// A loaded document or null, logged, when the row is gone.
    Document *load(int id);
    void jobError(Job *job, const QString &text, int id);

    SqlQuery query;
    QSqlQueryModel *model = nullptr;
    QSortFilterProxyModel *proxy = nullptr;
    QAbstractItemDelegate *m_amountDelegate = nullptr;
    QAbstractItemDelegate *m_fiscalIdDelegate = nullptr;
    Subject *selectedCustomer = nullptr;

    QGridLayout *m_filterGrid = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_code = nullptr;
    QButtonGroup *m_fiscalFilter = nullptr;
    QDateTimeEdit *m_dtStart = nullptr;
    QDateTimeEdit *m_dtEnd = nullptr;
    NumpadLineEdit *m_priceMin = nullptr;
    NumpadLineEdit *m_priceMax = nullptr;
    ActionLineEdit *m_customer = nullptr;
    QToolButton *m_context = nullptr;
    QToolButton *m_print = nullptr;
    QTableView *m_table = nullptr;
};
