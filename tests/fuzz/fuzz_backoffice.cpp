// What the back-office server answers the point of sale's synchroniser: the clone (whole
// tables), the confirmations of a push, pulled documents (an invoice, an estimate, lists
// of service orders and documents to choose from), a pulled card, stock and file, and the
// answers to a discount's and a document's checkout. Seeds are the fake back office's
// own answers to a clone of the engine tests' tables and to a push, and the pull and
// checkout replies the synchroniser's tests script, and each reply member of the back
// office's vocabulary in its own form. The first byte picks the command the
// synchroniser sends and the HTTP status; the rest is the body a loopback server answers
// with, through the process-wide transport as the program posts it. One database for the
// whole run: what one reply stored, the next finds.
#include "fuzzdriver.h"

#include "core/job.h"
#include "enginedatabase.h"
#include "fuzzdatabase.h"
#include "httppeer.h"
#include "madeonce.h"
#include "net/sync.h"
#include "pos/sync/backofficemessages.h"
#include "pos/sync/possync.h"
#include "sim/backofficeserver.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/discount.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/partners/itemstockmodel.h"
#include "trade/partners/subjectmodel.h"
#include "trade/payments/paymenttypemodel.h"
#include "trade/users/shift.h"
#include "trade/users/usermodel.h"

#include <QJsonArray>

const char *const kFuzzTargetName = "backoffice";

namespace {
enum Kind { Clone, PullInvoice, PullDocuments, CheckoutDiscount, CheckoutDocument, PullCard, PullStock, Push, PullFile, Kinds };
const int kStatuses[] = { 200, 500, 401, 200 };

/// The engine tests' point of sale on a SQLite file of its own, its working folder a
/// temporary one (pulled files land under it), and the synchroniser on it.
class PointOfSale
{
public:
    PointOfSale()
        : m_database(&EngineDatabase::startTestProgram, &EngineDatabase::prepare)
    {
        if (!JobCenter::instance())
            JobCenter::createInstance();
        Sync::instance()->setToken(QString());
        Sync::instance()->setRequestTimeout(2000);
        sync = std::make_unique<PosSync>();
        sync->openDocumentModel()->newDocument();
    }

private:
    FuzzDatabase m_database;

public:
    std::unique_ptr<PosSync> sync;
};

/// A fresh current document with one line, for the pulled documents to join.
Document *freshDocument(PosSync &sync)
{
    if (sync.document())
        sync.openDocumentModel()->removeCurrent();
    sync.openDocumentModel()->newDocument();
    Document *current = sync.document();
    if (current) {
        current->setTypeId(1);
        current->documentItemModel->add(EngineDatabase::line(1, 1));
    }
    return current;
}

void run(PosSync &sync, int kind)
{
    switch (kind % Kinds) {
    case Clone:
        sync.cloneJob();
        break;
    case PullInvoice:
        freshDocument(sync);
        sync.pullDocumentJob(QStringLiteral("invoice"), 15);
        break;
    case PullDocuments:
        freshDocument(sync);
        sync.pullDocumentJob(QString(), 0, 1, 6);
        break;
    case CheckoutDiscount: {
        Discount discount;
        discount.insert(QStringLiteral("id"), 3);
        discount.setReference(QStringLiteral("VIP-7"));
        sync.checkoutDiscountJob(&discount);
        break;
    }
    case CheckoutDocument: {
        Document document;
        document.setTypeId(1);
        document.setSupplierId(1);
        document.documentItemModel->add(EngineDatabase::line(1, 1));
        sync.checkoutDocumentJob(&document);
        break;
    }
    case PullCard:
        sync.pullCardJob(QStringLiteral("K9"));
        break;
    case PullStock:
        sync.remoteStockModel()->setItemId(1);
        sync.pullStockJob();
        break;
    case Push:
        sync.pushJob(true);
        break;
    default:
        sync.pullFileJob(77);
        break;
    }
}

template<class Model>
QJsonArray rowsOf(Model *model)
{
    QJsonArray rows;
    for (const Record *record : model->map)
        rows.append(record->toJsonObject());
    return rows;
}

/// The fake back office's own answer to `request`, as the transport read it.
QByteArray answerOf(BackOfficeServer &office, const QJsonObject &request)
{
    Sync::instance()->setUrl(office.url(QStringLiteral("/sync")));
    return Sync::instance()->getResponse(QJsonDocument(request).toJson(QJsonDocument::Compact));
}
} // namespace

QList<QByteArray> fuzzSeeds()
{
    PosSync &sync = *madeOnce<PointOfSale>().sync;
    BackOfficeServer office;
    office.listen();
    office.setTable(QStringLiteral("payment_type"), rowsOf(sync.paymentTypeModel()));
    office.setTable(QStringLiteral("tax"), rowsOf(sync.taxModel()));
    office.setTable(QStringLiteral("item"), rowsOf(sync.itemModel()));
    office.setTable(QStringLiteral("subject"), rowsOf(sync.subjectModel()));
    office.setTable(QStringLiteral("user"), rowsOf(sync.userModel()));
    office.setTable(QStringLiteral("item_stock"), rowsOf(sync.itemStockModel()));
    office.setTable(QStringLiteral("delivery_type"), QJsonArray { QJsonObject { { "id", 1 }, { "name", "Kurir" } } });
    office.setTable(QStringLiteral("store"), QJsonArray());
    office.setUnconfirmed(QStringLiteral("document"), { 8 });

    QList<QByteArray> seeds;
    const auto add = [&seeds](Kind kind, const QByteArray &body) { seeds << char(kind) + body; };
    QJsonObject request = sync.jsonObjectInit();
    request.insert(QStringLiteral("command"), QStringLiteral("clone"));
    add(Clone, answerOf(office, request));
    request.insert(QStringLiteral("command"), QStringLiteral("push"));
    request.insert(QStringLiteral("shift"), QJsonArray { Shift::instance()->toJsonObject() });
    request.insert(QStringLiteral("document"),
                   QJsonArray { QJsonObject { { "id", 7 }, { "type_id", 1 } }, QJsonObject { { "id", 8 }, { "type_id", 1 } } });
    add(Push, answerOf(office, request));
    add(Clone, R"({"time": {"error": {"text": "sat"}}, "store": {"id": 2}, "payment_type": {"id": 1},
                   "user": [], "card": [{"id": 9, "code": "K9", "type": "barcode", "name": "Novi", "version": 2}]})");

    // The replies the synchroniser's tests script for pulls and checkouts.
    const QByteArray two = R"([{"id":31,"type_id":1,"code":"S-31"},{"id":32,"type_id":1,"code":"S-32"}])";
    add(PullInvoice, R"({"invoice":{"id":15,"type_id":1,"code":"R-15","customer_id":6,)"
                     R"("documentItem":[{"item_id":1,"quantity":2,"price":4},{"item_id":99,"quantity":1,"price":1}],)"
                     R"("documentPayment":[{"payment_type_id":1,"price":8},{"payment_type_id":77,"price":5}]}})");
    add(PullInvoice, R"({"estimate":{"id":21,"type_id":4},"proinvoice":{"id":22,"type_id":4}})");
    add(PullDocuments, "{\"service\":" + two + "}");
    add(PullDocuments, "{\"document\":" + two + ",\"invoice\":" + two + "}");
    add(PullDocuments, R"({"service":{"error":{"text":"nema naloga"}}})");
    add(PullDocuments, R"({"service":{"id":33,"type_id":1,"documentItem":[{"item_id":3,"quantity":1,"price":10,)"
                       R"("documentItemDiscount":[{"percent":10}]}]}})");
    add(CheckoutDiscount, R"({"error":{"text":"istekao"}})");
    add(CheckoutDiscount, R"({"id":1})");
    add(CheckoutDocument, R"({"error":{"text":"odbijeno"}})");
    add(PullCard, R"({"card":{"id":9,"code":"K9","type":"barcode","name":"Novi","version":2}})");
    add(PullCard, R"({"card":{"error":{"text":"blokirana"}}})");
    add(PullStock, R"({"item_stock":[{"id":5,"item_id":1,"subject_id":2,"quantity":7},)"
                   R"({"id":6,"item_id":1,"subject_id":3,"quantity":1},"a",3]})");
    // Each member of the vocabulary in its own form, in the reply of a command that reads it
    // (a table of every reply with a pull, so that it merges without deleting).
    using BackOfficeMessages::Form;
    for (const BackOfficeMessages::ReplyMember &row : BackOfficeMessages::kReplies) {
        if (row.handler == BackOfficeMessages::Handler::Fiscalised)
            continue;
        const QByteArray command = row.command ? row.command : "pull";
        const Kind kind = command == "push" ? Push : command == "pull" ? PullDocuments : Clone;
        const QJsonObject one { { "id", 1 } };
        const QJsonValue value = row.form == Form::Array ? QJsonValue(QJsonArray { one })
            : row.form == Form::Number                   ? QJsonValue(1)
            : row.form == Form::Text                     ? QJsonValue("x")
                                                         : QJsonValue(one);
        add(kind, QJsonDocument(QJsonObject { { QLatin1String(row.member), value } }).toJson(QJsonDocument::Compact));
    }
    for (const char *name : { "k1.png", "../x", "/etc/x" })
        add(PullFile, QByteArray(R"({"file":{"id":77,"name":")") + name + R"(","data":"AQID","modified":1700000000}})");
    add(Push, R"({"subject":{"id":5,"name":"Novi","remote_id":50},"item_barcode":{"id":3,"barcode":"123"},)"
              R"("document":[{"id":7,"remote_id":"x"}]})");
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    PosSync &sync = *madeOnce<PointOfSale>().sync;
    const int choice = quint8(input.at(0));
    HttpTestServer &server = answerRequests(kStatuses[(choice / Kinds) % 4], input.mid(1));
    sync.setUrl(server.url(QStringLiteral("/sync")));
    run(sync, choice);
}
