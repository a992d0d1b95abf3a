/*
 * Gives typed access to the columns of one row of "fiscal", holding no state of its own beyond
 * what `Record` keeps. Getters fetch a variant by column name and convert it, so a null comes out
 * as "", 0 or an invalid date. Text and id setters go through two helpers that decide when a value
 * is stored as NULL; the others insert directly.
 */
#include "db/fiscal.h"

namespace {
// Column names are plain ASCII literals, so Latin-1 conversion is exact. Getters and setters must
// spell a name identically, as nothing here checks it.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}
} // namespace

Fiscal::Fiscal()
{
    table = QStringLiteral("fiscal");
}

Fiscal::~Fiscal() = default;

QString Fiscal::url() const { return value(key("url")).toString(); }
QString Fiscal::user() const { return value(key("user")).toString(); }
QString Fiscal::code() const { return value(key("code")).toString(); }
QString Fiscal::error() const { return value(key("error")).toString(); }
QString Fiscal::subsequent() const { return value(key("subsequent")).toString(); }
QString Fiscal::company() const { return value(key("company")).toString(); }
QDateTime Fiscal::issueDate() const { return value(key("issue_date")).toDateTime(); }
double Fiscal::amount() const { return value(key("amount")).toDouble(); }
QString Fiscal::signature() const { return value(key("signature")).toString(); }
QString Fiscal::number() const { return value(key("number")).toString(); }
QString Fiscal::store() const { return value(key("store")).toString(); }
QString Fiscal::device() const { return value(key("device")).toString(); }
QString Fiscal::software() const { return value(key("software")).toString(); }
int Fiscal::documentId() const { return value(key("document_id")).toInt(); }

void Fiscal::insertText(const char *name, const QString &text, bool emptyIsNull)
{
    // With `emptyIsNull`, "" is stored as an invalid variant, which the getter's toString turns
    // back into "": a caller of the getter cannot tell the two apart.
    insert(key(name), emptyIsNull && text.isEmpty() ? QVariant() : QVariant(text));
}

void Fiscal::insertId(const char *name, int id)
{
    // An id of 0 means no row, so 7 is stored as 7 but 0 as NULL, and `documentId` reads that NULL
    // as 0 again.
    insert(key(name), id == 0 ? QVariant() : QVariant(id));
}

void Fiscal::setSignature(const QString &signature) { insertText("signature", signature, true); }
void Fiscal::setUser(const QString &user) { insertText("user", user, true); }
void Fiscal::setCode(const QString &code) { insertText("code", code, true); }
void Fiscal::setUrl(const QString &url) { insertText("url", url, true); }
void Fiscal::setNumber(const QString &number) { insertText("number", number, true); }
void Fiscal::setSubsequent(const QString &subsequent) { insertText("subsequent", subsequent, true); }
void Fiscal::setCompany(const QString &company) { insertText("company", company, false); }
void Fiscal::setError(const QString &error) { insertText("error", error, false); }
void Fiscal::setStore(const QString &store) { insertText("store", store, false); }
void Fiscal::setDevice(const QString &device) { insertText("device", device, false); }
void Fiscal::setSoftware(const QString &software) { insertText("software", software, false); }
void Fiscal::setDocumentId(int documentId) { insertId("document_id", documentId); }
void Fiscal::setReferenceId(int referenceId) { insertId("reference_id", referenceId); }
// Unlike the ids, an amount of 0 is stored as 0.
void Fiscal::setAmount(double amount) { insert(key("amount"), amount); }
void Fiscal::setIssueDate(const QDateTime &issueDate) { insert(key("issue_date"), issueDate); }

void Fiscal::setCorrective(bool corrective)
{
    // The key is present only while the mark is set; false takes it out instead of storing false,
    // so testing for its presence is enough.
    if (corrective)
        insert(key("corrective"), true);
    else
        remove(key("corrective"));
}
