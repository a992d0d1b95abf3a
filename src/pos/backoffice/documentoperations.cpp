// The operations of the document browser on the listed documents: new documents made
// from stored ones, manual fiscalisation and tickets, summary and corrective documents,
// report previews, status marks, deletion, the customer of the filter and the export.
#include "documentsearchform.h"

#include "core/job.h"
#include "db/baza.h"
#include "db/fiscal.h"
#include "gui/actionlineedit.h"
#include "gui/modelselectdialog.h"
#include "gui/tableview.h"
#include "pos/engine/poscore.h"
#include "trade/documents/document.h"
#include "trade/documents/documentgraph.h"
#include "trade/documents/documentgraphmodel.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documentoption.h"
#include "trade/documents/documentoptionmodel.h"
#include "trade/documents/documentprinter.h"
#include "trade/documents/documenttype.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/partners/contact.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/installmentmodel.h"
#include "trade/reports/report.h"
#include "trade/reports/reportmodel.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QEventLoop>

#include <memory>

namespace {
/// The rows of `model`, out of it and no longer held by it: whoever takes them in next is
/// their only holder and frees them when it lets them go.
template <class T>
QList<Record *> takeRows(SyncTableTemplate<T> *model)
{
    const QList<Record *> taken = model->rows;
    for (Record *row : taken)
        row->unregisterObserver(model);
    model->rows.clear();
    model->map.clear();
    return taken;
}

bool ctrlHeld()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

int intValue(const Document &document, const char *column)
{
    return document.value(QLatin1String(column), 0).toInt();
}

DocumentGraph *link(const QString &layer, const Document &child)
{
    auto *graph = new DocumentGraph;
    graph->setLayer(layer);
    graph->setChildId(child.id());
    graph->setWeight(child.total());
    graph->setVersion(int(child.issueDate().toSecsSinceEpoch()));
    // The column takes no null: a document without a signature gives an empty name.
    graph->insert(QStringLiteral("name"), QString::fromLatin1("", 0).append(child.fiscal ? child.fiscal->signature() : QString()));
    return graph;
}
} // namespace

void DocumentSearchForm::handOver(Document *document)
{
    if (!pos()) {
        qCritical() << objectName() << "POS nije pokrenut, dokument nije predat";
        delete document;
        return;
    }
    pos()->openDocumentModel()->setCurrent(document);
    close();
}

void DocumentSearchForm::resetNumbering(Document *document)
{
    document->setStatus(QStringLiteral("open"));
    for (const char *key : { "code", "number", "fiscal_id", "remote_id" })
        document->remove(QLatin1String(key));
}

void DocumentSearchForm::reverse(Document *document, int sourceId, bool installments)
{
    for (Record *row : qAsConst(document->documentPaymentModel->rows)) {
        auto *payment = static_cast<DocumentPayment *>(row);
        payment->setPrice(-payment->price());
        payment->setReceived(-payment->received());
    }
    for (Record *row : qAsConst(document->documentItemModel->rows)) {
        auto *line = static_cast<DocumentItem *>(row);
        line->setQuantity(-line->quantity());
    }
    if (installments) {
        for (Record *row : qAsConst(document->installmentModel->rows))
            row->insert(QStringLiteral("amount"), -row->value(QStringLiteral("amount")).toDouble());
    }
    document->setDocumentId(sourceId);
}

void DocumentSearchForm::on_nullify_clicked()
{
    Document *document = currentDocument();
    if (!document)
        return;
    const int sourceId = document->id();
    document->dbDetach();
    resetNumbering(document);
    reverse(document, sourceId, false);
    qDebug() << objectName() << "Napravljen storno dokumenta: " << sourceId;
    handOver(document);
}

void DocumentSearchForm::on_duplicate_clicked()
{
    Document *document = currentDocument();
    if (!document) {
        qCritical() << objectName() << "Niste odabrali dokument";
        return;
    }
    document->dbDetach();
    resetNumbering(document);
    qDebug().noquote() << objectName() << "Napravljen duplikat dokumenta:\n"
                       << QString::fromUtf8(document->toJson(QJsonDocument::Indented));
    handOver(document);
}

void DocumentSearchForm::on_reclamation_clicked()
{
    std::unique_ptr<Document> document(currentDocument());
    if (!document) {
        qCritical() << objectName() << "Niste odabrali dokument";
        return;
    }
    DocumentOptionModel *options = DocumentOptionModel::instance();
    Record *option = nullptr;
    if (options->rows.size() == 1) {
        option = options->rows.first();
    } else {
        ModelSelectDialog dialog;
        dialog.setModel(options, 1);
        if (Baza::runDialog(&dialog) != QDialog::Accepted)
            return;
        const int row = dialog.property("index").toModelIndex().row();
        if (row < 0 || row >= options->rows.size()) {
            qDebug() << "invalid list index " << row;
            return;
        }
        option = options->rows.at(row);
    }
    if (!option)
        return;
    const int sourceId = document->id();
    document->dbDetach();
    resetNumbering(document.get());
    document->setDocumentOptionId(option->id());
    reverse(document.get(), sourceId, true);
    qDebug() << objectName() << "Napravljen storno dokumenta: " << sourceId;
    handOver(document.release());
}

void DocumentSearchForm::on_printReceipt_clicked()
{
    const bool ctrl = ctrlHeld();
    Document *document = currentDocument();
    m_table->clearSelection();
    std::unique_ptr<Document> guard(document);
    if (!document) {
        qCritical() << objectName() << "Niste odabrali dokument";
        return;
    }
    const DocumentType *type = document->documentType();
    if (document->status() == QLatin1String("open")) {
        qCritical() << objectName()
                    << QString::fromUtf8("Dokument je otvoren, fiskalizacija je dozvoljena samo na formi za prodaju");
        return;
    }
    if (document->number() == 0 && (type ? type->sync() : 0) == 0) {
        qCritical() << objectName()
                    << QString::fromUtf8("Dokument je je potrebno zaključiti na glavnoj formi da bi dobio redni broj");
        return;
    }
    if (!ctrl && document->fiscalId() != 0) {
        qCritical() << objectName() << "Dokument je vec fiskalizovan";
        return;
    }
    if (type && type->fiscal() == 0) {
        qCritical() << objectName() << "Ova vrsta dokumenta se ne fiskalizuje";
        return;
    }
    qDebug() << objectName() << QString::fromUtf8("Pokrenuta ručna fiskalizacija dokumenta") << document->id();
    if (ctrl)
        document->fiscal->setCorrective(true);
    // The fiscaliser works on the document until it returns; the window keeps it, so a
    // receipt still referring to it never outlives it.
    guard.release();
    document->setParent(this);
    if (pos())
        pos()->fiscalizeDocument(document);
    else
        qCritical() << objectName() << "POS nije pokrenut";
    emit dataChanged();
}

void DocumentSearchForm::on_printTicket_clicked()
{
    std::unique_ptr<Document> document(currentDocument());
    if (!document) {
        qCritical() << objectName() << "Niste odabrali dokument";
        return;
    }
    DocumentPrinter *printer = pos() ? pos()->documentPrinter() : nullptr;
    if (!printer) {
        qCritical() << objectName() << "Document printer not set";
        return;
    }
    printer->printDocument(document.get(), false);
}

void DocumentSearchForm::jobError(Job *job, const QString &text, int id)
{
    job->setLastError(text.arg(id));
    job->setErrorCount(job->errorCount() + 1);
}

void DocumentSearchForm::summary()
{
    auto *job = new Job(QString::fromUtf8("Kreiranje sumarnog računa"));
    // Built in memory only: the sales screen saves it like any document, and the links
    // take its id then. Nothing is left behind when the invoices are refused.
    auto summary = std::make_unique<Document>();
    summary->setTypeId(12);
    const QList<int> ids = selected();
    job->setTotal(ids.size());
    for (int k = 0; k < ids.size(); ++k) {
        const int id = ids.at(k);
        std::unique_ptr<Document> invoice(load(id));
        if (!invoice) {
            jobError(job, QString::fromUtf8("Dokument %1 nije pronađen"), id);
            continue;
        }
        if (invoice->type() != QLatin1String("invoice")) {
            jobError(job, QString::fromUtf8("Dokument %1 nije vrsta dokumenta 'invoice'"), id);
            continue;
        }
        if (invoice->status() != QLatin1String("ok")) {
            jobError(job, QString::fromUtf8("Dokument %1 nema status 'ok'"), id);
            continue;
        }
        if (!invoice->fiscal || invoice->fiscal->signature().isEmpty()) {
            jobError(job, QString::fromUtf8("Dokument %1 nije fiskalzovan 'ok'"), id);
            continue;
        }
        if (k == 0) {
            summary->setCustomerId(invoice->customerId());
        } else if (invoice->customerId() != summary->customerId()) {
            jobError(job, QString::fromUtf8("Dokument %1 nema istog kupca kao početni dokument"), id);
            continue;
        }
        summary->documentGraphModel->add(link(QStringLiteral("summary"), *invoice));
        const QList<Record *> lines = takeRows(invoice->documentItemModel);
        const QList<Record *> payments = takeRows(invoice->documentPaymentModel);
        for (Record *row : lines) {
            row->dbDetach();
            summary->documentItemModel->merge(static_cast<DocumentItem *>(row));
        }
        for (Record *row : payments) {
            row->dbDetach();
            summary->documentPaymentModel->merge(static_cast<DocumentPayment *>(row));
        }
        job->nextTask();
    }
    const bool gathered = summary->documentGraphModel->rowCount() > 0;
    job->finish();
    job->release();
    if (gathered)
        handOver(summary.release());
}

void DocumentSearchForm::errorCorrective()
{
    auto *job = new Job(QString::fromUtf8("Kreiranje korektivnog fiskalnog računa"));
    const QList<int> ids = selected();
    std::unique_ptr<Document> source(ids.size() == 1 ? load(ids.first()) : nullptr);
    if (!source) {
        job->setLastError(QStringLiteral("Potrebno je odabrati 1 dokument"));
        job->setErrorCount(1);
        job->finish();
        job->release();
        return;
    }
    std::unique_ptr<Document> copy(source->duplicate());
    copy->setTypeId(14);
    copy->dbSave();
    copy->documentGraphModel->add(link(QStringLiteral("error_corrective"), *source));
    copy->documentGraphModel->setDocumentId(copy->id());
    if (!copy->documentGraphModel->dbSave())
        qCritical() << objectName() << "Veza korektivnog dokumenta nije sačuvana" << copy->id();
    job->finish();
    job->release();
    handOver(copy.release());
}

void DocumentSearchForm::previewReport(int report)
{
    const QList<int> ids = selected();
    for (int id : ids) {
        if (report == 0) {
            std::unique_ptr<Document> document(load(id));
            if (document && document->documentType())
                report = document->documentType()->report();
        }
        auto *template_ = static_cast<Report *>(ReportModel::instance()->map.value(report));
        if (!template_) {
            qCritical() << "ERROR report " << report;
            continue;
        }
        template_->preview(id);
    }
}

void DocumentSearchForm::on_preview_clicked()
{
    previewReport(0);
}

bool DocumentSearchForm::confirm(const QString &question, const QString &yes)
{
    QMessageBox box(QMessageBox::Question, tr("Izmjena dokumenta"), question, QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(yes);
    box.button(QMessageBox::No)->setText(tr("Odustani"));
    return Baza::runDialog(&box) == QMessageBox::Yes;
}

void DocumentSearchForm::on_markOK_clicked()
{
    std::unique_ptr<Document> document(currentDocument());
    if (!document)
        return;
    const QString status = document->status();
    if (ctrlHeld()) {
        if (status == QLatin1String("open")) {
            qCritical() << tr("Dokument je već označen kao otvoren");
            return;
        }
        if (!confirm(tr("Da li želite da otvorite dokument?\n(Potrebno je resetovati aplikaciju da bi se pojavio u "
                        "listama)"),
                     tr("Otvoriti dokument")))
            return;
        document->setStatus(QStringLiteral("open"));
        qDebug() << "MarkOpen" << *document;
    } else {
        if (status == QLatin1String("ok")) {
            qCritical() << tr("Dokument je već označen kao završen");
            return;
        }
        if (status == QLatin1String("open")) {
            qCritical() << tr("Otvorene dokumente možete zaključiti preko glavne forme za prodaju");
            return;
        }
        if (!confirm(tr("Da li želite da zaključite dokument?\nDokument će se uključiti u pregled prodaje"),
                     tr("Zaključi dokument")))
            return;
        document->setStatus(QStringLiteral("ok"));
        document->generateDocumentNumber();
        qDebug() << "MarkOK" << *document;
    }
    document->dbSave();
    emit dataChanged();
}

void DocumentSearchForm::on_markFiscal_clicked()
{
    std::unique_ptr<Document> document(currentDocument());
    if (!document)
        return;
    if (ctrlHeld()) {
        if (document->fiscalId() == 0) {
            qCritical() << tr("Dokument je već NEfiskalizovan");
            return;
        }
        if (!confirm(tr("Da li želite da označite dokument kao NEfiskalizovan?"), tr("Označi NEfiskalizovan")))
            return;
        document->setFiscalId(0);
        qDebug() << "MarkNonFiscal" << *document;
    } else {
        if (document->fiscalId() != 0) {
            qCritical() << tr("Dokument je već fiskalizovan");
            return;
        }
        if (!confirm(tr("Da li želite da označite dokument kao fiskalizovan?"), tr("Označi fiskalizovan")))
            return;
        document->setFiscalId(-1);
        qDebug() << "MarkFiscal" << *document;
    }
    document->dbSave();
    emit dataChanged();
}

void DocumentSearchForm::on_markRemoteId_clicked()
{
    std::unique_ptr<Document> document(currentDocument());
    if (!document)
        return;
    const int remoteId = intValue(*document, "remote_id");
    if (ctrlHeld()) {
        if (remoteId == 0) {
            qCritical() << tr("Dokument nije sinhronizovan");
            return;
        }
        if (!confirm(tr("Da li želite da označite dokument kao NEsinhronizovan?"), tr("Označi kao NEsihronizovan")))
            return;
        document->insert(QStringLiteral("remote_id"), QVariant());
        qDebug() << "UnarkRemoteId" << *document;
    } else {
        if (remoteId != 0) {
            qCritical() << tr("Dokument je već sinhronizovan");
            return;
        }
        if (!confirm(tr("Da li želite da označite dokument kao sinhronizovan?"), tr("Označi kao sihronizovan")))
            return;
        document->insert(QStringLiteral("remote_id"), -1);
        qDebug() << "MarkRemoteId" << *document;
    }
    document->dbSave();
    emit dataChanged();
}

void DocumentSearchForm::on_generateCode_clicked()
{
    std::unique_ptr<Document> document(currentDocument());
    if (!document)
        return;
    if (intValue(*document, "number") != 0) {
        qCritical() << tr("Dokument ima generisan broj");
        return;
    }
    if (!confirm(tr("Da li želite da generišete broj za dokument?"), tr("Generiši broj dokumenta")))
        return;
    document->generateDocumentNumber();
    document->dbSave();
    emit dataChanged();
}

void DocumentSearchForm::on_markDeleted_clicked()
{
    std::unique_ptr<Document> document(currentDocument());
    if (!document)
        return;
    if (document->status() == QLatin1String("deleted")) {
        qCritical() << tr("Dokument je već označen kao obrisan");
        return;
    }
    if (!document->code().isEmpty()) {
        qCritical() << tr("Dokument je iskoristio redni broj, ne može se obrisati.");
        return;
    }
    if (document->fiscalId() != 0 || intValue(*document, "remote_id") != 0) {
        qCritical() << tr("Dokument je fiskalizovan, ne može se obrisati.");
        return;
    }
    if (!confirm(tr("Da li želite da obrišete dokument?\nDokument se neće uključiti u pregled prodaje"),
                 tr("Obriši dokument")))
        return;
    document->setStatus(QStringLiteral("deleted"));
    qDebug() << "MarkDeleted" << *document;
    document->dbSave();
    emit dataChanged();
}

void DocumentSearchForm::on_remove_clicked()
{
    qDebug() << "Pokrenuto brisanje dokumenata ";
    const QList<int> ids = selected();
    for (int id : ids) {
        SqlQuery update { QSqlDatabase() };
        update.prepare(QStringLiteral("update document set status = 'deleted' where id = :pId"));
        update.bindValue(QStringLiteral(":pId"), id);
        SqlQuery type { QSqlDatabase() };
        type.prepare(QStringLiteral("SELECT type FROM document WHERE id = :pId"));
        type.bindValue(QStringLiteral(":pId"), id);
        if (type.exec() && type.next() && type.value(0).toString() == QLatin1String("invoice")) {
            qCritical() << "Brisanje nije dozvoljeno za dokument " << id;
            continue;
        }
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("Brisanje dokumenta"));
        box.setInformativeText(QStringLiteral("Da li ste sigurni da zelite da obrisete dokument id = %1?").arg(id));
        QPushButton *remove = box.addButton(QString::fromUtf8("obriši"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("odustani"), QMessageBox::RejectRole);
        Baza::runDialog(&box);
        if (box.clickedButton() != remove)
            continue;
        if (update.exec())
            qDebug() << "Obrisan dokument " << id;
        else
            qCritical() << "Greska brisanja dokumenta id = " << id << update.lastError().text();
    }
    filterReload();
}

void DocumentSearchForm::on_findCustomer_clicked()
{
    SubjectSearchForm search;
    if (Baza::runDialog(&search) != QDialog::Accepted)
        return;
    selectedCustomer = search.subject;
    if (selectedCustomer)
        m_customer->setText(selectedCustomer->name());
    else
        m_customer->clear();
    filterReload();
}

void DocumentSearchForm::exportDocuments()
{
    // Nothing selected used to write a workbook of the header row alone, without a word.
    const QList<int> ids = selected();
    if (ids.isEmpty()) {
        qCritical() << objectName() << "Niste odabrali dokument";
        return;
    }
    auto *job = new Job(QString::fromUtf8("Listing računa"));
    QStandardItemModel rows;
    rows.setHorizontalHeaderLabels({ "ID", "Vrsta", "Broj", "Datum", "Kupac", "Kontakt", "IDS", "Opis",
                                     QString::fromUtf8("Količina"), "Cijena", "Popust", "Ukupno", "Status", "Potpis",
                                     "Fiskalni kod", "Fiskalni broj" });
    for (int id : ids) {
        std::unique_ptr<Document> document(load(id));
        if (!document)
            continue;
        const DocumentType *type = document->documentType();
        const bool fiscal = document->fiscal && document->fiscal->saveState() != Record::New;
        for (Record *row : qAsConst(document->documentItemModel->rows)) {
            const auto *line = static_cast<DocumentItem *>(row);
            const int places = DocumentItem::priceDecimalView;
            const QStringList cells {
                QString::number(document->id()),
                type ? type->name() : QString(),
                QString::number(document->number()),
                // Local time, as the list shows it; the workbook makes a date cell of it.
                document->issueDate().toLocalTime().toString(Qt::ISODate).left(19),
                document->customerName(),
                document->contact() ? document->contact()->name() : QString(),
                QString::number(line->id()),
                line->description(),
                QString::number(line->quantity(), 'f', DocumentItem::quantityDecimal),
                QString::number(line->price(), 'f', places),
                QString::number(line->discount(), 'f', places),
                QString::number(line->total(), 'f', places),
                document->status(),
                fiscal ? document->fiscal->signature() : QString(),
                fiscal ? document->fiscal->code() : QString(),
                fiscal ? document->fiscal->number() : QString(),
            };
            QList<QStandardItem *> items;
            for (const QString &cell : cells)
                items << new QStandardItem(cell);
            rows.appendRow(items);
        }
    }
    TableView view;
    view.setModel(&rows);
    view.setSaveName(QStringLiteral("listing"));
    view.setProperty("open", true);
    view.exportData();
    if (exportPause > 0) {
        QEventLoop wait;
        QTimer::singleShot(exportPause, &wait, &QEventLoop::quit);
        wait.exec();
    }
    job->finish();
    job->release();
}
