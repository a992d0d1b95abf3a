// The sales screen's summary invoice: one customer's closed invoices of a period linked to
// the current document, their lines and payments gathered into it.
#include "pos/sales/retail.h"

#include "db/baza.h"
#include "db/sqlperiod.h"
#include "db/sqlquery.h"
#include "gui/datetimerangeform.h"
#include "gui/modaldialog.h"
#include "trade/documents/document.h"
#include "trade/documents/documentgraph.h"
#include "trade/documents/documentgraphmodel.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <memory>

namespace {

const int summaryTypeId = 12;

/// The invoices a summary may take, with what their links record. Issue times become Unix
/// seconds; a stored text without an offset is the till's local time. On MySQL the DATETIME
/// is read as it is and turned into seconds where the link is made: the server's UNIX_TIMESTAMP
/// would read it in the server's own zone, which need not be the till's.
QString summaryCandidatesSql(const QSqlDatabase &db)
{
    const bool sqlite = db.driver() && db.driver()->dbmsType() == QSqlDriver::SQLite;
    const QString seconds = sqlite ? QStringLiteral("CAST(strftime('%s', d.issue_date, 'utc') AS INTEGER)")
                                   : QStringLiteral("d.issue_date");
    const QString issued = SqlPeriod::comparable(db, QStringLiteral("d.issue_date"));
    return QStringLiteral("select d.id as child_id, f.signature as name, f.amount as weight, %1 as version "
                          "from document d left join fiscal f on d.id = f.document_id "
                          "where d.status = 'ok' and d.type_id <> 12 and d.type = 'invoice' "
                          "and %2 >= %3 and %2 < %4 and d.customer_id = :customerId "
                          "and not exists (select child_id from document_graph dg where dg.child_id = d.id and "
                          "layer = 'summary') order by d.id")
        .arg(seconds, issued, SqlPeriod::comparable(db, QStringLiteral(":dtFrom")),
             SqlPeriod::comparable(db, QStringLiteral(":dtTo")));
}

bool summaryLinked(const DocumentGraphModel *links, int childId)
{
    for (const Record *row : links->rows) {
        const auto *link = static_cast<const DocumentGraph *>(row);
        if (link->childId() == childId && link->layer() == QLatin1String("summary"))
            return true;
    }
    return false;
}

/// The rows of a temporary model, taken over by the caller.
template<class Model>
QList<Record *> takeSummaryRows(Model &model)
{
    const QList<Record *> taken = model.rows;
    model.rows.clear();
    model.map.clear();
    return taken;
}

/// The payments of `documents` summed per way of paying, terminal and reference, with the
/// latest due date, detached from their rows.
QList<DocumentPayment *> summedPayments(const QList<int> &documents)
{
    QList<DocumentPayment *> sums;
    for (int documentId : documents) {
        DocumentPaymentModel loaded;
        loaded.load(documentId);
        for (Record *row : takeSummaryRows(loaded)) {
            auto *payment = static_cast<DocumentPayment *>(row);
            payment->dbDetach();
            DocumentPayment *same = nullptr;
            for (DocumentPayment *sum : qAsConst(sums)) {
                if (sum->value("payment_type_id") == payment->value("payment_type_id")
                    && sum->value("terminal_id") == payment->value("terminal_id")
                    && sum->value("type") == payment->value("type") && sum->reference() == payment->reference()) {
                    same = sum;
                    break;
                }
            }
            if (!same) {
                payment->setGuarantorId(0);
                sums << payment;
                continue;
            }
            same->setReceived(same->received() + payment->received());
            same->setPrice(same->price() + payment->price());
            if (payment->dueDate() > same->dueDate())
                same->setDueDate(payment->dueDate());
            delete payment;
        }
    }
    return sums;
}

} // namespace

void Retail::selectRelatedDocuments()
{
    const QString name = objectName();
    qDebug() << name << QString::fromUtf8("Izbor povezanih dokumenata - sumarni račun");
    // A closed summary keeps the invoices it was made of.
    if (!editable("selectRelatedDocuments"))
        return;
    if (m_document->typeId() != summaryTypeId) {
        qCritical().noquote() << name << QString::fromUtf8(" Potrebno je odabrati sumarni račun");
        return;
    }
    Subject *partner = nullptr;
    {
        auto search = std::make_unique<SubjectSearchForm>();
        ModalDialog::exec(search.get(), this);
        partner = search->subject;
    }
    if (!partner) {
        qWarning() << "Korisnik nije odabrao subjekta";
        return;
    }
    auto period = std::make_unique<DateTimeRangeForm>();
    if (ModalDialog::exec(period.get(), this) != QDialog::Accepted) {
        qCritical() << name << "Nije odabran period ";
        return;
    }
    const QDateTime from = period->dtStart();
    const QDateTime to = period->dtStop();
    period.reset();
    qDebug() << QString::fromUtf8("Kreiranje sumarnog računa za ") << partner->name() << from << to;
    m_document->setCustomerId(partner->id());

    QSqlDatabase db = Baza::instance()->threadConnection();
    SqlQuery query(db);
    if (!query.prepare(summaryCandidatesSql(db))) {
        qCritical() << name << query.lastError().text();
        return;
    }
    qDebug() << from << to;
    query.bindValue(QStringLiteral(":dtFrom"), SqlPeriod::boundValue(db.driver(), from));
    query.bindValue(QStringLiteral(":dtTo"), SqlPeriod::boundValue(db.driver(), to));
    query.bindValue(QStringLiteral(":customerId"), partner->id());
    // The links are the document's own rows: its save writes them in the same transaction as
    // the lines they bring, so a failed save leaves the invoices free for another summary.
    // Only the invoices linked now are gathered; earlier runs brought theirs already.
    QList<int> linked;
    if (!query.exec()) {
        qCritical() << name << query.lastError().text();
    } else {
        while (query.next()) {
            const int childId = query.value(QStringLiteral("child_id")).toInt();
            if (summaryLinked(m_document->documentGraphModel, childId))
                continue;
            auto *link = new DocumentGraph;
            link->setLayer(QStringLiteral("summary"));
            link->setChildId(childId);
            // The columns take no NULL: an invoice without a fiscal row links with an empty
            // signature and no amount.
            link->insert(QStringLiteral("name"), QString::fromLatin1("", 0).append(query.value(QStringLiteral("name")).toString()));
            link->setWeight(query.value(QStringLiteral("weight")).toDouble());
            const QVariant issued = query.value(QStringLiteral("version"));
            link->insert(QStringLiteral("version"), issued.userType() == QMetaType::QDateTime
                                                         ? issued.toDateTime().toSecsSinceEpoch()
                                                         : issued.toLongLong());
            m_document->documentGraphModel->add(link);
            linked << childId;
        }
    }

    qDebug() << name << "Dodavanje stavki sa povezanih dokumenata ";
    for (int childId : qAsConst(linked)) {
        DocumentItemModel loaded;
        loaded.loadTable(childId);
        for (Record *row : takeSummaryRows(loaded)) {
            row->dbDetach();
            m_document->documentItemModel->merge(static_cast<DocumentItem *>(row));
        }
    }
    qDebug() << name << "Dodavanje placanja sa povezanih dokumenata ";
    for (DocumentPayment *payment : summedPayments(linked))
        m_document->documentPaymentModel->merge(payment);

    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    m_document->setNote(QString::fromUtf8("Sumarni račun za prodaje u periodu\nod ") + from.toString(format)
                        + QStringLiteral(" do ") + to.toString(format));
    saveDocument();
}
