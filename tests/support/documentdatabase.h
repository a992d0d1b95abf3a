#pragma once

#include "db/baza.h"
#include "db/fiscal.h"
#include "db/taxexemptmodel.h"
#include "logcapture.h"
#include "preparedsqlite.h"
#include "shippeddatabase.h"
#include "synctables.h"
#include "trade/documents/accessmodel.h"
#include "trade/documents/document.h"
#include "trade/documents/documentgraphmodel.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documentoptionmodel.h"
#include "trade/documents/documenttypemodel.h"
#include "trade/documents/fiscalclosuremodel.h"
#include "trade/partners/address.h"
#include "trade/partners/citymodel.h"
#include "trade/partners/contact.h"
#include "trade/partners/deliverytypemodel.h"
#include "trade/partners/subjectmodel.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/installmentmodel.h"
#include "trade/payments/paymenttypemodel.h"
#include "writtendate.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

/// A database of one driver for the document tests, as the program makes it
/// (ShippedDatabase): the schema, the shipped `pos` scenario with its defaults and the
/// updater's migrations, so the document types, ways of paying, taxes, the company
/// (subject 1), the store (subject 2), the users and the first shift are an installation's.
/// On top come the rows these tests add to the installation (`addToInstallation`) and their
/// own data (`seed`). The shared models load from the first one a test program opens;
/// every one is made alike, so their ids hold everywhere.
namespace DocumentDatabase {

/// The installation's company and the store it sells from (subjects 1 and 2).
constexpr int kCompanyId = 1;
constexpr int kStoreId = 2;

/// The first way of paying (by id) of the shared model booked as fiscal kind `kind` and not
/// paid off in instalments; 0 when there is none. Tests that care what a payment is sent
/// as name it so, and hold whichever ids the installation gives its ways of paying.
inline int paymentTypeId(PaymentType::FiscalType kind)
{
    for (const Record *row : qAsConst(PaymentTypeModel::instance()->map)) {
        const auto *type = static_cast<const PaymentType *>(row);
        if (type->fiscalId() == kind && !type->value(QStringLiteral("installment")).toBool())
            return type->id();
    }
    return 0;
}

/// The first way of paying (by id) of the shared model that is paid off in instalments; 0
/// when there is none.
inline int instalmentPaymentTypeId()
{
    for (const Record *row : qAsConst(PaymentTypeModel::instance()->map)) {
        if (row->value(QStringLiteral("installment")).toBool())
            return row->id();
    }
    return 0;
}

/// Runs each statement on the manager's connection; false at the first that fails.
inline bool execAll(const QStringList &rows)
{
    for (const QString &sql : rows) {
        if (!BazaTestDatabase::exec(sql))
            return false;
    }
    return true;
}

using DocumentDates::written;

/// Rows these tests add to the installation: document types it does not ship (15, an
/// invoice with a note that wants a contact of a legal person; 16, an unnumbered one; 300,
/// an invoice of the invoices' series whose id does not fit the code's byte), and the
/// store's code "MP2" as the back office gives it, which the document codes carry. The ways
/// of paying are the installation's: cash (1), transfer (2, needs a customer), card (3,
/// through a terminal, with a reference), their instalment forms (4 and 5) and the voucher
/// (6, booked as a cheque).
inline bool addToInstallation()
{
    return execAll({
        "UPDATE subject SET code = 'MP2' WHERE id = 2",
        "INSERT INTO document_type (id, name, type, customer, stock, item, payment, code, report, fiscal, sync, "
        "contact, installment, price, note, active, exempt) VALUES "
        "(15, 'FAKTURA', 'invoice', 0, -1, 1, 1, 15, 1, 3, 0, 1, 0, 0, 'Rok placanja 8 dana', 1, 0), "
        "(16, 'NENUMERISAN', 'invoice', 0, -1, 1, 0, 0, 1, 3, 0, 0, 0, 0, NULL, 1, 0), "
        "(300, 'RAČUN 300', 'invoice', 0, -1, 1, 1, 1, 1, 3, 0, 0, 0, 0, NULL, 1, 0)",
    });
}

/// The tests' own data: customers 5 (a company) and 6 (a person), a city, a delivery type,
/// an exemption, a fiscal day and a return reason.
inline bool seed()
{
    return execAll({
        "INSERT INTO country (id, name, iso_alpha_2, iso_alpha_3) VALUES (1, 'Crna Gora', 'ME', 'MNE')",
        "INSERT INTO city (id, country_id, name) VALUES (1, 1, 'Podgorica')",
        "INSERT INTO subject (id, name, code, type_id) VALUES (5, 'Firma d.o.o.', 'F5', 1), "
        "(6, 'Petar Petrovic', 'P6', 2)",
        "INSERT INTO delivery_type (id, name) VALUES (1, 'Kurir')",
        "INSERT INTO tax_exempt (id, code, name) VALUES (3, 'VAT_EX', 'Clan 25')",
        QStringLiteral("INSERT INTO fiscal_closure (id, started_at) VALUES (7, '%1')")
            .arg(written(QDateTime(QDate(2026, 12, 17), QTime(8, 0)))),
        "INSERT INTO document_option (id, name, version) VALUES (2, 'Odustao kupac', 1)",
    });
}

/// Makes the test database behind the manager ready; false (logged) when it cannot be.
inline bool prepare()
{
    if (!ShippedDatabase::prepare(QStringLiteral("pos")))
        return false;
    LogCapture quiet;
    quiet.setQuiet(true);
    return addToInstallation() && seed();
}

/// Loads the shared models (types, subjects, ways of paying, cities, delivery types,
/// exemptions) from a database of their own, seeded like every later one; for a test
/// program's initTestCase.
inline bool loadSharedModels()
{
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    if (!prepare())
        return false;
    LogCapture quiet;
    quiet.setQuiet(true);
    return DocumentTypeModel::instance()->map.contains(300) && PaymentTypeModel::instance()->map.contains(6)
        && SubjectModel::instance()->map.contains(5) && CityModel::instance()->rowCount() > 0
        && DeliveryTypeModel::instance()->rowCount() > 0 && TaxExemptModel::instance()->rowCount() > 0
        && FiscalClosureModel::instance()->currentId() == 7 && DocumentOptionModel::instance()->rowCount() > 0;
}

inline DocumentItem *line(const QString &description, double quantity, double price)
{
    auto *item = new DocumentItem;
    item->setDescription(description);
    item->insert(QStringLiteral("quantity"), quantity);
    item->setPrice(price);
    item->insert(QStringLiteral("total"), quantity * price);
    return item;
}

inline DocumentPayment *payment(int typeId, double price)
{
    auto *paid = new DocumentPayment;
    paid->setPaymentType(static_cast<PaymentType *>(PaymentTypeModel::instance()->map.value(typeId)));
    paid->setPrice(price);
    paid->setReceived(price);
    return paid;
}

inline Installment *installment(const QDateTime &due, double amount)
{
    auto *rate = new Installment;
    rate->insert(QStringLiteral("due_date"), due);
    rate->insert(QStringLiteral("amount"), amount);
    return rate;
}

/// Fills `document` with something of every kind it holds: `lines` lines of 10.00, a
/// cash payment and a deferred one paid off in two installments, a link to document
/// `linkedId` (0: none), an access row, a contact, a delivery address and fiscal data.
/// The delivery address stays the caller's: it is returned.
inline Address *fill(Document &document, int lines = 2, int linkedId = 0)
{
    document.setTypeId(1);
    document.setSupplierId(2);
    document.setStatus(QStringLiteral("open"));
    document.setDescription(QStringLiteral("Prodaja"));
    for (int i = 0; i < lines; ++i)
        document.documentItemModel->add(line(QStringLiteral("Stavka %1").arg(i + 1), 1, 10));
    const double total = lines * 10.0;
    document.documentPaymentModel->add(payment(1, total - 6));
    document.documentPaymentModel->add(payment(4, 6));
    const QDateTime due(QDate(2027, 1, 15), QTime(0, 0));
    document.installmentModel->add(installment(due, 3));
    document.installmentModel->add(installment(due.addMonths(1), 3));
    if (linkedId) {
        auto *link = new DocumentGraph;
        link->setChildId(linkedId);
        link->setLayer(QStringLiteral("summary"));
        link->insert(QStringLiteral("name"), QStringLiteral("veza"));
        link->setWeight(total);
        link->insert(QStringLiteral("version"), 1);
        document.documentGraphModel->add(link);
    }
    auto *passage = new Access;
    passage->insert(QStringLiteral("access_time"), QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    passage->insert(QStringLiteral("card_code"), QStringLiteral("C-77"));
    document.accessModel->add(passage);
    auto *contact = new Contact;
    contact->setName(QStringLiteral("Marko Markovic"));
    contact->insert(QStringLiteral("city_id"), 1);
    document.setContact(contact);
    auto *address = new Address;
    address->setName(QStringLiteral("Magacin"));
    address->insert(QStringLiteral("address"), QStringLiteral("Bulevar 1"));
    address->insert(QStringLiteral("city_id"), 1);
    address->insert(QStringLiteral("country_id"), 1);
    document.setDeliveryAddress(address);
    document.fiscal->setCode(QStringLiteral("FIC-1"));
    document.fiscal->setSignature(QStringLiteral("SIG-1"));
    return address;
}

/// Document 90 with one line of its own ("Ranija"), which filled documents link or refer to.
inline bool earlierDocument()
{
    return BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (id, issue_date, type_id) VALUES (90, '%1', 1)")
                                      .arg(written(QDateTime(QDate(2026, 12, 1), QTime(10, 0)))))
        && BazaTestDatabase::exec(
               QStringLiteral("INSERT INTO document_item (document_id, description, quantity, price, "
                              "discount, tax_amount) VALUES (90, 'Ranija', 1, 7, 0, 0)"));
}

/// How many rows of `table` belong to document `documentId` (by `column`).
inline int rowsOf(const QString &table, int documentId, const QString &column = QStringLiteral("document_id"))
{
    return BazaTestDatabase::rows(
               QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = %3").arg(table, column).arg(documentId))
        .value(0)
        .value(0)
        .toInt();
}

inline int count(const QString &table)
{
    return BazaTestDatabase::rows(QStringLiteral("SELECT count(*) FROM %1").arg(table)).value(0).value(0).toInt();
}

} // namespace DocumentDatabase

/// Declares `db` (the test database of the row's "driver") behind the manager as `on`,
/// prepared and seeded; skips a MariaDB row without a test server.
#define DOCUMENT_DATABASE()                                                                                            \
    QFETCH(TestDatabase::Driver, driver);                                                                              \
    KELVORA_TEST_DATABASE(db, driver);                                                                                 \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(DocumentDatabase::prepare())
