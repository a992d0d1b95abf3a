#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

#include <cstddef>
#include <initializer_list>

/// The back office's vocabulary as the point of sale speaks it, in one place: every request
/// the synchroniser sends (its command and body members) and every member a reply may carry
/// (for which commands, in which form, and what applies it). The synchroniser names its
/// commands and request members from here, checks the form of a reply's members, applies
/// them and merges the tables in the order of these rows; the tests' fake back office
/// answers a push from here and notes any request member the vocabulary does not know;
/// docs/backoffice-protocol.md is written from here (tst_backofficemessages compares the
/// two). Plain constant data: any thread.
///
/// A new message is a row here, and for a reply member the function of `Reader` its row
/// names, which the synchroniser gives.
namespace BackOfficeMessages {

/// The JSON form of a member.
enum class Form { None, Number, Text, Object, Array, ObjectOrArray };

/// One request, as the operation that sends it builds it.
enum class Request {
    Clone,
    Push,
    PushSubject,
    PushBarcode,
    PullByKind,
    PullDocuments,
    PullCard,
    PullFile,
    PullStock,
    CheckoutDiscount,
    CheckoutDocument,
    FiscalizeDocument,
    FiscalizeDeposit,
    FiscalizeWithdraw,
};

/// What kind of member of a reply it is; the ones a command's reply carries are applied by
/// the function their row names.
enum class Handler {
    /// Read before anything else, for every command (`PosSync::readResponse`).
    Status,
    /// A table merged into its model (`PosSync::mergeMember`).
    Merge,
    PushedSubject,
    PushedBarcode,
    ConfirmShifts,
    ConfirmDocuments,
    Estimate,
    Proinvoice,
    File,
    Invoice,
    Services,
    Documents,
    RemoteStock,
    Card,
    /// Read by the fiscalising operation that sent the request, not by the reply handling.
    Fiscalised,
};

struct ReplyMember;

/// A table member of the reply `reply` to `command`, as its row reads it; `replace`: the
/// rows stand for the server's whole table.
struct TableReply
{
    const ReplyMember &row;
    const QJsonObject &reply;
    const QString &command;
    bool replace;
};

/// What the synchroniser does with the members of a reply, one function each: a row names
/// its own, and the synchroniser (`PosSync`) gives them. Pure virtual functions, so that a
/// row holds only the function's place among them: the vocabulary stays constant data that
/// builds and links without the synchroniser (the tests' fake back office, the document's
/// check). Each gives the number of errors (for a table: the rows that could not be saved).
class Reader
{
public:
    /// A table merged into its model.
    virtual int mergeSubjects(const TableReply &reply) = 0;
    virtual int mergeSubjectGraph(const TableReply &reply) = 0;
    virtual int mergePaymentTypes(const TableReply &reply) = 0;
    virtual int mergeDiscounts(const TableReply &reply) = 0;
    virtual int mergeTaxes(const TableReply &reply) = 0;
    virtual int mergeTaxExemptions(const TableReply &reply) = 0;
    virtual int mergeCollections(const TableReply &reply) = 0;
    virtual int mergeItems(const TableReply &reply) = 0;
    virtual int mergeItemGraph(const TableReply &reply) = 0;
    virtual int mergeItemImages(const TableReply &reply) = 0;
    virtual int mergeDocumentOptions(const TableReply &reply) = 0;
    virtual int mergeDeliveryTypes(const TableReply &reply) = 0;
    virtual int mergeUsers(const TableReply &reply) = 0;
    virtual int mergePaymentTerminals(const TableReply &reply) = 0;
    virtual int mergeCollectionGraph(const TableReply &reply) = 0;
    virtual int mergeItemStock(const TableReply &reply) = 0;
    virtual int mergeItemBarcodes(const TableReply &reply) = 0;
    virtual int mergeCollectionItems(const TableReply &reply) = 0;
    virtual int mergeCards(const TableReply &reply) = 0;

    /// One member of a command's reply, given its value.
    virtual int takePushedSubject(const QJsonValue &value) = 0;
    virtual int takePushedBarcode(const QJsonValue &value) = 0;
    virtual int takeShiftConfirmations(const QJsonValue &value) = 0;
    virtual int takeDocumentConfirmations(const QJsonValue &value) = 0;
    virtual int takeEstimate(const QJsonValue &value) = 0;
    virtual int takeProinvoice(const QJsonValue &value) = 0;
    virtual int takeFile(const QJsonValue &value) = 0;
    virtual int takeInvoice(const QJsonValue &value) = 0;
    virtual int takeServices(const QJsonValue &value) = 0;
    virtual int takeDocuments(const QJsonValue &value) = 0;
    virtual int takeRemoteStock(const QJsonValue &value) = 0;
    virtual int takePulledCard(const QJsonValue &value) = 0;

protected:
    ~Reader() = default;
};

/// The function that merges a table member, and the one that applies a member of a
/// command's reply; null for a row without one.
using MergeTable = int (Reader::*)(const TableReply &reply);
using Apply = int (Reader::*)(const QJsonValue &value);

/// `Table::None`: the row of a member that is no table.
struct Table
{
    static constexpr std::nullptr_t None = nullptr;
};

/// How a table merges: the model's `update`, or its `loadJson` (rows read member by member).
enum class Merge { None, Update, LoadJson };

/// One member of a request's body; a request without a body has one row with no member.
struct RequestMember
{
    Request request;
    const char *command;
    /// The operations that send it ("a and b"), for the document.
    const char *sender;
    const char *member;
    Form form;
    /// What it holds, in words, for the document.
    const char *holds;
};

/// One member of a reply.
struct ReplyMember
{
    /// nullptr: every command's reply.
    const char *command;
    const char *member;
    Form form;
    const char *holds;
    Handler handler;
    /// What applies a member of a command's reply.
    Apply apply = nullptr;
    /// The rest only for a table; `table` merges it into its model.
    MergeTable table = Table::None;
    /// The model's class, for the document.
    const char *model = nullptr;
    Merge merge = Merge::None;
    /// The merge's job: %1 the rows held before, %2 the rows received, %3 the command.
    const char *jobName = nullptr;
    /// The rows that could not be saved show on the job alone, not in the reply's count.
    bool errorsOnJob = false;
    /// An empty list with a clone would empty the whole table (lock everybody out, stop
    /// every card): it is refused.
    bool neverEmptied = false;
};

/// One command the point of sale sends, by its name on the wire.
struct Command
{
    const char *name;
    /// Its reply stands for the server's whole tables: rows it lacks are deleted here.
    bool replacesTables;
};

inline constexpr char kClone[] = "clone";
inline constexpr char kPush[] = "push";
inline constexpr char kPull[] = "pull";
inline constexpr char kCheckout[] = "checkout";
inline constexpr char kFiscalize[] = "fiscalize";

inline constexpr Command kCommands[] = {
    { kClone, true }, { kPush, false }, { kPull, false }, { kCheckout, false }, { kFiscalize, false },
};

constexpr RequestMember request(Request request, const char *command, const char *sender, const char *member, Form form,
                                const char *holds)
{
    return { request, command, sender, member, form, holds };
}

constexpr ReplyMember status(const char *member, Form form, const char *holds)
{
    return { nullptr, member, form, holds, Handler::Status };
}

constexpr ReplyMember single(const char *command, const char *member, Form form, Handler handler, Apply apply,
                             const char *holds)
{
    return { command, member, form, holds, handler, apply };
}

constexpr ReplyMember table(const char *command, const char *member, MergeTable table, const char *model, Merge merge,
                            const char *jobName, bool errorsOnJob = false, bool neverEmptied = false)
{
    return { command, member, Form::Array, "rows of the table", Handler::Merge, nullptr, table,
             model,   merge,  jobName,     errorsOnJob,         neverEmptied };
}

constexpr bool kErrorsOnJob = true;
constexpr bool kNeverEmptied = true;

inline constexpr RequestMember kRequests[] = {
    request(Request::Clone, kClone, "cloneJob", nullptr, Form::None, "no body: the server's tables are asked for"),
    request(Request::Push, kPush, "pushJob", "shift", Form::Array,
            "the shifts not yet confirmed, each as its row (all of them on a full push)"),
    request(Request::Push, kPush, "pushJob", "document", Form::Array,
            "the closed documents not yet confirmed, each as its row with lines and payments"),
    request(Request::PushSubject, kPush, "pushSubjectJob and pushLocalSubjects", "subject", Form::Array,
            "one partner's row, new at this till"),
    request(Request::PushBarcode, kPush, "pushItemBarcodeJob", "item_barcode", Form::Object,
            "one new barcode's row (no array)"),
    request(Request::PullByKind, kPull, "pullDocumentJob(kind, id)", "invoice", Form::Number, "an invoice's id"),
    request(Request::PullByKind, kPull, "pullDocumentJob(kind, id)", "service", Form::Number, "a service order's id"),
    request(Request::PullDocuments, kPull, "pullDocumentJob(\"\", id, type, customer)", "document", Form::Object,
            "a filter: \"id\", \"type\", \"customer_id\" (numbers, each only when not 0)"),
    request(Request::PullCard, kPull, "pullCardJob", "card", Form::Object, "\"code\" and \"type\" (texts)"),
    request(Request::PullFile, kPull, "pullFileJob", "file", Form::Object, "\"id\" (number)"),
    request(Request::PullStock, kPull, "pullStockJob", "item_stock", Form::Array, "one number: the item's id"),
    request(Request::CheckoutDiscount, kCheckout, "checkoutDiscountJob", "discount", Form::Object,
            "the discount's row"),
    request(Request::CheckoutDocument, kCheckout, "checkoutDocumentJob", "document", Form::Object,
            "the document's row with lines and payments"),
    request(Request::FiscalizeDocument, kFiscalize, "fiscalizeDocumentJob", "document", Form::Object,
            "the document's row with lines and payments"),
    request(Request::FiscalizeDeposit, kFiscalize, "fiscalizeDepositJob", "deposit", Form::Object,
            "\"amount\" (number), \"datetime\" (whole seconds since the epoch)"),
    request(Request::FiscalizeWithdraw, kFiscalize, "fiscalizeWithdrawJob", "withdraw", Form::Object,
            "\"amount\" (number), \"datetime\" (whole seconds since the epoch)"),
};

// The order of the rows is the order in which a reply is applied.
inline constexpr ReplyMember kReplies[] = {
    status("id", Form::Number, "the store's id; logged"),
    status("name", Form::Text, "the store's name; logged"),
    status("error", Form::Object, "\"text\": the reply is refused as a whole, nothing else is read"),
    status("message", Form::Text, "logged as a warning"),
    status("time", Form::Object, "the server's clock; an \"error\" with \"text\" counts one error"),
    status("store", Form::Object,
           "\"id\", \"name\", \"code\", \"adress\", \"vat\", \"status\": the till's store, checked and kept"),

    table(nullptr, "subject", &Reader::mergeSubjects, "SubjectModel", Merge::LoadJson,
          "Ažuriranje subjekata (%3): %1 => %2"),
    table(nullptr, "subject_graph", &Reader::mergeSubjectGraph, "SubjectGraphModel", Merge::LoadJson,
          "Ažuriranje subjekata (relacije) (%3): %1 => %2"),
    table(nullptr, "payment_type", &Reader::mergePaymentTypes, "PaymentTypeModel", Merge::Update,
          "Ažuriranje vrsta placanja: %1 => %2"),
    table(nullptr, "discount", &Reader::mergeDiscounts, "DiscountModel", Merge::Update, "Ažuriranje popusta: %1 => %2",
          kErrorsOnJob),
    table(nullptr, "tax", &Reader::mergeTaxes, "TaxModel", Merge::Update, "Ažuriranje poreza: %1 => %2"),
    table(nullptr, "tax_exempt", &Reader::mergeTaxExemptions, "TaxExemptModel", Merge::Update,
          "Ažuriranje oslobođenja poreza: %1 => %2"),
    table(nullptr, "collection", &Reader::mergeCollections, "CollectionModel", Merge::Update,
          "Ažuriranje grupa artikala: %1 => %2"),
    table(nullptr, "item", &Reader::mergeItems, "ItemModel", Merge::LoadJson, "Ažuriranje artikala: %1 => %2"),
    table(nullptr, "item_graph", &Reader::mergeItemGraph, "ItemGraphModel", Merge::LoadJson,
          "Ažuriranje artikala (relacije): %1 => %2"),
    table(nullptr, "item_image", &Reader::mergeItemImages, "ItemImageModel", Merge::LoadJson,
          "Ažuriranje slika artikala (relacije): %1 => %2"),
    table(nullptr, "document_option", &Reader::mergeDocumentOptions, "DocumentOptionModel", Merge::LoadJson,
          "Ažuriranje opcija za dokumente: %1 => %2"),

    table(kClone, "delivery_type", &Reader::mergeDeliveryTypes, "DeliveryTypeModel", Merge::Update,
          "Ažuriranje načina isporuke: %1 => %2"),
    table(kClone, "user", &Reader::mergeUsers, "UserModel", Merge::Update, "Ažuriranje korisnika: %1 => %2", false,
          kNeverEmptied),
    table(kClone, "payment_terminal", &Reader::mergePaymentTerminals, "PaymentTerminalModel", Merge::Update,
          "Ažuriranje platnih terminala: %1 => %2"),
    table(kClone, "collection_graph", &Reader::mergeCollectionGraph, "CollectionGraphModel", Merge::Update,
          "Ažuriranje grupa artikala (stablo) : %1 => %2"),
    table(kClone, "item_stock", &Reader::mergeItemStock, "ItemStockModel", Merge::Update,
          "Ažuriranje zaliha: %1 => %2"),
    table(kClone, "item_barcode", &Reader::mergeItemBarcodes, "ItemBarcodeModel", Merge::Update,
          "Ažuriranje barcode : %1 => %2"),
    table(kClone, "collection_item", &Reader::mergeCollectionItems, "CollectionItemModel", Merge::Update,
          "Ažuriranje artikala (stablo): %1 => %2"),
    table(kClone, "card", &Reader::mergeCards, "CardModel", Merge::LoadJson, "Ažuriranje kartica : %1 => %2", false,
          kNeverEmptied),

    single(kPush, "subject", Form::Object, Handler::PushedSubject, &Reader::takePushedSubject,
           "the pushed partner as the server saved it, saved here and added to the partners; or \"error\" with "
           "\"text\""),
    single(kPush, "item_barcode", Form::Object, Handler::PushedBarcode, &Reader::takePushedBarcode,
           "the pushed barcode as the server saved it, saved here and added to the barcodes; or \"error\" with "
           "\"text\""),
    single(kPush, "shift", Form::Array, Handler::ConfirmShifts, &Reader::takeShiftConfirmations,
           "one confirmation per pushed shift: \"id\" and \"remote_id\", written to the shift; or \"error\" with "
           "\"text\" and \"query\""),
    single(kPush, "document", Form::Array, Handler::ConfirmDocuments, &Reader::takeDocumentConfirmations,
           "one confirmation per pushed document: \"id\", \"remote_id\" and the members the server sets "
           "(\"number\", \"code\"), written to the document; or \"error\" with \"text\" and \"query\""),

    single(kPull, "estimate", Form::Object, Handler::Estimate, &Reader::takeEstimate,
           "one document, loaded into the current one"),
    single(kPull, "proinvoice", Form::Object, Handler::Proinvoice, &Reader::takeProinvoice,
           "one document, loaded into the current one"),
    single(kPull, "file", Form::Object, Handler::File, &Reader::takeFile,
           "a file's row with \"data\" (Base64) and \"modified\" (seconds since the epoch), stored under "
           "data/image/"),
    single(kPull, "invoice", Form::ObjectOrArray, Handler::Invoice, &Reader::takeInvoice,
           "one document, loaded into the current one (a list is not offered for choice)"),
    single(kPull, "service", Form::ObjectOrArray, Handler::Services, &Reader::takeServices,
           "one service order loaded into the current document, or a list to choose one from; or \"error\" with "
           "\"text\""),
    single(kPull, "document", Form::ObjectOrArray, Handler::Documents, &Reader::takeDocuments,
           "one document loaded into the current one, or a list to choose from; or \"error\" with \"text\""),
    single(kPull, "item_stock", Form::Array, Handler::RemoteStock, &Reader::takeRemoteStock,
           "an item's stock entries in every store, shown as the remote stock"),
    single(kPull, "card", Form::Object, Handler::Card, &Reader::takePulledCard,
           "a card's row, saved when new or newer and made the current card; or \"error\" with \"text\""),

    single(kFiscalize, "document", Form::Object, Handler::Fiscalised, nullptr,
           "the members the server sets (\"number\", \"code\", \"remote_id\") and \"fiscal\": \"signature\", "
           "\"url\", \"code\", \"document_code\"; written to the document by fiscalizeDocumentJob"),
    single(kFiscalize, "deposit", Form::Object, Handler::Fiscalised, nullptr,
           "\"code\": the deposit's fiscal code, returned by fiscalizeDepositJob"),
    single(kFiscalize, "withdraw", Form::Object, Handler::Fiscalised, nullptr,
           "\"code\": the withdrawal's fiscal code, returned by fiscalizeWithdrawJob"),
};

/// The command of `kind`.
inline QString command(Request kind)
{
    for (const RequestMember &row : kRequests) {
        if (row.request == kind)
            return QLatin1String(row.command);
    }
    return QString();
}

/// The body of a request of `kind`: `values` under its members, in the order of the rows.
inline QJsonObject body(Request kind, std::initializer_list<QJsonValue> values)
{
    QJsonObject body;
    auto value = values.begin();
    for (const RequestMember &row : kRequests) {
        if (row.request == kind && row.member && value != values.end())
            body.insert(QLatin1String(row.member), *value++);
    }
    return body;
}

/// Whether `member` belongs to the body of a request of `command`.
inline bool isRequestMember(const QString &command, const QString &member)
{
    for (const RequestMember &row : kRequests) {
        if (row.member && command == QLatin1String(row.command) && member == QLatin1String(row.member))
            return true;
    }
    return false;
}

/// Whether `command` is one the point of sale sends.
inline bool isCommand(const QString &command)
{
    for (const RequestMember &row : kRequests) {
        if (command == QLatin1String(row.command))
            return true;
    }
    return false;
}

/// Whether the reply to `command` replaces the tables it carries as a whole.
inline bool replacesTables(const QString &command)
{
    for (const Command &row : kCommands) {
        if (command == QLatin1String(row.name))
            return row.replacesTables;
    }
    return false;
}

/// Whether the row reads in the reply to `command`.
inline bool appliesTo(const ReplyMember &row, const QString &command)
{
    return !row.command || command == QLatin1String(row.command);
}

/// Whether the reply to `command` reads `member` as a single record or document too (the
/// pushed partner besides the table of partners).
inline bool readsSingly(const QString &command, const QString &member)
{
    for (const ReplyMember &row : kReplies) {
        if (row.command && row.handler != Handler::Merge && command == QLatin1String(row.command)
            && member == QLatin1String(row.member))
            return true;
    }
    return false;
}

/// Whether `value` has the row's form; null and absent are no member at all.
inline bool hasForm(const ReplyMember &row, const QJsonValue &value)
{
    switch (row.form) {
    case Form::Object: return value.isObject();
    case Form::Array: return value.isArray();
    case Form::ObjectOrArray: return value.isObject() || value.isArray();
    case Form::Number: return value.isDouble();
    case Form::Text: return value.isString();
    case Form::None: break;
    }
    return true;
}

} // namespace BackOfficeMessages
