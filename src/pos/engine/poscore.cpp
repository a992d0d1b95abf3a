// The engine as a whole: construction, the models it refers to, the current document and
// its saving, the customer display, new partners and barcodes, cards, errors and the
// table windows.
#include "pos/engine/poscore.h"

#include "core/activemask.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "db/sqlquery.h"
#include "db/synctabletemplate.h"
#include "db/taxexemptmodel.h"
#include "fiscal/framework/fiscalizer.h"
#include "fiscal/framework/fpreceipt.h"
#include "gui/datetimeproxymodel.h"
#include "gui/jobform.h"
#include "pos/display/fiscaldisplay.h"
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"
#include "trade/catalogue/collectiongraphmodel.h"
#include "trade/catalogue/collectionitemmodel.h"
#include "trade/catalogue/collectionmodel.h"
#include "trade/catalogue/itembarcode.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/catalogue/itemgraphmodel.h"
#include "trade/catalogue/itemimagemodel.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documentoptionmodel.h"
#include "trade/documents/documentprinter.h"
#include "trade/documents/documenttype.h"
#include "trade/documents/documenttypemodel.h"
#include "trade/documents/fiscalclosuremodel.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/documents/orderdocumentmodel.h"
#include "trade/partners/citymodel.h"
#include "trade/partners/countrymodel.h"
#include "trade/partners/deliverytypemodel.h"
#include "trade/partners/itemstockmodel.h"
#include "trade/partners/localsubjects.h"
#include "trade/partners/subjectgraphmodel.h"
#include "trade/partners/subjectmodel.h"
#include "trade/payments/paymentsmodel.h"
#include "trade/payments/paymentterminalmodel.h"
#include "trade/payments/paymenttypemodel.h"
#include "trade/reports/reportmodel.h"
#include "trade/users/shift.h"
#include "trade/users/shiftusermodel.h"
#include "trade/users/usermodel.h"

#include <QDebug>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QThread>
#include <QTimer>

namespace {
// The newest open document of this installation that has lines: a sale the cashier was
// making when the program went (closed, killed, the power cut). Null when there is none.
Document *interruptedSale(const OpenDocumentModel *model)
{
    Document *found = nullptr;
    for (int row = 0; row < model->rowCount(); ++row) {
        Document *document = model->at(row);
        if (document && document->documentItemModel && document->documentItemModel->rowCount() > 0
            && (!found || document->id() > found->id()))
            found = document;
    }
    return found;
}
} // namespace

PosCore *PosCore::one = nullptr;

PosCore::PosCore(QObject *parent)
    : Object(parent)
    , DocumentFactory()
{
    if (!one)
        one = this;
    m_storeSubject.dbSelect(storeId());
    m_userModel = UserModel::instance();
    m_taxModel = TaxModel::instance();
    m_cityModel = CityModel::instance();
    m_deliveryTypeModel = DeliveryTypeModel::instance();
    m_countryModel = CountryModel::instance();
    m_paymentTerminalModel = PaymentTerminalModel::instance();
    m_paymentTypeModel = PaymentTypeModel::instance();
    m_discountModel = DiscountModel::instance();
    m_subjectModel = SubjectModel::instance();
    m_subjectGraphModel = SubjectGraphModel::instance();
    m_cardModel = CardModel::instance();
    m_fiscalClosureModel = FiscalClosureModel::instance();
    m_documentTypeModel = DocumentTypeModel::instance();
    m_documentOptionModel = DocumentOptionModel::instance();
    m_collectionModel = CollectionModel::instance();
    m_collectionGraphModel = new CollectionGraphModel(this);
    m_itemModel = ItemModel::instance();
    m_itemGraphModel = ItemGraphModel::instance();
    m_itemBarcodeModel = ItemBarcodeModel::instance();
    m_itemImageModel = ItemImageModel::instance();
    m_collectionItemModel = CollectionItemModel::instance();
    m_itemStockModel = ItemStockModel::instance();
    m_reportModel = ReportModel::instance();
    m_taxExemptModel = TaxExemptModel::instance();

    m_remoteStockModel = new ItemStockModel(this);

    // The filters are fixed texts of the engine; the models bind the active mask.
    m_openDocumentModel = new OpenDocumentModel(this);
    connect(m_openDocumentModel, &OpenDocumentModel::currentChanged, this, &PosCore::setDocument);
    m_openDocumentModel->load(QStringLiteral("(1=1)"));
    // A sale left with lines is taken up, not left beside a new empty one where only the
    // document browser shows it.
    if (Document *sale = interruptedSale(m_openDocumentModel))
        m_openDocumentModel->setCurrent(sale);
    else
        m_openDocumentModel->nextDocument();

    m_orderDocumentModel = new OrderDocumentModel(this);
    m_orderDocumentModel->load(QStringLiteral("(type_id = 11 AND document_id is null)"));

    m_receipt = new FPReceipt(this);
    m_receipt->clear();
    connect(m_receipt, &FPReceipt::completed, this, &PosCore::onFiscalReceiptCompleted);
    connect(m_receipt, &FPReceipt::failed, this, &PosCore::onFiscalReceiptFailed);
    // A sale numbered after its fiscalisation's window said it failed: the window follows.
    connect(this, &PosCore::fiscalNumberSaved, this, &JobForm::documentNumbered);
    connect(m_receipt, &FPReceipt::queuedChanged, this, &Object::setBusy);

    connect(this, &PosCore::doPrintDocumentId, this, &PosCore::printDocumentId);
    // Looked up now, before any sale of this run can be half-way through its printer; told
    // once the event loop runs, after the configuration has built the screens.
    // The printer's journal is read for these, and for receipts printed with their number
    // unknown, which the printer looks up itself.
    const QList<int> unnumbered = unnumberedReceipts();
    const QList<int> cash = unfiscalisedCashDocuments();
    QTimer::singleShot(0, this, [this, unnumbered, cash] {
        reportUnnumberedReceipts(recoverUnnumberedReceipts(unnumbered));
        reportUnfiscalisedCashDocuments(cash);
    });
}

PosCore::~PosCore()
{
    if (one == this)
        one = nullptr;
    if (m_currentCard)
        SyncTable::release(m_currentCard, this);
}

PosCore *PosCore::instance()
{
    return one;
}

Document *PosCore::document() const
{
    return m_openDocumentModel ? m_openDocumentModel->current() : nullptr;
}

Fiscalizer *PosCore::fiscalizer() const
{
    return Fiscalizer::instance();
}

int PosCore::storeId() const
{
    return Subject::supplier_id;
}

int PosCore::companyId() const
{
    return Subject::company_id;
}

Card *PosCore::currentCard() const
{
    return m_currentCard;
}

QString PosCore::lastError() const
{
    QMutexLocker lock(&m_errorLock);
    return m_lastError;
}

void PosCore::load()
{
    m_collectionGraphModel->load();
    m_collectionModel->load();
    m_collectionModel->loadTree();
}

void PosCore::loadDocuments()
{
    SqlQuery query(Baza::instance()->threadConnection());
    if (!query.exec(QStringLiteral("select id from document where status != 'ok'"))) {
        qCritical() << objectName() << "Greska ucitavanja otvorenih dokumenata" << query.lastError().text();
        return;
    }
    QList<int> ids;
    while (query.next())
        ids << query.value(0).toInt();
    for (const int id : qAsConst(ids)) {
        auto *document = new Document;
        document->dbSelect(id);
        m_openDocumentModel->add(document, false);
    }
}

void PosCore::initDocument(Document *document)
{
    if (!document)
        return;
    DocumentTypeModel *types = DocumentTypeModel::instance();
    if (const auto *first = types->rowCount() > 0 ? types->at(0) : nullptr) {
        document->setType(first->type());
        document->setTypeId(first->id());
        document->setDescription(first->note());
    }
    document->setIssueDate(SystemClock::now());
    const Shift *shift = Shift::instance();
    document->setShiftId(shift ? shift->id() : 0);
    document->setStatus(QStringLiteral("open"));
    document->setActive(ActiveMask::text.toInt());
}

void PosCore::setDocument(Document *document)
{
    verifyItems(document);
    emit documentChanged(document);
}

bool PosCore::saveCurrent()
{
    Document *current = document();
    if (!current) {
        qWarning() << objectName() << "Nema tekuceg dokumenta za cuvanje";
        return false;
    }
    m_saveRefusal.clear();
    // What a commit without an answer may have stored decides before anything is written
    // over it; every save of the screen comes here, so the till is not left refusing them.
    if (current->unconfirmedId() != 0 || current == m_readBackClosed) {
        const Settled settled = settleLostCommit(current);
        if (settled != Settled::Save)
            return settled == Settled::Finished;
    }
    if (!current->contains(QStringLiteral("status")))
        current->setStatus(QStringLiteral("open"));
    if (current->status() != QLatin1String("ok")) {
        const Shift *shift = Shift::instance();
        current->setShiftId(shift ? shift->id() : 0);
    }
    const bool valid = current->isValid();
    const bool saved = m_openDocumentModel->saveCurrent();
    qDebug() << objectName() << "Sačuvane izmjene za dokument" << current->id();
    return valid && saved;
}

void PosCore::addExternalDocument(Document *document)
{
    if (!document) {
        qWarning() << objectName() << "Eksterni dokument nije zadat";
        return;
    }
    if (document->id() != 0 && m_openDocumentModel->map.contains(document->id())) {
        qDebug() << objectName() << "Dokument vec postoji u otvorenim" << document->id();
        return;
    }
    qDebug() << objectName() << "Eksterni dokument prihvacen" << document->id();
    m_openDocumentModel->add(document, false);
}

void PosCore::mergeDocumentItem(DocumentItem *item)
{
    Document *current = document();
    if (!item)
        return;
    if (!current) {
        qWarning() << objectName() << "Nema tekuceg dokumenta, stavka nije dodata";
        return;
    }
    item->setTaxExemptId(current->taxExemptId());
    current->documentItemModel->merge(item);
    displayDocument();
}

void PosCore::displayDocument()
{
    const QList<QObject *> displays = Object::findClass(QStringLiteral("FiscalDisplay"));
    if (displays.isEmpty())
        return;
    if (auto *display = qobject_cast<FiscalDisplay *>(displays.first()))
        display->displayDocument(document());
}

bool PosCore::insertSubject(Subject *subject)
{
    m_insertError.clear();
    if (!subject)
        return false;
    // Saved here, the partner has an id of this till's: the synchroniser sends it to the
    // back office, and moves it to the server's id, before a clone replaces the table.
    LocalSubjects::mark(subject);
    if (!subject->dbSave()) {
        qCritical() << "Subjekat nije unesen u bazu " << *subject;
        m_insertError = QStringLiteral("Subjekat nije unesen u bazu");
        return false;
    }
    SubjectModel::instance()->add(subject);
    return true;
}

bool PosCore::insertItemBarcode(ItemBarcode *barcode)
{
    if (!barcode)
        return false;
    if (!barcode->dbSave()) {
        qCritical() << "Barkod nije sacuvan " << static_cast<const void *>(barcode);
        return false;
    }
    ItemBarcodeModel::instance()->add(barcode);
    return true;
}

void PosCore::findCard(QString code, QString type)
{
    if (code.isEmpty()) {
        qWarning() << objectName() << "Prazan kod kartice, pretraga preskocena";
        return;
    }
    auto *card = new Card;
    if (!card->dbFind(code, type)) {
        delete card;
        return;
    }
    setCurrentCard(card);
}

void PosCore::setCurrentCard(Card *currentCard)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, currentCard] { setCurrentCard(currentCard); }, Qt::QueuedConnection);
        return;
    }
    if (m_currentCard == currentCard)
        return;
    // The engine is one holder of the shared card: the one it replaces is freed when
    // nobody else holds it.
    if (currentCard)
        currentCard->registerObserver(this);
    Card *replaced = m_currentCard;
    m_currentCard = currentCard;
    emit currentCardChanged(currentCard);
    if (replaced)
        SyncTable::release(replaced, this);
}

void PosCore::setStoreId(int storeId)
{
    if (storeId == Subject::supplier_id)
        return;
    m_storeSubject.dbSelect(storeId);
    Subject::supplier_id = storeId;
    emit storeIdChanged(storeId);
}

void PosCore::setCompanyId(int companyId)
{
    if (companyId == Subject::company_id)
        return;
    Subject::company_id = companyId;
    emit companyIdChanged(companyId);
}

void PosCore::setRequireStock(bool requireStock)
{
    if (m_requireStock == requireStock)
        return;
    m_requireStock = requireStock;
    emit requireStockChanged(requireStock);
}

void PosCore::setLastError(QString lastError)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, lastError] { setLastError(lastError); }, Qt::QueuedConnection);
        return;
    }
    {
        QMutexLocker lock(&m_errorLock);
        if (m_lastError == lastError)
            return;
        m_lastError = lastError;
    }
    if (!lastError.isEmpty())
        qCritical() << objectName() << lastError;
    emit lastErrorChanged(lastError);
}

bool PosCore::checkoutDiscountJob(Discount *)
{
    return true;
}

bool PosCore::checkoutDocumentJob(Document *)
{
    return true;
}

void PosCore::confirmReceipt() {}

void PosCore::itemVerified(Item *) {}

void PosCore::itemFailed(Item *) {}

// --- table windows ---------------------------------------------------------------------------

void PosCore::showTable(QAbstractItemModel *model, bool sorting)
{
    auto *view = new QTableView;
    view->setAttribute(Qt::WA_DeleteOnClose);
    // Validity, period and issue times read as local time in the system's format; a header
    // click sorts the window's rows, not the shared model.
    auto *shown = new DateTimeProxyModel(view);
    shown->setSourceModel(model);
    view->setModel(shown);
    view->setSortingEnabled(sorting);
    view->show();
}

void PosCore::taxView() { showTable(m_taxModel, false); }
void PosCore::taxExemptView() { showTable(m_taxExemptModel, false); }
void PosCore::discountView() { showTable(m_discountModel, false); }
void PosCore::subjectView() { showTable(m_subjectModel, true); }
void PosCore::subjectGraphView() { showTable(m_subjectGraphModel, true); }
void PosCore::itemView() { showTable(m_itemModel, false); }
void PosCore::itemBarcodeView() { showTable(m_itemBarcodeModel, false); }
void PosCore::collectionView() { showTable(m_collectionModel, false); }
void PosCore::collectionItemView() { showTable(m_collectionItemModel, false); }
void PosCore::collectionGraphView() { showTable(m_collectionGraphModel, false); }
void PosCore::userView() { showTable(m_userModel, false); }
void PosCore::fiscalClosureView() { showTable(m_fiscalClosureModel, false); }
void PosCore::stockView() { showTable(m_itemStockModel, false); }
void PosCore::cardView() { showTable(m_cardModel, false); }

void PosCore::shiftUserView()
{
    Shift *shift = Shift::instance();
    if (!shift || !shift->shiftUserModel) {
        qWarning() << objectName() << "Smjena nema model korisnika";
        return;
    }
    showTable(shift->shiftUserModel, false);
}

void PosCore::unfinishedDocumentView()
{
    auto *view = new QTableView;
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setModel(m_openDocumentModel);
    connect(view, &QTableView::doubleClicked, view, [this](const QModelIndex &index) {
        qWarning() << "index" << index;
        if (!index.isValid())
            return;
        if (Document *document = m_openDocumentModel->at(index.row()))
            showTable(document->documentItemModel, false);
    });
    view->show();
}

void PosCore::paymentTerminalView()
{
    auto *view = new QTableView;
    view->setAttribute(Qt::WA_DeleteOnClose);
    auto *proxy = new QSortFilterProxyModel(view);
    proxy->setSourceModel(m_paymentTerminalModel);
    proxy->setFilterKeyColumn(3);
    proxy->setFilterFixedString(QStringLiteral("0"));
    view->setModel(proxy);
    view->setSortingEnabled(true);
    view->show();
}

void PosCore::paymentView()
{
    auto *view = new QListView;
    view->setAttribute(Qt::WA_DeleteOnClose);
    auto *model = new PaymentsModel;
    model->setParent(view);
    view->setModel(model);
    view->setViewMode(QListView::IconMode);
    view->setIconSize(QSize(64, 64));
    view->setResizeMode(QListView::Adjust);
    view->setStyleSheet(QStringLiteral("                  QLabel {                  color: white;                  "
                                       "background-color: black;                  font: bold normal 8pt;                  "
                                       "border-style: solid;                  border-width: 1px;                  "
                                       "border-radius: 8px;                  border-color: black;                  "
                                       "padding: 3px;                  }                  "));
    view->show();
}
