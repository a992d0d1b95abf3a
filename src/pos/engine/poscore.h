#pragma once

#include "core/object.h"
#include "trade/catalogue/collectionlinks.h"
#include "trade/documents/documentfactory.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectinserter.h"

#include <QDate>
#include <QHash>
#include <QMutex>
#include <QPointer>

class Card;
class CardModel;
class CityModel;
class CollectionGraphModel;
class CollectionItemModel;
class CollectionModel;
class CountryModel;
class DeliveryTypeModel;
class Discount;
class DiscountModel;
class DocumentItem;
class DocumentOptionModel;
class DocumentPrinter;
class DocumentTypeModel;
class FPReceipt;
class DocumentType;
class FiscalClosure;
class FiscalClosureModel;
class FiscalPrinter;
class Fiscalizer;
class Item;
class ItemBarcode;
class ItemBarcodeModel;
class ItemGraphModel;
class ItemStock;
class ItemImageModel;
class ItemModel;
class ItemStockModel;
class OpenDocumentModel;
class OrderDocumentModel;
class PaymentTerminalModel;
class PaymentTypeModel;
class QAbstractItemModel;
class ReportModel;
class SubjectGraphModel;
class SubjectModel;
class TaxExemptModel;
class TaxModel;
class UserModel;

/// The point-of-sale engine behind the sales screen: the open documents with the current
/// one, the closed orders waiting to be billed, and references to every process-wide table
/// model the sales screen, the pickers and the synchroniser use. As the document factory it
/// gives every new document its defaults. It completes sales (numbering, saving, stock,
/// the fiscal day, fiscalisation through the configured fiscaliser, the ticket and the
/// type's report), moves stock, books the fiscal day's deposit and withdrawal and prints
/// tickets through a document printer. The first engine made is `instance()` and the
/// document factory. Lives on the GUI thread; `lastError`, `setLastError`, `storeId`,
/// `document` and `setCurrentCard` may be called from the synchroniser's pool thread.
class PosCore : public Object, public DocumentFactory, public CollectionLinks, public SubjectInserter
{
    Q_OBJECT
    Q_PROPERTY(int storeId READ storeId WRITE setStoreId NOTIFY storeIdChanged)
    Q_PROPERTY(int companyId READ companyId WRITE setCompanyId NOTIFY companyIdChanged)
    Q_PROPERTY(Card *currentCard READ currentCard WRITE setCurrentCard NOTIFY currentCardChanged)
    Q_PROPERTY(QString lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool requireStock READ requireStock WRITE setRequireStock NOTIFY requireStockChanged)
    Q_PROPERTY(QString printer READ printer WRITE setPrinter NOTIFY printerChanged)

public:
    /// What sending a deposit or withdrawal again came to.
    enum class CashResend {
        Sent, ///< the fiscaliser took it now, or it was fiscalised before
        AlreadyBooked, ///< the printer's cash since its Z holds it: marked done, not sent
        Failed, ///< not taken: the fiscaliser's `lastError` says why
        Mismatch, ///< the printer's cash is neither with it nor without it: not sent
        Unreadable, ///< the printer cannot tell its cash: not sent unless `unchecked`
    };
    Q_INVOKABLE explicit PosCore(QObject *parent = nullptr);
    ~PosCore() override;

    /// The first engine constructed, null before any (and again once it is gone).
    static PosCore *instance();

    /// The current document of the open-document model; null when none.
    Document *document() const;
    /// The configured fiscaliser, or null.
    Fiscalizer *fiscalizer() const;
    /// The printer set through `printer`, or null.
    DocumentPrinter *documentPrinter() const { return m_documentPrinter; }

    int storeId() const;
    int companyId() const;
    Card *currentCard() const;
    /// Safe to read from any thread.
    QString lastError() const;
    bool requireStock() const override { return m_requireStock; }
    QString printer() const { return m_printer; }

    OpenDocumentModel *openDocumentModel() const { return m_openDocumentModel; }
    OrderDocumentModel *orderDocumentModel() const { return m_orderDocumentModel; }
    /// The fuel documents waiting to be billed: the order documents under their station name.
    OrderDocumentModel *fuelDocumentModel() const { return m_orderDocumentModel; }
    /// The stock of one item as fetched on request, shown by the stock dialog.
    ItemStockModel *remoteStockModel() const { return m_remoteStockModel; }
    /// The row of the store this point of sale sells from.
    Subject &storeSubject() { return m_storeSubject; }
    /// The engine's receipt; the sales screen reads its queued state.
    FPReceipt *receipt() const { return m_receipt; }
    /// The engine's own links between collections; never null.
    CollectionGraphModel *collectionGraphModel() const override { return m_collectionGraphModel; }

    UserModel *userModel() const { return m_userModel; }
    TaxModel *taxModel() const { return m_taxModel; }
    CityModel *cityModel() const { return m_cityModel; }
    DeliveryTypeModel *deliveryTypeModel() const { return m_deliveryTypeModel; }
    CountryModel *countryModel() const { return m_countryModel; }
    PaymentTerminalModel *paymentTerminalModel() const { return m_paymentTerminalModel; }
    PaymentTypeModel *paymentTypeModel() const { return m_paymentTypeModel; }
    DiscountModel *discountModel() const { return m_discountModel; }
    SubjectModel *subjectModel() const { return m_subjectModel; }
    SubjectGraphModel *subjectGraphModel() const { return m_subjectGraphModel; }
    CardModel *cardModel() const { return m_cardModel; }
    FiscalClosureModel *fiscalClosureModel() const { return m_fiscalClosureModel; }
    DocumentTypeModel *documentTypeModel() const { return m_documentTypeModel; }
    DocumentOptionModel *documentOptionModel() const { return m_documentOptionModel; }
    CollectionModel *collectionModel() const override { return m_collectionModel; }
    ItemModel *itemModel() const { return m_itemModel; }
    ItemGraphModel *itemGraphModel() const { return m_itemGraphModel; }
    ItemBarcodeModel *itemBarcodeModel() const { return m_itemBarcodeModel; }
    ItemImageModel *itemImageModel() const { return m_itemImageModel; }
    CollectionItemModel *collectionItemModel() const { return m_collectionItemModel; }
    /// The shared stock of every store.
    ItemStockModel *itemStockModel() const { return m_itemStockModel; }
    ReportModel *reportModel() const { return m_reportModel; }
    TaxExemptModel *taxExemptModel() const { return m_taxExemptModel; }

signals:
    void storeIdChanged(int storeId);
    void companyIdChanged(int companyId);
    void currentCardChanged(Card *currentCard);
    /// The engine's own error text changed (it keeps its own, logged once per change).
    void lastErrorChanged(QString lastError);
    void documentChanged(Document *document);
    /// A word for the cashier about the current sale (the sales screen shows it under the
    /// search field); emitted on the engine's thread.
    void cashierNotice(QString text);
    void fiscalReceiptCompleted();
    void fiscalReceiptFailed();
    /// A fiscal number was saved on document `documentId` (a receipt's answer, the
    /// printer's journal, a later fiscalisation); emitted on the engine's thread.
    void fiscalNumberSaved(int documentId);
    void requireStockChanged(bool requireStock);
    void doPrintDocumentId(int id, bool preview, bool force);
    void printerChanged(QString printer);

public slots:
    void setStoreId(int storeId);
    /// Reloads the collection links and the collections, then rebuilds the collection tree.
    void load();
    void taxView();
    void taxExemptView();
    void discountView();
    void subjectView();
    void itemView();
    void itemBarcodeView();
    void collectionView();
    void collectionItemView();
    void collectionGraphView();
    void paymentView();
    void userView();
    void shiftUserView();
    /// Appends every stored document that is not closed to the open documents.
    void loadDocuments();
    void paymentTerminalView();
    /// Connection point; does nothing.
    void confirmReceipt();
    /// The engine receipt completed: a pending document gets the receipt's fiscal id.
    virtual void onFiscalReceiptCompleted();
    /// The engine receipt failed: the cashier is told which document and why.
    virtual void onFiscalReceiptFailed();
    void setCompanyId(int companyId);
    /// From another thread the change is handed to the engine's thread. The engine holds
    /// the card (an observer of it) and releases the one it replaces, which is deleted
    /// when no other holder is registered on it.
    void setCurrentCard(Card *currentCard);
    /// Saves a new partner and adds it to the shared subject model, which then owns it;
    /// false, with the subject left to the caller, when it cannot be saved.
    bool insertSubject(Subject *subject) override;
    /// Puts one demonstration entry into the remote stock model.
    virtual void refreshStock();
    /// The card of `code` and `type` becomes the current card when exactly one matches.
    virtual void findCard(QString code, QString type = QStringLiteral("barcode"));
    /// Logs a new non-empty text critically once; from another thread the change is handed
    /// to the engine's thread.
    void setLastError(QString lastError);
    /// The engine itself lets every document be closed.
    virtual bool checkoutDiscountJob(Discount *discount);
    virtual bool checkoutDocumentJob(Document *document);
    /// Saves a new barcode and adds it to the shared barcode model, as `insertSubject`.
    virtual bool insertItemBarcode(ItemBarcode *barcode);
    void unfinishedDocumentView();
    /// Hands the document to the configured fiscaliser, which sets and saves its fiscal
    /// id or reports why not in its `lastError`.
    virtual void fiscalizeDocument(Document *document);
    /// Opens today's fiscal period with the deposit and books it as a document.
    virtual void startFiscalPeriod(double deposit);
    /// Books the withdrawal on the fiscal period and as a document.
    virtual void stopFiscalPeriod(double withdraw);
    void stockView();
    /// Moves the stock of the document's stock-goods lines as its type says. False when the
    /// database refused a write (a line the rules skip is none); the entries it made for
    /// lines without one are added to `createdEntries` (when given) as they are made.
    bool updateStock(Document *document, QList<ItemStock *> *createdEntries = nullptr);
    /// Prints the type's report of a just closed document.
    virtual void autoPrintDocument(Document *document);
    /// Opens the preview of the stored document's type report.
    void printDocumentId(int id);
    /// Closes the sale: true when the document is closed (or was already), false when it
    /// was refused or could not be saved.
    virtual bool completeDocument(Document *document);
    void fiscalizeDocumentId(int id);
    /// Prints the document's ticket on the document printer.
    void printTicket(Document *document);
    /// Closed receipts of the latest fiscal period (open or not) that a fiscal printer never
    /// numbered: a sale cut off between its save and the printer's close answer (the
    /// program stopped, the printer or its line failed). Empty without a fiscal printer as
    /// fiscaliser.
    QList<int> unnumberedReceipts();
    /// Gives those of `ids` that the printer did print their receipt numbers from its
    /// journal (the program stopped between the printer's close answer and the save);
    /// returns the ids still without a number.
    QList<int> recoverUnnumberedReceipts(const QList<int> &ids);
    /// Names `ids` to the cashier in one message, with what to do; nothing when empty. The
    /// engine names those it finds when it is made, once the event loop runs.
    void reportUnnumberedReceipts(const QList<int> &ids);
    /// Today's deposits and withdrawals stored without a fiscal id (the printer did not
    /// book them), oldest first: a list of their own, apart from the receipts.
    QList<int> unfiscalisedCashDocuments();
    /// Its statement: the day's closed cash documents without a fiscal id, between two
    /// dates bound as text.
    static QString unfiscalisedCashStatement();
    /// Names `ids` to the cashier with where to send them again; nothing when empty.
    void reportUnfiscalisedCashDocuments(const QList<int> &ids);
    /// The start-up notice of documents left without their fiscal step: one critical line
    /// ("<lead><ids>") and a box titled `title` that says what to do (`hint`).
    void reportDocumentIds(const QString &title, const QString &lead, const QList<int> &ids, const QString &hint);
    /// Fiscalises the stored deposit or withdrawal `id` again, as the same document with its
    /// amount: no new document, and the period's deposit is not changed again. On a fiscal
    /// printer the printer's own cash since its last Z report decides first whether the
    /// first send was booked with its answer lost; `unchecked` sends without asking (the
    /// cashier has read the printer's report). `figures`, when given, gets the printer's
    /// cash and the program's sums for the cashier.
    CashResend resendCashDocument(int id, bool unchecked = false, QString *figures = nullptr);
    /// The open-document model made `document` current.
    void setDocument(Document *document);
    /// A document made elsewhere joins the open documents, unless one of its id is there.
    void addExternalDocument(Document *document);
    void cardView();
    /// Joins the line into the current document and refreshes the customer display. Without
    /// a current document the line stays the caller's.
    void mergeDocumentItem(DocumentItem *item);
    void itemVerified(Item *item);
    void itemFailed(Item *item);
    /// Asks a fiscal printer to check every line's item.
    void verifyItems(Document *document);
    /// Whether every stock-goods line has an entry holding what the lines ask of it.
    bool stockAvailable(Document *document);
    void setRequireStock(bool requireStock);
    void fiscalClosureView();
    /// Saves the current document; true when it is valid and saved. A sale whose close's
    /// commit had no answer is read back first: found closed, it is finished (matched in the
    /// printer's journal or printed) and a new sale becomes current; found open, it is saved;
    /// when the database cannot say, nothing is saved (see `lastSaveRefusal`).
    bool saveCurrent();
    /// Why the last `saveCurrent` refused to save, in words for the cashier; empty when it
    /// saved or failed for another reason.
    QString lastSaveRefusal() const { return m_saveRefusal; }
    /// Takes the object at `printer` (a path or a configuration id) as document printer.
    void setPrinter(QString printer);
    /// Shows the current document on the first customer display.
    void displayDocument();
    void subjectGraphView();
    /// The initial values of a new document: the first document type, the issue date
    /// now, the current shift, the status "open" and the active mask.
    void initDocument(Document *document) override;

private:
    /// The modal box telling the cashier that document `documentId` was not fiscalised.
    void showFiscalFailure(int documentId);
    /// The printer printed the receipt but its number did not come in time.
    void showFiscalNumberUnknown(int documentId);
    /// A top-level table view on `model`, shown; the engine does not keep it.
    void showTable(QAbstractItemModel *model, bool sorting);
    /// Whether `document`, sent again, is already in the printer's cash since its Z report.
    CashResend judgeCashResend(FiscalPrinter *printer, const Document &document, bool deposit, QString *figures);
    /// The cents of the deposits (or withdrawals) fiscalised since the printer's last Z
    /// report on the printer `device` (any, when empty), `except` left out; `read` false when
    /// the database did not answer.
    qint64 bookedCashSinceZ(bool deposit, int except, const QString &device, bool *read);
    /// Builds, saves, fiscalises and tickets a deposit or withdrawal document.
    void bookCashDocument(int typeId, double amount, bool withUser, const char *notSaved, const char *notFiscalised);
    /// Steps of closing before the fiscalisation: the stock and fiscal day checks, status,
    /// number and due date, and the save; false (logged) when refused or not saved.
    bool closeAndSave(Document *document, const DocumentType *type);
    enum class Stored { NotClosed, Closed, Unknown };
    /// For a document whose last save's commit had no answer: whether the database holds
    /// it closed (then it is reloaded from there), not closed, or cannot say now.
    Stored readBackUnconfirmed(Document *document);
    enum class Settled { Save, Finished, Refused };
    /// Before the current document is saved after a commit without an answer: saved as
    /// usual (not stored closed), finished with a new sale made current (stored closed), or
    /// refused (the database cannot be read, or the finishing was refused: the next save
    /// tries again).
    Settled settleLostCommit(Document *document);
    /// Saves the closed sale with its stock and the period's cash in one transaction; on
    /// failure the period and the stock entries in memory are as before the save.
    bool saveClosing(Document *document, FiscalClosure *period);


    static PosCore *one;

    int m_companyId = 1;
    Card *m_currentCard = nullptr;
    mutable QMutex m_errorLock;
    QString m_lastError;
    bool m_requireStock = false;
    QString m_printer;
    DocumentPrinter *m_documentPrinter = nullptr;
    Document *m_pendingDocument = nullptr;
    /// The sale a save read back closed and `completeDocument` has not finished yet: it is
    /// fiscalised rather than left as closed already.
    QPointer<Document> m_readBackClosed;
    QString m_saveRefusal;
    Subject m_storeSubject;

    UserModel *m_userModel = nullptr;
    TaxModel *m_taxModel = nullptr;
    CityModel *m_cityModel = nullptr;
    DeliveryTypeModel *m_deliveryTypeModel = nullptr;
    CountryModel *m_countryModel = nullptr;
    PaymentTerminalModel *m_paymentTerminalModel = nullptr;
    PaymentTypeModel *m_paymentTypeModel = nullptr;
    DiscountModel *m_discountModel = nullptr;
    SubjectModel *m_subjectModel = nullptr;
    SubjectGraphModel *m_subjectGraphModel = nullptr;
    CardModel *m_cardModel = nullptr;
    FiscalClosureModel *m_fiscalClosureModel = nullptr;
    DocumentTypeModel *m_documentTypeModel = nullptr;
    DocumentOptionModel *m_documentOptionModel = nullptr;
    CollectionModel *m_collectionModel = nullptr;
    CollectionGraphModel *m_collectionGraphModel = nullptr;
    ItemModel *m_itemModel = nullptr;
    ItemGraphModel *m_itemGraphModel = nullptr;
    ItemBarcodeModel *m_itemBarcodeModel = nullptr;
    ItemImageModel *m_itemImageModel = nullptr;
    CollectionItemModel *m_collectionItemModel = nullptr;
    ItemStockModel *m_itemStockModel = nullptr;
    ReportModel *m_reportModel = nullptr;
    TaxExemptModel *m_taxExemptModel = nullptr;

    ItemStockModel *m_remoteStockModel = nullptr;
    OpenDocumentModel *m_openDocumentModel = nullptr;
    OrderDocumentModel *m_orderDocumentModel = nullptr;
    FPReceipt *m_receipt = nullptr;
};
