/*
 * Runs the cashier's sales screen: a stack of three pages, with the current document and its tabs
 * on page 0 and two views of the open documents on pages 1 and 2. The engine announces the current
 * document, setDocument hands it to the forms and has it validated, and repaintDocument copies its
 * state into the widgets. Changes made in the payment, installment and delivery forms come back
 * through saveDocument, which stores and repaints. Validation results travel separately, through
 * onDocumentValidated into the icons on tabs and fields. The widgets must be built before the
 * icons are connected, and both before a document is set.
 */
#include "pos/sales/retail.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/itemgraph.h"
#include "db/sqlquery.h"
#include "gui/actionlineedit.h"
#include "gui/activeicon.h"
#include "gui/modaldialog.h"
#include "gui/numpadform.h"
#include "gui/numpadlineedit.h"
#include "gui/progressspinboxdelegate.h"
#include "gui/tablefit.h"
#include "gui/viewmodels.h"
#include "gui/widgets.h"
#include "io/devices/soundeffect.h"
#include "pos/engine/poscore.h"
#include "pos/sales/paymentsform.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemgraphmodel.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/documents/discount.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/document.h"
#include "trade/documents/documentgraphmodel.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documenttype.h"
#include "trade/documents/documenttypemodel.h"
#include "trade/documents/installmentgeneratorform.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/partners/contact.h"
#include "trade/partners/deliveryaddressform.h"
#include "trade/partners/deliverytype.h"
#include "trade/partners/itemstock.h"
#include "trade/partners/itemstockmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"
#include "trade/users/korisnik.h"
#include "trade/users/prijava.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QGestureEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QSignalMapper>
#include <QSqlError>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

// Counts the repaintDocument calls in progress, shared by all sales screens. A value above one
// means a repaint was started from within another; it is logged, not prevented.
int Retail::s_repaints = 0;

namespace {

// The refused login at start happens while the screen is made, before the event loop runs,
// and QCoreApplication::exit ends only a loop that runs: until one runs the exit waits on a
// timer (a queued call could be taken by a processEvents of the start-up and lost).
void exitProgram(int code)
{
    // A processEvents call does not raise the loop level, so a timer that fires during start-up
    // finds 0 here and arms the next one. The exit goes through once exec() is running.
    if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(code);
        return;
    }
    // The application object is the timer's context, so the pending call is dropped if the
    // application is destroyed first.
    QTimer::singleShot(1, QCoreApplication::instance(), [code] { exitProgram(code); });
}

// Formats an amount for display with two decimals and a dot, whatever the locale: 1234.5 becomes
// "1234.50".
QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// Stretches the first column of `view` unless it is stretched already: setting a mode
// makes the header measure its titles again at the next layout.
void stretchFirstLineColumn(QTableView *view)
{
    // A header without sections has no section 0 to set, which is the case as long as the view has
    // no model or its model has no columns.
    QHeaderView *header = view->horizontalHeader();
    if (header->count() > 0 && header->sectionResizeMode(0) != QHeaderView::Stretch)
        header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// The sales screen's buttons never take the focus from the search field, where the
// scanner's keys go.
constexpr Widgets::ButtonLook kRetailButton = Widgets::ButtonLook().withAutoRaise().withoutFocus();

// Makes a widget that can be found by name later. connectSlotsByName matches these names against
// slots such as on_documentTab_currentChanged, so renaming one here can silently cut a slot off. A
// null parent is for widgets that a container adopts right afterwards.
template<class W>
W *named(QWidget *parent, const char *name)
{
    auto *widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Made without a parent; the tab or stacked widget it is added to becomes the owner.
QWidget *page(const char *name)
{
    auto *widget = new QWidget;
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The field owns the action. Callers that ignore the result use the icon as decoration or for its
// tip; the others connect to triggered.
QAction *fieldAction(QLineEdit *field, QLineEdit::ActionPosition side, const QString &icon, const QString &tip)
{
    QAction *action = field->addAction(QIcon(icon), side);
    action->setToolTip(tip);
    return action;
}

} // namespace

// Static, so one replacement holds for every sales screen in the program.
Retail::ExitFunction Retail::s_exit = &exitProgram;

// The order matters here: the widgets first, then the icons and actions that refer to them, then
// the signal connections, and last the engine with its current document, because setting a
// document touches nearly everything made before.
Retail::Retail(QWidget *parent)
    : QWidget(parent)
{
    setObjectName("Retail");
    setupUi();
    // There is no message yet; setLastError shows the label again when one comes.
    lastErrorLabel->hide();
    paymentsForm->setObjectName("Izbor plaćanja");

    // The icons must exist before connectIcons and before the first repaint, which reads them when
    // it places tabs.
    basketIcon = new ActiveIcon(this);
    paymentsIcon = new ActiveIcon(this);
    noteIcon = new ActiveIcon(this);
    installmentsIcon = new ActiveIcon(this);
    subjectsIcon = new ActiveIcon(this);
    deliveryIcon = new ActiveIcon(this);
    customerIcon = new ActiveIcon(this);
    contactIcon = new ActiveIcon(this);
    barcodeSearchIcon = new ActiveIcon(this);
    stockSearchIcon = new ActiveIcon(this);

    // Field actions.
    payed->setToolTip("Ukupno uplaćeno");
    fieldAction(payed, QLineEdit::LeadingPosition, ":/RES/Wallet.png", QString());
    change->setToolTip("Kusur");
    fieldAction(change, QLineEdit::LeadingPosition, ":/RES/Coins.png", QString());
    connect(fieldAction(description, QLineEdit::TrailingPosition, ":/RES/Save.png", "Sačuvaj dokument"),
            &QAction::triggered, this, &Retail::saveDocument);
    description->setToolTip("Opis dokumenta\n(interna upotreba)");
    fieldAction(description, QLineEdit::LeadingPosition, ":/RES/Note.png", QString());
    QAction *advanced = fieldAction(searchString, QLineEdit::TrailingPosition, ":/RES/Search.png",
                                    "[F3] Napredna pretraga artikala");
    advanced->setShortcut(QKeySequence(Qt::Key_F3));
    // The empty qOverload picks the searchItem without parameters from its overloads, so the
    // checked flag of triggered is dropped.
    connect(advanced, &QAction::triggered, this, qOverload<>(&Retail::searchItem));
    // This action and the next are kept as members, because their icons follow the
    // validation-style ActiveIcons and their triggers are connected further down.
    barcodeSearchAction = fieldAction(searchString, QLineEdit::LeadingPosition, ":/RES/barcode.png",
                                      "Pretraga artikala po barkodu");
    stockSearchAction = fieldAction(searchString, QLineEdit::LeadingPosition, ":/RES/pallet.png",
                                    "Pretraga artikala po šifri");
    ukupno->setToolTip("Vrijednost artikala");
    fieldAction(ukupno, QLineEdit::LeadingPosition, ":/RES/Basket.png", QString());
    company->setToolTip("Preduzeće");
    fieldAction(company, QLineEdit::LeadingPosition, ":/RES/building.png", "Preduzeće");
    store->setToolTip("Lokacija/Magacin");
    fieldAction(store, QLineEdit::LeadingPosition, ":/RES/store.png", "Odaberi magacin/loakciju");
    customer->setToolTip("Kupac/Komitent");
    QAction *customerLead = fieldAction(customer, QLineEdit::LeadingPosition, ":/RES/Admin.png", "Odaberi kupca");
    connect(customerLead, &QAction::triggered, this, &Retail::searchCustomer);
    connect(fieldAction(customer, QLineEdit::TrailingPosition, ":/RES/Search.png", "Odaberi kupca"),
            &QAction::triggered, this, &Retail::searchCustomer);
    connect(fieldAction(customer, QLineEdit::TrailingPosition, ":/RES/broom.png", "Poništi izbor kupca"),
            &QAction::triggered, this, &Retail::clearCustomer);
    contact->setToolTip("Kontakt informacije o kupcu");
    QAction *contactLead = fieldAction(contact, QLineEdit::LeadingPosition, ":/RES/id_card.png",
                                       "Imijeni informacije o kupcu");
    connect(contactLead, &QAction::triggered, this, &Retail::editContact);
    connect(fieldAction(contact, QLineEdit::TrailingPosition, ":/RES/Edit.png", "Imijeni informacije o kupcu"),
            &QAction::triggered, this, &Retail::editContact);
    connect(fieldAction(contact, QLineEdit::TrailingPosition, ":/RES/Cards.png", "Pretraga kartica"),
            &QAction::triggered, this, &Retail::rfidContact);
    connect(fieldAction(contact, QLineEdit::TrailingPosition, ":/RES/broom.png", "Obriši informacije o kupcu"),
            &QAction::triggered, this, &Retail::clearContact);
    searchString->setAppendReturn(true);
    searchString->setToolTip("Pretraga artikala po barkodu/šifri\n{kolicina * }barkod/sifra");
    discount->setToolTip("[Ctrl+F2]\nPopust");

    // Must come before the first setDocument: repaintDocument goes through itemActions to enable
    // some of them.
    createDocumentActions();
    createPaymentActions();
    createItemActions();

    // Once grabbed, the tap-and-hold gesture arrives as an event of the table, and the filter on
    // the next line lets this screen see it.
    itemsTable->grabGesture(Qt::TapAndHoldGesture);
    itemsTable->installEventFilter(this);

    auto *progress = new ProgressSpinBoxDelegate(deliveryItems);
    // Up to what the line sold (its quantity, column 1).
    progress->maximumColumn = 1;
    // Column 6 is editable through this delegate in the delivery table; the basket's table shows
    // the same model with that column hidden.
    deliveryItems->setItemDelegateForColumn(6, progress);

    type->setModel(DocumentTypeModel::instance());
    type->setModelColumn(1);
    type->setCurrentIndex(0);
    // A locked document cannot change its type: readOnlyChanged(true) disables the combo and false
    // enables it again.
    connect(this, &Retail::readOnlyChanged, type, &QWidget::setDisabled);

    connectIcons();
    connect(customerIcon, &ActiveIcon::iconChanged, customerLead, &QAction::setIcon);
    connect(contactIcon, &ActiveIcon::iconChanged, contactLead, &QAction::setIcon);
    connect(barcodeSearchIcon, &ActiveIcon::iconChanged, barcodeSearchAction, &QAction::setIcon);
    connect(stockSearchIcon, &ActiveIcon::iconChanged, stockSearchAction, &QAction::setIcon);
    connect(barcodeSearchAction, &QAction::triggered, this, &Retail::itemBarcodeSearch);
    connect(stockSearchAction, &QAction::triggered, this, &Retail::itemStockSearch);
    // Set after the connections above, so an iconChanged raised by setting a base picture already
    // has its tab or action listening.
    const QList<QPair<ActiveIcon *, const char *>> bases {
        { basketIcon, ":/RES/Basket.png" }, { paymentsIcon, ":/RES/Wallet.png" }, { noteIcon, ":/RES/Note.png" },
        { installmentsIcon, ":/RES/Plan.png" }, { subjectsIcon, ":/RES/Admin.png" },
        { deliveryIcon, ":/RES/Delivery.png" }, { customerIcon, ":/RES/Admin.png" },
        { contactIcon, ":/RES/id_card.png" }, { barcodeSearchIcon, ":/RES/barcode.png" },
        { stockSearchIcon, ":/RES/pallet.png" },
    };
    for (const auto &base : bases)
        base.first->setIcon(QIcon(QString::fromLatin1(base.second)));

    setItemLowWarning(true);

    // Confirming the address first returns to the basket, which also works without a document. The
    // address, type and date are then written together and stored by a single save.
    connect(deliveryForm, &AddressForm::accept, this, [this] {
        documentTab->setCurrentWidget(basket);
        if (!m_document)
            return;
        m_document->setDeliveryAddress(deliveryForm->address());
        // Id 0 stands for no delivery type when the form has none saved.
        m_document->setDeliveryTypeId(deliveryForm->savedType() ? deliveryForm->savedType()->id() : 0);
        m_document->setDeliveryDate(deliveryForm->date());
        deliveryIcon->success();
        saveDocument();
    });
    connect(this, &Retail::readOnlyChanged, deliveryForm, &AddressForm::setReadOnly);
    // Rejecting writes none of the form's values to the document, but still saves and so repaints
    // it.
    connect(deliveryForm, &AddressForm::reject, this, [this] {
        documentTab->setCurrentWidget(basket);
        saveDocument();
    });
    // The tab widget is resized after the save, when the repaint has already added or removed its
    // tabs.
    connect(paymentsForm, &PaymentsForm::paymentsChanged, this, [this] {
        saveDocument();
        documentTab->adjustSize();
    });
    connect(installmentsForm, &InstallmentGeneratorForm::installmentsChanged, this, &Retail::saveDocument);

    m_discountMapper = new QSignalMapper(this);

    changeUser();

    // Without an engine the screen still opens, but with an error line, no document, no models in
    // the open-document tables and no F9 or F12 keys.
    if (PosCore *engine = pos()) {
        // The company's name is looked up by id among the loaded subjects; if none matches, the
        // field stays empty.
        for (Record *subject : SubjectModel::instance()->rows) {
            if (subject->id() == engine->companyId()) {
                company->setText(subject->name());
                break;
            }
        }
        // Pages 1 and 2 are two views of this one model, so an open document appears in both.
        receiptTable->setModel(engine->openDocumentModel());
        // Possible only after setModel: before that the header has no section 1 to set.
        receiptTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        // From here on the engine decides which document is shown; the current one is fetched by
        // hand below, because its signal may have gone out before this connection.
        connect(engine, &PosCore::documentChanged, this, &Retail::setDocument);
        // A lambda, because the signal carries only the text while setLastError takes a second
        // parameter, which is left at its default here.
        connect(engine, &PosCore::cashierNotice, this, [this](const QString &text) { setLastError(text); });
        connect(engine, &PosCore::busyChanged, this, &Retail::setBusy);
        connect(engine, &PosCore::storeIdChanged, this, &Retail::repaintLocation);
        // These keys belong to the screen itself and not to a button, so they work from whichever
        // tab is open.
        const QList<QPair<QKeySequence, void (Retail::*)()>> keys {
            { QKeySequence(Qt::Key_F9), &Retail::payCash },
            { QKeySequence(Qt::Key_F12), &Retail::nextTab },
            { QKeySequence(Qt::SHIFT + Qt::Key_F12), &Retail::previousTab },
        };
        for (const auto &key : keys) {
            auto *action = new QAction(this);
            action->setShortcut(key.first);
            // Window context lets the keys work while the cursor is in another widget of the same
            // window, such as the search field.
            action->setShortcutContext(Qt::WindowShortcut);
            connect(action, &QAction::triggered, this, key.second);
            addAction(action);
        }
        documentTable->setModel(engine->openDocumentModel());
        documentTable->resizeRowsToContents();
        documentTable->resizeColumnsToContents();
        // As with the receipt table, the stretch comes after the model, and after the fitting to
        // contents, so that column 3 takes the width left over.
        documentTable->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
        setDocument(engine->document());
        if (m_document)
            m_document->isValid();
    } else {
        setLastError("PosCore mora biti prethondno definisan ");
    }
    defaultFocus();
    // Comes last because it hides and restyles widgets that the steps above create and fill.
    if (ResponsiveWidget::isResponsive)
        responsive();
}

Retail::~Retail() = default;

// Replaces what ends the program; passing null brings back exitProgram, so s_exit is never null.
void Retail::setExitFunction(ExitFunction exit)
{
    s_exit = exit ? exit : &exitProgram;
}

// Builds the widget tree and fills the member pointers; apart from the slots connected by name,
// the behaviour is added in the constructor. The page order is relied on elsewhere: defaultFocus
// opens page 0 and on_tab0to1_clicked opens page 2.
void Retail::setupUi()
{
    resize(632, 572);
    setWindowIcon(QIcon(":/RES/Basket.png"));
    auto *outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    scrollArea = named<QScrollArea>(this, "scrollArea");
    scrollArea->setFocusPolicy(Qt::NoFocus);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidgetResizable(true);
    // With both scroll bars off, dragging with the left button or a finger is what scrolls the
    // page.
    QScroller::grabGesture(scrollArea, QScroller::LeftMouseButtonGesture);
    outer->addWidget(scrollArea);
    // No parent is needed: setWidget hands the stack to the scroll area.
    stackedWidget = named<QStackedWidget>(nullptr, "stackedWidget");
    scrollArea->setWidget(stackedWidget);

    // Page 0: the document.
    QWidget *documentPage = page("document");
    auto *documentLayout = new QVBoxLayout(documentPage);
    auto *hlDokument = new QHBoxLayout;
    hlDokument->setObjectName("hlDokument");
    hlDokument->setSpacing(3);
    type = named<QComboBox>(documentPage, "type");
    type->setFocusPolicy(Qt::NoFocus);
    type->setIconSize(QSize(48, 48));
    // A stretch of 300 against 1 for each button gives the type combo nearly all the spare width.
    hlDokument->addWidget(type, 300);
    clear = Widgets::toolButton("clear", ":/RES/broom.png", "[Ctrl+R]\nPoništi\ndokument", documentPage, kRetailButton,
                                QKeySequence("Ctrl+R"));
    insert = Widgets::toolButton("insert", ":/RES/file_add.png", "[Ctrl+N]\nNovi\ndokument", documentPage,
                                 kRetailButton, QKeySequence("Ctrl+N"));
    save = Widgets::toolButton("save", ":/RES/Save.png", QString(), documentPage, kRetailButton);
    save->hide();
    tab0to1 = Widgets::toolButton("tab0to1", ":/RES/file_swap.png", "[Ctrl+O]\nOtvoreni\ndokumenti", documentPage,
                                  kRetailButton, QKeySequence("Ctrl+O"));
    checkout = Widgets::toolButton("checkout", ":/RES/cloud-stamp.png", QString(), documentPage, kRetailButton);
    debug = Widgets::toolButton("debug", ":/RES/checklist.png", QString(), documentPage, kRetailButton);
    for (QToolButton *button : { clear, insert, save, tab0to1, checkout, debug }) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        hlDokument->addWidget(button, 1);
    }
    documentLayout->addLayout(hlDokument, 1);
    // These two lines stay out of sight unless the document has an option or a tax exemption;
    // repaintDocument decides.
    option = named<ActionLineEdit>(documentPage, "option");
    exempt = named<ActionLineEdit>(documentPage, "exempt");
    documentLayout->addWidget(option);
    documentLayout->addWidget(exempt);

    documentTab = named<QTabWidget>(documentPage, "documentTab");
    documentTab->setFocusPolicy(Qt::NoFocus);
    documentTab->setToolTip("Subjekti");
    documentLayout->addWidget(documentTab, 100);

    // The basket must stay the first tab: defaultFocus and on_documentTab_currentChanged take
    // index 0 to be the page with the search field.
    basket = page("basket");
    auto *basketLayout = new QVBoxLayout(basket);
    searchString = named<NumpadLineEdit>(basket, "searchString");
    searchString->setAlignment(Qt::AlignCenter);
    searchString->setPlaceholderText("{količina *} barkod/šifra");
    basketLayout->addWidget(searchString);
    lastErrorLabel = named<QLabel>(basket, "lastError");
    lastErrorLabel->setStyleSheet("color: rgb(239, 41, 41);");
    lastErrorLabel->setAlignment(Qt::AlignCenter);
    basketLayout->addWidget(lastErrorLabel);
    auto *saArtikli = named<QScrollArea>(basket, "saArtikli");
    saArtikli->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    saArtikli->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    saArtikli->setWidgetResizable(true);
    itemsTable = named<QTableView>(nullptr, "itemsTable");
    itemsTable->setFocusPolicy(Qt::NoFocus);
    // The context menu is made of the actions added to the table, so nothing has to handle the
    // menu request.
    itemsTable->setContextMenuPolicy(Qt::ActionsContextMenu);
    itemsTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    itemsTable->verticalHeader()->hide();
    itemsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    itemsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    itemsTable->setIconSize(QSize(32, 32));
    itemsTable->setWordWrap(true);
    itemsTable->setStyleSheet("selection-background-color: rgba(135,206,235,100);\nselection-color: black;");
    saArtikli->setWidget(itemsTable);
    // Column 0 is left out of the fitted columns because stretchFirstLineColumn gives it the
    // remaining width.
    linesFit = new TableFit(itemsTable, { 1, 2, 3, 4, 5, 6 }, true);
    basketLayout->addWidget(saArtikli, 100);
    // Tabs carry no text; connectIcons supplies their pictures, and the tooltip names them.
    documentTab->addTab(basket, QString());
    documentTab->setTabToolTip(0, "Korpa");

    payment = page("payment");
    auto *paymentLayout = new QVBoxLayout(payment);
    paymentsForm = new PaymentsForm(payment);
    paymentLayout->addWidget(paymentsForm);
    documentTab->addTab(payment, QString());
    documentTab->setTabToolTip(1, "Plaćanja");

    note = page("note");
    auto *noteLayout = new QVBoxLayout(note);
    noteLayout->addWidget(new QLabel("Opis dokumenta [interna upotreba]", note));
    description = named<QLineEdit>(note, "description");
    noteLayout->addWidget(description);
    noteLayout->addWidget(new QLabel("Napomena (štampa se na dnu računa)", note));
    noteText = named<QPlainTextEdit>(note, "noteText");
    // Tab moves on to the next field instead of putting a tab character into the printed note.
    noteText->setTabChangesFocus(true);
    noteLayout->addWidget(noteText, 50);
    noteLayout->addWidget(new QLabel("Relacije", note));
    graphTable = named<QTableView>(note, "graphTable");
    noteLayout->addWidget(graphTable, 50);
    documentTab->addTab(note, QString());
    documentTab->setTabToolTip(2, "Napomena");

    subjects = page("subjects");
    auto *form = new QFormLayout(subjects);
    // Each row holds the address of a member pointer, so the loop both creates the field and
    // stores it in company, store, customer or contact.
    const struct { const char *label; const char *text; ActionLineEdit **field; const char *name; int row; } rows[] = {
        { "companyLabel", "Preduzeće", &company, "company", 2 },
        { "storeLabel", "Lokacija/Magacin", &store, "store", 3 },
        { "customerLabel", "Kupac/Komitent", &customer, "customer", 4 },
        { "contactLabel", "Kontakt informacije", &contact, "contact", 6 },
    };
    for (const auto &row : rows) {
        auto *label = new QLabel(QString::fromUtf8(row.text), subjects);
        // responsive() finds the labels by these names, as no member keeps them.
        label->setObjectName(QString::fromLatin1(row.label));
        *row.field = named<ActionLineEdit>(subjects, row.name);
        (*row.field)->setFocusPolicy(Qt::NoFocus);
        form->addRow(label, *row.field);
    }
    documentTab->addTab(subjects, QString());

    installment = page("installment");
    auto *installmentLayout = new QVBoxLayout(installment);
    installmentsForm = new InstallmentGeneratorForm(installment);
    installmentsForm->setObjectName("installmentsForm");
    installmentLayout->addWidget(installmentsForm);
    documentTab->addTab(installment, QString());
    documentTab->setTabToolTip(4, "Plan otplate");

    delivery = page("delivery");
    auto *deliveryLayout = new QVBoxLayout(delivery);
    tabWidget = named<QTabWidget>(delivery, "tabWidget");
    tabWidget->setIconSize(QSize(32, 32));
    deliveryLayout->setContentsMargins(0, 0, 0, 0);
    deliveryLayout->addWidget(tabWidget);
    QWidget *items = page("items");
    auto *itemsLayout = new QVBoxLayout(items);
    deliveryItems = named<QTableView>(items, "deliveryItems");
    // Unlike the basket's table, which allows no editing, this view of the same lines opens an
    // editor on any trigger, so the delivered amount can be entered at a touch.
    deliveryItems->setEditTriggers(QAbstractItemView::AllEditTriggers);
    deliveryItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    deliveryItems->setIconSize(QSize(32, 32));
    deliveryItems->horizontalHeader()->setMinimumSectionSize(80);
    deliveryItems->horizontalHeader()->setDefaultSectionSize(160);
    deliveryItems->verticalHeader()->setMinimumSectionSize(30);
    deliveryItems->verticalHeader()->setDefaultSectionSize(45);
    itemsLayout->addWidget(deliveryItems);
    deliveryFit = new TableFit(deliveryItems, { 1 }, false);
    tabWidget->addTab(items, "Artikli za isporuku");
    QWidget *address = page("address");
    auto *addressLayout = new QVBoxLayout(address);
    deliveryForm = new DeliveryAddressForm(address);
    deliveryForm->setObjectName("deliveryForm");
    addressLayout->addWidget(deliveryForm);
    tabWidget->addTab(address, "Adresa");
    tabWidget->setCurrentIndex(0);
    documentTab->addTab(delivery, QString());

    auto *hlZakljuci = new QHBoxLayout;
    hlZakljuci->setObjectName("hlZakljuci");
    auto *summary = new QGridLayout;
    summary->setObjectName("summary");
    summary->setColumnStretch(0, 30);
    summary->setColumnStretch(1, 70);
    change = named<ActionLineEdit>(documentPage, "change");
    payed = named<ActionLineEdit>(documentPage, "payed");
    discount = named<ActionLineEdit>(documentPage, "discount");
    ukupno = named<ActionLineEdit>(documentPage, "ukupno");
    QFont bold = ukupno->font();
    bold.setBold(true);
    bold.setPointSize(16);
    ukupno->setFont(bold);
    // The total is the one field of the four not made read-only, but like the others it never
    // takes the focus by click or Tab, so scanned keys keep going to the search field.
    for (ActionLineEdit *field : { change, payed, discount, ukupno }) {
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setFocusPolicy(Qt::NoFocus);
        field->setReadOnly(field != ukupno);
    }
    summary->addWidget(change, 0, 0);
    summary->addWidget(payed, 0, 1);
    summary->addWidget(discount, 1, 0);
    summary->addWidget(ukupno, 1, 1);
    hlZakljuci->addLayout(summary);
    auto *bottomButtons = new QHBoxLayout;
    bottomButtons->setObjectName("bottomButtons");
    bottomButtons->setSpacing(3);
    printDocument = Widgets::toolButton("printDocument", ":/RES/Apply.png", "[F10] Zaključi\ni odštampaj", documentPage,
                                        kRetailButton);
    printDocument->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    printDocument->setMinimumWidth(100);
    printDocument->setStyleSheet("background-color: rgb(228, 255, 183);");
    // The button follows the document's documentReady signal, and a disabled button ignores its
    // shortcut, so F10 does nothing while the document is reported as not ready.
    printDocument->setShortcut(QKeySequence(Qt::Key_F10));
    bottomButtons->addWidget(printDocument);
    hlZakljuci->addLayout(bottomButtons);
    documentLayout->addLayout(hlZakljuci, 1);
    stackedWidget->addWidget(documentPage);

    // Page 1: the open documents as receipts.
    QWidget *receipts = page("nonFiscalDocuments");
    auto *receiptsLayout = new QVBoxLayout(receipts);
    auto *receiptsRow = new QHBoxLayout;
    // Escape here and Enter on the select button belong to widgets of this page. Qt ignores the
    // shortcuts of hidden widgets, so the two keys keep their normal meaning while another page is
    // shown.
    tab1to0 = Widgets::toolButton("tab1to0", ":/RES/Back.png", "[Esc]\nNazad", receipts, kRetailButton,
                                  QKeySequence(Qt::Key_Escape));
    sumOpenDocuments = Widgets::toolButton("sumOpenDocuments", ":/RES/Sum.png", "Sumiraj\notvorene fakture", receipts,
                                           kRetailButton);
    selectReceipt = Widgets::toolButton("selectReceipt", ":/RES/Apply.png", "[Enter]\nOdaberi", receipts, kRetailButton,
                                        QKeySequence(Qt::Key_Return));
    receiptsRow->addWidget(tab1to0);
    receiptsRow->addWidget(sumOpenDocuments);
    receiptsRow->addStretch();
    receiptsRow->addWidget(selectReceipt);
    receiptsLayout->addLayout(receiptsRow);
    receiptTable = named<QTableView>(receipts, "receiptTable");
    receiptTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    receiptTable->setAlternatingRowColors(true);
    receiptTable->setSelectionMode(QAbstractItemView::SingleSelection);
    receiptTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    receiptTable->setIconSize(QSize(32, 32));
    receiptsLayout->addWidget(receiptTable);
    stackedWidget->addWidget(receipts);

    // Page 2: the open documents.
    QWidget *open = page("openDocuments");
    auto *openLayout = new QVBoxLayout(open);
    auto *openRow = new QHBoxLayout;
    tab2to0 = Widgets::toolButton("tab2to0", ":/RES/Back.png", "Nazad", open, kRetailButton);
    printOpenDocument = Widgets::toolButton("printOpenDocument", ":/RES/printer.png", "Štampaj", open, kRetailButton);
    selectDocument = Widgets::toolButton("selectDocument", ":/RES/Apply.png", "Odaberi", open, kRetailButton);
    for (QToolButton *button : { tab2to0, printOpenDocument, selectDocument }) {
        button->setIconSize(QSize(48, 48));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    openRow->addWidget(tab2to0);
    openRow->addStretch();
    openRow->addWidget(printOpenDocument);
    openRow->addWidget(selectDocument);
    openLayout->addLayout(openRow);
    documentTable = named<QTableView>(open, "documentTable");
    documentTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    documentTable->setAlternatingRowColors(true);
    documentTable->setSelectionMode(QAbstractItemView::SingleSelection);
    documentTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A double click goes through the button, so both ways of choosing share one slot and neither
    // works while the button is disabled.
    connect(documentTable, &QAbstractItemView::doubleClicked, selectDocument, &QToolButton::click);
    openLayout->addWidget(documentTable);
    stackedWidget->addWidget(open);
    stackedWidget->setCurrentIndex(0);

    // Comes last because it searches the finished tree for widgets whose names match the on_
    // slots. Pages made without a parent are found because their containers have adopted them by
    // now, and signals raised while building reach none of these slots.
    QMetaObject::connectSlotsByName(this);
}

// Ties each tab's ActiveIcon to the picture on its tab. A change that comes while the tab is taken
// out is not shown, but it is not lost: placeTab reads the current icon when it puts the tab back.
void Retail::connectIcons()
{
    const QList<QPair<ActiveIcon *, QWidget *>> tabs {
        { basketIcon, basket }, { paymentsIcon, payment }, { noteIcon, note },
        { installmentsIcon, installment }, { subjectsIcon, subjects }, { deliveryIcon, delivery },
    };
    for (const auto &tab : tabs) {
        // A copy for the lambda to hold, since the loop variable is gone when the signal fires.
        QWidget *tabPage = tab.second;
        connect(tab.first, &ActiveIcon::iconChanged, this, [this, tabPage](const QIcon &icon) {
            // By page, not by index: the payment and installment tabs come and go.
            const int index = documentTab->indexOf(tabPage);
            if (index >= 0)
                documentTab->setTabIcon(index, icon);
        });
    }
}

// Finds the engine on first use and keeps it. As long as there is none the result is null and the
// next call asks again, so callers must check it.
PosCore *Retail::pos()
{
    if (!m_pos) {
        m_pos = PosCore::instance();
        if (m_pos)
            qDebug() << objectName() << "Odabrana pos instanca " << m_pos->objectName();
    }
    return m_pos;
}

// Writes a property setter from its name: readOnly with ReadOnly gives setReadOnly, which compares
// and stores m_readOnly and emits readOnlyChanged. Setting the value already held emits nothing,
// so connected widgets are not touched for it.
#define RETAIL_SETTER(Type, name, Name)                                                                               \
    void Retail::set##Name(Type name)                                                                                 \
    {                                                                                                                 \
        if (m_##name == name)                                                                                         \
            return;                                                                                                   \
        m_##name = name;                                                                                              \
        emit name##Changed(m_##name);                                                                                 \
    }

// The second argument must match both the member after m_ and the signal before Changed, the third
// the setter's name; a mismatch does not compile.
RETAIL_SETTER(bool, itemLowWarning, ItemLowWarning)
RETAIL_SETTER(bool, printEmpty, PrintEmpty)
RETAIL_SETTER(bool, totalEditable, TotalEditable)
RETAIL_SETTER(bool, priceEditable, PriceEditable)
RETAIL_SETTER(bool, printFreeItem, PrintFreeItem)
RETAIL_SETTER(QString, searchType, SearchType)
RETAIL_SETTER(bool, readOnly, ReadOnly)
RETAIL_SETTER(bool, userConfirm, UserConfirm)
RETAIL_SETTER(bool, autoAddBarcode, AutoAddBarcode)
RETAIL_SETTER(QString, autoPayCash, AutoPayCash)
#undef RETAIL_SETTER

void Retail::setLastError(QString lastError, bool critical)
{
    // There is no check for an unchanged text: the same message twice is announced twice, and a
    // critical one sounds twice. An empty text is announced too, and then hides the line.
    m_lastError = lastError;
    emit lastErrorChanged(m_lastError);
    lastErrorLabel->setText(lastError);
    if (lastError.isEmpty()) {
        lastErrorLabel->hide();
        return;
    }
    lastErrorLabel->show();
    // A critical message is logged as such and sounds the error tone; any other is shown the same
    // way but logged as a warning, without sound.
    if (critical) {
        qCritical().noquote() << objectName() << lastError;
        errorSound();
    } else {
        qWarning().noquote() << objectName() << lastError;
    }
}

void Retail::errorSound()
{
    SoundEffect::error();
}

// True means the operation must stop, and the reason is already on the error line, starting with
// the operation's name.
bool Retail::refusedWhileBusy(const QString &operation)
{
    if (!busy())
        return false;
    setLastError(operation + QString::fromUtf8(" Forma zauzeta: račun se zaključuje, sačekajte"));
    return true;
}

// The gate for operations that change the document. On false the message is already shown, so the
// caller just returns. The document is tested first because the last test reads it.
bool Retail::editable(const QString &operation)
{
    if (!m_document) {
        setLastError(operation + " Nije postavljen tekuci dokument");
        return false;
    }
    if (refusedWhileBusy(operation))
        return false;
    // Both flags are asked because m_readOnly is brought up to date by a repaint, while the
    // document may have been locked since.
    if (m_readOnly || m_document->readOnly()) {
        setLastError(operation + " Dokument je zaključen i ne može se mijenjati" + QString::number(m_document->id()));
        return false;
    }
    return true;
}

// Makes `document` the one on screen. Null is refused with a message and the previous document
// stays. The forms are filled first, then the document is validated, and the repaint comes after
// that.
void Retail::setDocument(Document *document)
{
    if (!document) {
        setLastError("Nije postavljen tekuci dokument");
        return;
    }
    m_document = document;
    // The same document can be set again. Unique connections keep its signals from being connected
    // twice, which would run onDocumentValidated several times per validation.
    connect(document, &Document::documentReady, printDocument, &QWidget::setEnabled, Qt::UniqueConnection);
    connect(document, &Document::validated, this, &Retail::onDocumentValidated, Qt::UniqueConnection);
    installmentsForm->setCurrentDocument(document);
    deliveryForm->setReadOnly(document->readOnly());
    // The address fields are filled here; a repaint does not refill them, it only clears them when
    // the document has no address.
    deliveryForm->setAddress(document->deliveryAddress());
    deliveryForm->setType(document->deliveryType());
    deliveryForm->setDate(document->deliveryDate());
    paymentsForm->setDocument(document);
    // Text typed for the previous document must not be searched in the new one.
    searchString->clear();
    searchString->setFocus();
    // Called after the validated signal is connected, so the icons can follow this check; its
    // result is not needed here.
    document->isValid();
    repaintDocument();
    defaultFocus();
}

// Stores the current document through the engine and returns whether that worked. The repaint
// happens in either case, so after a failed save the screen still shows what the document holds.
// Without an engine the result is false.
bool Retail::saveDocument()
{
    PosCore *engine = pos();
    const bool saved = engine && engine->saveCurrent();
    repaintDocument();
    if (engine)
        engine->displayDocument();
    return saved;
}

// Shows a tab at `position` or takes it out; the page itself is not deleted and can return later.
// A tab already present is removed and inserted again, so it ends up at the requested place with
// the icon's current picture.
void Retail::placeTab(QWidget *tabPage, int position, ActiveIcon *icon, bool shown)
{
    const int index = documentTab->indexOf(tabPage);
    if (!shown) {
        if (index >= 0)
            documentTab->removeTab(index);
        return;
    }
    if (index >= 0)
        documentTab->removeTab(index);
    // The limit is taken after the removal. With six tabs and the installments at 4, five remain,
    // so position 5 puts them last; with three remaining, the same request becomes 3.
    documentTab->insertTab(std::min(position, documentTab->count()), tabPage, icon->icon(), QString());
}

// Copies the document's state into the widgets. It runs after every save and whenever a document
// is set, so it must not look like input from the cashier: widgets whose change signals would be
// misread are blocked while they are filled.
void Retail::repaintDocument()
{
    if (++s_repaints > 1)
        qDebug() << "multiple repaint" << "void Retail::repaintDocument()";
    if (!m_document) {
        qCritical() << "Zatrazen repain bez dokumenta";
        // An early return has to give its count back, or every later repaint would be logged as
        // nested.
        --s_repaints;
        return;
    }
    // Showing the document's own type is not a cashier's choice of type.
    {
        const QSignalBlocker quiet(type);
        DocumentTypeModel *types = DocumentTypeModel::instance();
        // Stays -1 when the document's type is not among the loaded ones; the combo then shows no
        // choice instead of a wrong type.
        int row = -1;
        for (int i = 0; i < types->rowCount(); ++i)
            if (types->rows.at(i)->id() == m_document->typeId())
                row = i;
        if (row < 0)
            qWarning() << objectName() << "Vrsta dokumenta" << m_document->typeId() << "nije učitana";
        type->setCurrentIndex(row);
    }
    repaintLocation();

    // A view follows its model's own signals: it is given a model only when it shows
    // another one, since attaching one lays out and measures every row again.
    DocumentItemModel *lines = m_document->documentItemModel;
    // The other columns and the rows fit their contents; a reset gives the first column
    // back its default mode.
    if (ViewModels::show(itemsTable, lines))
        linesFit->follow();
    stretchFirstLineColumn(itemsTable);
    // Column 6 belongs to the delivery table, which shows the same model and hides columns 2 to 5
    // instead.
    itemsTable->setColumnHidden(6, true);
    // Keeps the last line of the basket in view.
    itemsTable->scrollToBottom();
    ViewModels::show(graphTable, m_document->documentGraphModel);
    if (ViewModels::show(deliveryItems, lines))
        deliveryFit->follow();
    stretchFirstLineColumn(deliveryItems);
    for (int column = 2; column <= 5; ++column)
        deliveryItems->setColumnHidden(column, true);

    // Each of these sums goes over every line: each is taken once.
    const double paid = m_document->paymentAcceptedTotal();
    const double total = m_document->total();
    const double discounted = m_document->discount();
    payed->setText(money(paid));
    // Change appears only for an overpayment: 50.00 paid on a total of 42.30 shows 7.70, while an
    // exact payment leaves the field empty.
    if (paid > 0)
        change->setText(paid > total ? money(paid - total) : QString());
    // Adding discounts as doubles can leave a tiny remainder where the sum should be zero.
    // Anything up to 1e-12 either way counts as no discount, so the field stays empty instead of
    // reading "0.00".
    discount->setText(std::abs(discounted) <= 1e-12 ? QString() : money(discounted));
    ukupno->setText(money(total));
    ukupno->setToolTip("Osnovica: " + money(m_document->taxBaseSum()) + "\nPorez:    " + money(m_document->taxValue()));
    paymentsForm->setDocument(m_document);

    // A document without a type leaves the tabs and the payment fields as they were.
    if (DocumentType *documentType = m_document->documentType()) {
        exempt->setVisible(documentType->exempt() != 0);
        placeTab(installment, 5, installmentsIcon, documentType->installment());
        if (documentType->payment()) {
            for (QWidget *field : { static_cast<QWidget *>(change), static_cast<QWidget *>(discount),
                                    static_cast<QWidget *>(payed) })
                field->show();
            // A payment tab already in place is left alone; taking out the open tab would move the
            // cashier to another one.
            if (documentTab->indexOf(payment) < 0) {
                placeTab(payment, 1, paymentsIcon, true);
                placeTab(installment, 3, installmentsIcon, true);
            }
        } else {
            for (QWidget *field : { static_cast<QWidget *>(change), static_cast<QWidget *>(discount),
                                    static_cast<QWidget *>(payed) })
                field->hide();
            // Without payment there is nothing to pay off, so the payment and installment tabs go
            // together.
            placeTab(payment, 1, paymentsIcon, false);
            placeTab(installment, 3, installmentsIcon, false);
        }
        update();
        checkout->setVisible(documentType->sync() == 2);
    }
    exempt->setText(m_document->taxExempt());
    exempt->setVisible(m_document->taxExemptId() != 0);
    // The text is composed even without an option; the id on the next line decides whether it is
    // seen.
    option->setText("STORNO * " + m_document->documentOption());
    option->setVisible(m_document->documentOptionId() != 0);
    repaintCustomer();
    repaintContact();
    repaintDelivery();
    repaintNote();
    // The actions are recognised by their visible text, so changing either caption where the
    // action is created requires the same change here.
    for (QAction *action : itemActions)
        if (action->text() == "Obriši stavku" || action->text() == "Količina")
            action->setEnabled(true);
    update();
    // Near the end, because the change signal disables or enables the type combo and the delivery
    // form, which should already show this document.
    setReadOnly(m_document->readOnly());
    --s_repaints;
    qDebug() << "repaint document end ";
}

void Retail::repaintCustomer()
{
    // No document and no customer both give an empty field, so a name from the previous sale
    // cannot remain.
    Subject *subject = m_document ? m_document->customer() : nullptr;
    customer->setText(subject ? subject->name() : QString());
}

void Retail::repaintContact()
{
    // The same rule as for the customer: a missing person empties the field.
    Contact *person = m_document ? m_document->contact() : nullptr;
    contact->setText(person ? person->name() : QString());
}

// With an address only the icon changes, and the form keeps what setDocument or the cashier put
// there. Without one, both icon and form are cleared.
void Retail::repaintDelivery()
{
    if (m_document && m_document->deliveryAddress()) {
        deliveryIcon->success();
        return;
    }
    deliveryIcon->clear();
    deliveryForm->clear();
}

void Retail::repaintNote()
{
    if (!m_document)
        return;
    // Filling the fields would otherwise raise the same change signals as typing; the blockers
    // last until the method returns.
    const QSignalBlocker quietNote(noteText);
    const QSignalBlocker quietDescription(description);
    // An unchanged note is not set again, because setPlainText moves the cursor to the start and
    // drops the undo history while the cashier may be writing.
    if (noteText->toPlainText() != m_document->note())
        noteText->setPlainText(m_document->note());
    description->setText(m_document->description());
}

// Also runs on the engine's storeIdChanged, so the store's name follows a change of store without
// a full repaint.
void Retail::repaintLocation()
{
    if (PosCore *engine = pos())
        store->setText(engine->storeSubject().name());
}

// Turns the states left by the document's validation into icons. It changes no document data, so
// it can run after any check.
void Retail::onDocumentValidated()
{
    if (!m_document)
        return;
    // The states share one convention: zero is neutral, positive is in order and negative is an
    // error.
    auto show = [](ActiveIcon *icon, int state) {
        if (state == 0)
            icon->clear();
        else if (state > 0)
            icon->success();
        else
            icon->error();
    };
    show(basketIcon, m_document->itemsState);
    show(paymentsIcon, m_document->paymentsState);
    show(noteIcon, m_document->noteState);
    show(installmentsIcon, m_document->installmentState);
    show(customerIcon, m_document->customerState);
    show(contactIcon, m_document->contactState);
    show(deliveryIcon, m_document->deliveryState);
    // The subjects tab sums up customer and contact, and an error outweighs a success: 1 and -1
    // give -1, 1 and 0 give 1, and two zeros give 0.
    const int partner = (m_document->customerState < 0 || m_document->contactState < 0) ? -1
                        : (m_document->customerState > 0 || m_document->contactState > 0) ? 1 : 0;
    show(subjectsIcon, partner);
    // The payment form takes over the customer's payment term; without a customer its present
    // value stays.
    if (Subject *subject = m_document->customer())
        paymentsForm->setDueDays(subject->dueDays());
}

// The engine's receipt queued at the printer: the screen is not disabled for it (the
// printer may not answer for a minute, and its wait bar and the other windows must stay
// usable), it only refuses changes meanwhile.
void Retail::setBusy(bool busy)
{
    m_engineBusy = busy;
    // When the receipt is done the screen returns to the basket with the search field ready for
    // the next scan.
    if (!busy)
        defaultFocus();
}

// The page and the tab are switched first, because a hidden field cannot take the keyboard at
// once. Selecting the old text lets the next scan replace it.
void Retail::defaultFocus()
{
    stackedWidget->setCurrentIndex(0);
    documentTab->setCurrentIndex(0);
    searchString->selectAll();
    searchString->setFocus();
}

// Steps through the tabs in a circle: from the last of six, (5 + 1) % 6 leads back to 0. The count
// is tested because a remainder by zero is undefined.
void Retail::nextTab()
{
    const int count = documentTab->count();
    if (count > 0)
        documentTab->setCurrentIndex((documentTab->currentIndex() + 1) % count);
}

void Retail::previousTab()
{
    const int count = documentTab->count();
    // Adding the count keeps the number from going negative: from tab 0 of six, (0 + 6 - 1) % 6
    // gives 5.
    if (count > 0)
        documentTab->setCurrentIndex((documentTab->currentIndex() + count - 1) % count);
}

// Puts the cursor where typing is expected after a change of tab. Besides the two fields named
// here, the page takes the focus and passes it to the next widget in the focus chain, normally the
// first one inside it. An index of -1 finds no page and changes nothing.
void Retail::on_documentTab_currentChanged(int index)
{
    if (index == 0) {
        searchString->setFocus();
    } else if (index == 2) {
        description->setFocus();
    } else if (QWidget *current = documentTab->widget(index)) {
        current->setFocus();
        if (QWidget *next = current->nextInFocusChain())
            next->setFocus();
    }
}

void Retail::on_tab1to0_clicked()
{
    // Returns to the document page, its first tab and the search field, not just to page 0.
    defaultFocus();
}

void Retail::on_tab2to0_clicked()
{
    defaultFocus();
}

void Retail::on_tab0to1_clicked()
{
    stackedWidget->setCurrentIndex(2);
}

// Adapts the finished screen to a small display: confirmations on, scroll bars and captions off,
// and the embedded forms told to do the same for themselves.
void Retail::responsive()
{
    setUserConfirm(true);
    itemsTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    itemsTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QToolButton *button : { clear, insert, save, tab0to1, printDocument, tab2to0, selectDocument, printOpenDocument })
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    installmentsForm->responsive();
    deliveryForm->responsive();
    paymentsForm->responsive();
    // No member keeps these labels, so they are looked up by the names setupUi gave them; a name
    // that is not found is skipped.
    for (const char *label : { "storeLabel", "customerLabel", "contactLabel", "companyLabel" })
        if (auto *widget = findChild<QLabel *>(QString::fromLatin1(label)))
            widget->hide();
    documentTab->adjustSize();
    change->hide();
    discount->hide();
}

// Opens the document's JSON in a window of its own. The text is a copy: editing it does not change
// the document, and later changes to the document do not appear in it.
void Retail::documentToJson()
{
    if (!m_document)
        return;
    auto *view = new QPlainTextEdit;
    // The window has no parent to delete it, so it must free itself when closed.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setPlainText(QString::fromUtf8(m_document->toJson(QJsonDocument::Indented)));
    view->resize(800, 800);
    view->show();
}
