#pragma once

#include "gui/responsivewidget.h"
#include "fiscal/framework/receiptitem.h"
#include "gui/widgetinterface.h"

#include <QMutex>
#include <QPointer>
#include <QWidget>

class ActionLineEdit;
class ActiveIcon;
class Discount;
class Document;
class DocumentItem;
class DocumentItemModel;
class InstallmentGeneratorForm;
class ItemBarcodeForm;
class Item;
class NumpadLineEdit;
class PaymentsForm;
class PosCore;
class DeliveryAddressForm;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSignalMapper;
class QStackedWidget;
class QTabWidget;
class TableFit;
class QTableView;
class QToolButton;

/// The cashier's sales screen: always shows the POS engine's current document and edits it
/// in place (lines, payments, note, partners, installments, delivery), saving through the
/// engine after every change. Made by class name from the configuration; GUI thread only.
class Retail : public QWidget, public WidgetInterface, public ResponsiveWidget
{
    Q_OBJECT
    Q_INTERFACES(WidgetInterface)
    Q_PROPERTY(bool itemLowWarning READ itemLowWarning WRITE setItemLowWarning NOTIFY itemLowWarningChanged)
    Q_PROPERTY(bool printEmpty READ printEmpty WRITE setPrintEmpty NOTIFY printEmptyChanged)
    Q_PROPERTY(bool totalEditable READ totalEditable WRITE setTotalEditable NOTIFY totalEditableChanged)
    Q_PROPERTY(bool priceEditable READ priceEditable WRITE setPriceEditable NOTIFY priceEditableChanged)
    Q_PROPERTY(bool printFreeItem READ printFreeItem WRITE setPrintFreeItem NOTIFY printFreeItemChanged)
    Q_PROPERTY(QString searchType READ searchType WRITE setSearchType NOTIFY searchTypeChanged)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY readOnlyChanged)
    Q_PROPERTY(bool userConfirm READ userConfirm WRITE setUserConfirm NOTIFY userConfirmChanged)
    Q_PROPERTY(bool autoAddBarcode READ autoAddBarcode WRITE setAutoAddBarcode NOTIFY autoAddBarcodeChanged)
    Q_PROPERTY(QString autoPayCash READ autoPayCash WRITE setAutoPayCash NOTIFY autoPayCashChanged)
    Q_PROPERTY(QString lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    /// A line above this quantity, or above `maxLineTotal` in value, is asked about before
    /// it is added or changed ("Odustani" the default answer).
    Q_PROPERTY(double maxLineQuantity MEMBER m_maxLineQuantity NOTIFY maxLineQuantityChanged)
    Q_PROPERTY(double maxLineTotal MEMBER m_maxLineTotal NOTIFY maxLineTotalChanged)

public:
    Q_INVOKABLE explicit Retail(QWidget *parent = nullptr);
    ~Retail() override;

    QWidget *newWidget() override { return this; }
    void responsive() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool itemLowWarning() const { return m_itemLowWarning; }
    bool printEmpty() const { return m_printEmpty; }
    bool totalEditable() const { return m_totalEditable; }
    bool priceEditable() const { return m_priceEditable; }
    bool printFreeItem() const { return m_printFreeItem; }
    QString searchType() const { return m_searchType; }
    bool readOnly() const { return m_readOnly; }
    bool userConfirm() const { return m_userConfirm; }
    bool autoAddBarcode() const { return m_autoAddBarcode; }
    QString autoPayCash() const { return m_autoPayCash; }
    QString lastError() const { return m_lastError; }

    Document *document() const { return m_document; }
    /// While a closing runs (its printer may be waited on for a minute) or the engine's
    /// receipt is queued: the screen stays usable, but nothing changes the sale and no other
    /// sale takes its place.
    bool busy() const { return m_engineBusy || !m_closingDocument.isNull(); }
    /// The engine, looked up once; null when none exists yet.
    PosCore *pos();
    /// The sales menu; the caller owns it.
    QMenu *newMenu();

    /// Ends the program after a refused login at start; tests replace it.
    using ExitFunction = void (*)(int code);
    static void setExitFunction(ExitFunction exit);

signals:
    void itemLowWarningChanged(bool itemLowWarning);
    void printEmptyChanged(bool printEmpty);
    void totalEditableChanged(bool totalEditable);
    void priceEditableChanged(bool priceEditable);
    void printFreeItemChanged(bool printFreeItem);
    void searchTypeChanged(QString searchType);
    void readOnlyChanged(bool readOnly);
    void userConfirmChanged(bool userConfirm);
    void autoAddBarcodeChanged(bool autoAddBarcode);
    void autoPayCashChanged(QString autoPayCash);
    void lastErrorChanged(QString lastError);
    void maxLineQuantityChanged();
    void maxLineTotalChanged();
    void itemAdded(ReceiptItem item);
    void newReceipt();
    void tapAndHoldItemEvent(QPoint pos);
    void checkoutDocumentChanged(bool checkout);

public slots:
    void setItemLowWarning(bool itemLowWarning);
    void setPrintEmpty(bool printEmpty);
    void setTotalEditable(bool totalEditable);
    void setPriceEditable(bool priceEditable);
    void setPrintFreeItem(bool printFreeItem);
    void setSearchType(QString searchType);
    void setReadOnly(bool readOnly);
    void setUserConfirm(bool userConfirm);
    void setAutoAddBarcode(bool autoAddBarcode);
    void setAutoPayCash(QString autoPayCash);
    void setLastError(QString lastError, bool critical = false);

    void setDocument(Document *document);
    bool saveDocument();
    void repaintDocument();
    void repaintCustomer();
    void repaintContact();
    void repaintDelivery();
    void repaintNote();
    void repaintLocation();
    void onDocumentValidated();
    void errorSound();
    void setBusy(bool busy);
    void defaultFocus();
    void nextTab();
    void previousTab();
    void on_tab1to0_clicked();
    void on_tab2to0_clicked();

    void addItem(Item *item, double quantity = 1.0, Discount *discount = nullptr);
    void addDocumentItem(DocumentItem *line);
    /// Stock attributes of `line` through the chooser: unless `forced`, the only lot is
    /// taken without showing it when that leaves nothing missing.
    void selectSizeColor(DocumentItem *line, bool forced = false);
    /// The chooser, shown, for the one selected line; the document saved after it.
    void selectSizeColorStock();
    /// The stock of the one selected line's item in every store, in a window of its own.
    void showRemoteStock();
    /// Links the customer's closed invoices of a period to the current summary invoice and
    /// gathers their lines and payments into it.
    void selectRelatedDocuments();
    void editItemPrice(int row);
    void editItemTotal(int row);
    void selectLastItem();
    QPushButton *insertDiscount(int percent);

    void createPaymentActions();
    void createDocumentActions();
    void createItemActions();
    void payCash();
    void on_insert_clicked();
    void on_save_clicked();
    bool clearDocumentOption();
    bool clearDocumentTaxExempt();
    void changeUser();
    void togglePartNumberSearch();
    /// Finds the item a typed or scanned text names and adds it; other objects' signals
    /// complete the text the field holds.
    void searchItem(QString search);
    /// The advanced item search (F3): adds the chosen item with the quantity typed before
    /// "*" in the search field.
    void searchItem();
    void itemBarcodeSearch();
    void itemStockSearch();
    /// A new item card of the engine's store, shown without waiting.
    void showItemHistory();
    /// The back-office windows of the sales menu, each new and shown without waiting; those
    /// of a store for the engine's store.
    void showSalesView();
    void showItemsStock();
    void showSalesDocument();
    void showDocumentSearch();
    /// Opens the barcode window for `barcode` and the item `itemId` (0: none); it deletes
    /// itself when closed.
    ItemBarcodeForm *addItemBarcode(QString barcode, int itemId);
    /// The barcode window for the item of the one selected line, or for none.
    void editBarcode();

    void selectDiscount();
    void editItemDiscountPercent(int row);
    void editItemSeller();
    void editQuantity();
    void editItemQuantity(int row);
    void editItemTaxExempt();
    void on_itemsTable_clicked(const QModelIndex &index);
    /// The items table's actions as a pop-up menu at a screen point.
    void itemsTableMenu(QPoint position);
    void on_clear_clicked();
    void searchCustomer();
    void rfidContact();
    void editDocumentOption();
    void editDocumentTaxExempt();
    void clearCustomer();
    void editContact();
    /// Puts the note and the description of the fields into the document and saves it.
    void saveNote();

private slots:
    void clearContact();
    void on_noteText_textChanged();
    void on_description_textChanged(const QString &text);
    void on_printDocument_clicked();
    void on_searchString_textChanged(const QString &text);
    void on_searchString_returnPressed();
    void on_documentTab_currentChanged(int index);
    void on_tab0to1_clicked();
    void on_sumOpenDocuments_clicked() {}
    void formAdjust() {}
    void documentToJson();
    void on_type_currentIndexChanged(int index);
    void on_selectDocument_clicked();
    void on_selectReceipt_clicked();
    void on_printOpenDocument_clicked();
    void on_checkout_clicked();
    void deleteItem();
    void selectAllItems();
    void setCash();
    void setVirman();
    void setDebit();

private:
    /// A typed line value: the keypad's title, the line's value, how the model takes a new one.
    struct EditedValue
    {
        const char *title;
        double (DocumentItem::*current)() const;
        void (DocumentItemModel::*apply)(double, int);
        const char *logText;
    };
    void editLine(int row, bool allowed, const EditedValue &edit);
    void setupUi();
    void connectIcons();
    /// False with the operation's refusal line when the document is closed.
    bool editable(const QString &operation);
    /// `editable`; a refusal also puts the stored note and description back in the fields.
    bool editableTexts(const QString &operation);
    /// True, with the operation's refusal line, while the screen is `busy`.
    bool refusedWhileBusy(const QString &operation);
    /// A stay-on-top question titled with the screen's name: "Odustani" or `acceptLabel`.
    /// Asks `text` with "Odustani" and `acceptLabel`; true when `acceptLabel` was pressed.
    /// Enter presses `acceptLabel` unless `cancelByDefault`.
    bool confirmed(const QString &text, const QString &acceptLabel, bool cancelByDefault = false) const;
    /// Whether a line of `quantity` at `price` may go on the sale: at once when it is
    /// within `maxLineQuantity` and `maxLineTotal`, else when the cashier confirms it.
    bool plausibleLine(double quantity, double price) const;
    void addBundle(Item *bundle, double quantity, QList<int> &path);
    void addItemOnPath(Item *item, double quantity, Discount *discount, QList<int> &path);
    void showPaymentTab(void (PaymentsForm::*select)());
    QList<int> selectedRows(QTableView *table) const;
    /// The rows of every selected line cell, each once, in the order they first appear.
    QList<int> distinctRows() const;
    void placeTab(QWidget *page, int position, ActiveIcon *icon, bool shown);

    bool m_itemLowWarning = false;
    bool m_printEmpty = true;
    bool m_totalEditable = true;
    bool m_priceEditable = false;
    bool m_printFreeItem = false;
    double m_maxLineQuantity = 10000;
    double m_maxLineTotal = 10000;
    QString m_searchType = QStringLiteral("110");
    bool m_readOnly = false;
    bool m_userConfirm = false;
    bool m_autoAddBarcode = false;
    QString m_autoPayCash;
    QString m_lastError;

    PosCore *m_pos = nullptr;
    Document *m_document = nullptr;
    QMutex m_closing;
    /// The sale the running closing hands to the engine; null between closings.
    QPointer<Document> m_closingDocument;
    bool m_engineBusy = false;
    QSignalMapper *m_discountMapper = nullptr;
    static int s_repaints;
    static ExitFunction s_exit;

public:
    // The widget tree, by the object names the other parts of the screen use.
    QScrollArea *scrollArea = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QComboBox *type = nullptr;
    QToolButton *clear = nullptr;
    QToolButton *insert = nullptr;
    QToolButton *save = nullptr;
    QToolButton *tab0to1 = nullptr;
    QToolButton *checkout = nullptr;
    QToolButton *debug = nullptr;
    ActionLineEdit *option = nullptr;
    ActionLineEdit *exempt = nullptr;
    QTabWidget *documentTab = nullptr;
    QWidget *basket = nullptr;
    QWidget *payment = nullptr;
    QWidget *note = nullptr;
    QWidget *subjects = nullptr;
    QWidget *installment = nullptr;
    QWidget *delivery = nullptr;
    NumpadLineEdit *searchString = nullptr;
    QLabel *lastErrorLabel = nullptr;
    QTableView *itemsTable = nullptr;
    PaymentsForm *paymentsForm = nullptr;
    QLineEdit *description = nullptr;
    QPlainTextEdit *noteText = nullptr;
    QTableView *graphTable = nullptr;
    ActionLineEdit *company = nullptr;
    ActionLineEdit *store = nullptr;
    ActionLineEdit *customer = nullptr;
    ActionLineEdit *contact = nullptr;
    InstallmentGeneratorForm *installmentsForm = nullptr;
    QTabWidget *tabWidget = nullptr;
    QTableView *deliveryItems = nullptr;
    /// The lines' column widths and row heights, measured as lines come and change.
    TableFit *linesFit = nullptr;
    TableFit *deliveryFit = nullptr;
    DeliveryAddressForm *deliveryForm = nullptr;
    ActionLineEdit *change = nullptr;
    ActionLineEdit *payed = nullptr;
    ActionLineEdit *discount = nullptr;
    ActionLineEdit *ukupno = nullptr;
    QToolButton *printDocument = nullptr;
    QToolButton *tab1to0 = nullptr;
    QToolButton *sumOpenDocuments = nullptr;
    QToolButton *selectReceipt = nullptr;
    QTableView *receiptTable = nullptr;
    QToolButton *tab2to0 = nullptr;
    QToolButton *printOpenDocument = nullptr;
    QToolButton *selectDocument = nullptr;
    QTableView *documentTable = nullptr;

    // Status icons.
    ActiveIcon *basketIcon = nullptr;
    ActiveIcon *paymentsIcon = nullptr;
    ActiveIcon *noteIcon = nullptr;
    ActiveIcon *installmentsIcon = nullptr;
    ActiveIcon *subjectsIcon = nullptr;
    ActiveIcon *deliveryIcon = nullptr;
    ActiveIcon *customerIcon = nullptr;
    ActiveIcon *contactIcon = nullptr;
    ActiveIcon *barcodeSearchIcon = nullptr;
    ActiveIcon *stockSearchIcon = nullptr;

    QAction *barcodeSearchAction = nullptr;
    QAction *stockSearchAction = nullptr;
    QList<QAction *> paymentActions;
    QList<QAction *> documentActions;
    QList<QAction *> itemActions;
};
