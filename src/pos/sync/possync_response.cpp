// Applying the back-office server's replies to the local tables.
#include "possync.h"
#include "pushbatch.h"

#include "backofficemessages.h"

#include "core/job.h"
#include "db/baza.h"
#include "db/fiscal.h"
#include "db/taxexemptmodel.h"
#include "fiscal/framework/fiscalizer.h"
#include "gui/jsonarraytablemodel.h"
#include "gui/jsonselector.h"
#include "net/updater.h"
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"
#include "trade/catalogue/collectiongraphmodel.h"
#include "trade/catalogue/collectionitemmodel.h"
#include "trade/catalogue/collectionmodel.h"
#include "trade/catalogue/file.h"
#include "trade/catalogue/filemodel.h"
#include "trade/catalogue/itembarcode.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/catalogue/itemgraphmodel.h"
#include "trade/catalogue/itemimagemodel.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documentoptionmodel.h"
#include "trade/documents/documenttype.h"
#include "trade/partners/deliverytypemodel.h"
#include "trade/partners/itemstock.h"
#include "trade/partners/itemstockmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectgraphmodel.h"
#include "trade/partners/subjectmodel.h"
#include "trade/payments/paymentterminalmodel.h"
#include "trade/payments/paymenttypemodel.h"
#include "trade/users/shift.h"
#include "trade/users/usermodel.h"

#include <QDebug>
#include <QJsonArray>
#include <QMessageBox>

#include "core/systemclock.h"

namespace {
QString errorText(const QJsonObject &object)
{
    return object.value(QStringLiteral("error")).toObject().value(QStringLiteral("text")).toString();
}

/// A push confirmation without a remote id: the server refused the row; logged with its
/// reason and the query that failed there.
bool refusedConfirmation(const QString &name, const QJsonObject &element, const char *failed)
{
    if (element.value(QStringLiteral("remote_id")).toInt() != 0)
        return false;
    qWarning() << name << failed << element.value(QStringLiteral("id")).toInt() << errorText(element) << "\r\n u upitu \r\n"
               << element.value(QStringLiteral("error")).toObject().value(QStringLiteral("query")).toString();
    return true;
}

/// Server lists that must never empty a whole local table (the users, the cards).
bool refusedEmptyReplace(const QString &member, const QJsonArray &rows, bool replace)
{
    if (!replace || !rows.isEmpty())
        return false;
    for (const BackOfficeMessages::ReplyMember &row : BackOfficeMessages::kReplies) {
        if (row.neverEmptied && member == QLatin1String(row.member))
            return true;
    }
    return false;
}

/// The members of a reply that came in another form than their own: each reads as empty.
/// The tables say so themselves when they are merged.
QStringList posSyncMistypedMembers(const QJsonObject &jo, const QString &command)
{
    using namespace BackOfficeMessages;
    QStringList mistyped;
    for (const ReplyMember &row : kReplies) {
        if (!appliesTo(row, command) || row.handler == Handler::Merge || row.handler == Handler::Fiscalised
            || (row.form != Form::Object && row.form != Form::Array && row.form != Form::ObjectOrArray))
            continue;
        const QJsonValue value = jo.value(QLatin1String(row.member));
        if (!value.isUndefined() && !value.isNull() && !hasForm(row, value))
            mistyped << QLatin1String(row.member);
    }
    return mistyped;
}

// Only some job names show the command ("%3"); the others take the two counts alone.
QString posSyncMergeJobName(const QString &jobName, int before, int received, const QString &command)
{
    const QString name = jobName.arg(before).arg(received);
    return jobName.contains(QLatin1String("%3")) ? name.arg(command) : name;
}
} // namespace

template<class Model>
int PosSync::mergeTable(Model *model, const QJsonObject &jo, const QString &member, const QString &jobName,
                        const QString &command, bool replace, bool loadJson, bool countInJob)
{
    if (!model || !jo.contains(member))
        return 0;
    const QJsonValue value = jo.value(member);
    // A member that is no array (the single "subject" of a push reply) reads as an empty
    // one; it never empties a local table.
    if (!value.isArray()) {
        if (!BackOfficeMessages::readsSingly(command, member))
            qWarning() << objectName() << "Clan" << member << "nije niz; preskacem";
        onOwnThread([&] {
            auto *job = new Job(posSyncMergeJobName(jobName, model->rowCount(), 0, command));
            job->finish();
            job->release();
        });
        return 0;
    }
    const QJsonArray rows = value.toArray();
    if (refusedEmptyReplace(member, rows, replace)) {
        qWarning() << objectName() << "Prazna lista" << member << "ne brise lokalnu tabelu";
        return 1;
    }
    Job *job = nullptr;
    onOwnThread([&] {
        job = new Job(posSyncMergeJobName(jobName, model->rowCount(), rows.size(), command));
        model->job = job;
    });
    if (!job)
        return 0;
    auto merge = [&] {
        if constexpr (std::is_same_v<Model, SubjectModel> || std::is_same_v<Model, SubjectGraphModel>
                      || std::is_same_v<Model, ItemModel> || std::is_same_v<Model, ItemGraphModel>
                      || std::is_same_v<Model, ItemImageModel> || std::is_same_v<Model, DocumentOptionModel>
                      || std::is_same_v<Model, CardModel>)
            loadJson ? model->loadJson(rows, replace) : model->update(rows, replace);
        else
            model->update(rows, replace);
    };
    // The large tables merge from this thread, so that the model runs the merge in slices
    // and the screen stays live; their update is a plain merge. The others, whose update
    // reads or rebuilds the model's own indexes too, merge on the engine's thread.
    if constexpr (std::is_same_v<Model, ItemModel> || std::is_same_v<Model, ItemBarcodeModel>
                  || std::is_same_v<Model, SubjectModel>)
        merge();
    else
        onOwnThread(merge);
    int errors = 0;
    onOwnThread([&] {
        model->job = nullptr;
        if (countInJob)
            job->setErrorCount(model->errorCount);
        else
            errors = model->errorCount;
        job->finish();
        job->release();
    });
    return errors;
}

int PosSync::readStore(const QJsonObject &store)
{
    int errors = 0;
    const int received = store.value(QStringLiteral("id")).toInt();
    if (received != 0 && received != storeId()) {
        qCritical() << objectName() << "Aplikacija je podešena na pogrešan magacin" << storeId() << " umjesto "
                    << received;
        // Moving every local row to another store is not done on the server's word alone;
        // without a screen nobody can agree.
        bool confirmed = false;
        if (Baza::canShowDialogs()) {
            QMessageBox box(QMessageBox::Question, QStringLiteral("Sinhronizacija"),
                            tr("Server javlja magacin %1, a aplikacija je podešena na %2.\nPrebaciti lokalne podatke "
                               "na magacin %1?")
                                .arg(received)
                                .arg(storeId()),
                            QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            confirmed = Baza::runDialog(&box) == QMessageBox::Yes;
        }
        if (confirmed) {
            Updater::instance()->migrateStore(storeId(), received);
        } else {
            qCritical() << objectName() << "Prebacivanje na magacin" << received << "nije potvrdjeno";
            errors = 1;
        }
    }
    Subject subject;
    subject.insert(QStringLiteral("id"), storeId() ? storeId() : -1);
    for (const char *key : { "name", "code", "vat", "status" })
        subject.insert(QLatin1String(key), store.value(QLatin1String(key)).toVariant().toString());
    subject.insert(QStringLiteral("address"), store.value(QStringLiteral("adress")).toVariant().toString());
    subject.insert(QStringLiteral("type"), QStringLiteral("store"));
    Subject &current = storeSubject();
    if (current.id()) {
        subject.setSaveState(Record::Changed);
        if (!(subject > current))
            return errors;
    }
    qDebug() << "Ažuriram podatke o lokaciji";
    // Without a configured store the row would land under id -1: keep it in memory only.
    if (storeId() && !subject.dbSave())
        ++errors;
    current = subject;
    emit storeIdChanged(subject.id());
    return errors;
}

int PosSync::confirmShifts(const QJsonArray &elements)
{
    int errors = 0;
    for (const QJsonValue &value : elements) {
        const QJsonObject element = value.toObject();
        const int id = element.value(QStringLiteral("id")).toInt();
        const int remoteId = element.value(QStringLiteral("remote_id")).toInt();
        if (refusedConfirmation(objectName(), element, "Sinhronizacija smjene nije uspjela id: \r\n")) {
            ++errors;
        } else if (Shift *shift = m_sentShifts.take(id)) {
            if (m_readingPushes)
                m_shiftClaims.confirmedWhileReading.insert(id);
            shift->insert(QStringLiteral("remote_id"), remoteId);
            shift->insert(QStringLiteral("remote_version"), SystemClock::currentSecsSinceEpoch());
            if (!shift->dbUpdate())
                ++errors;
            delete shift;
        } else {
            ++errors;
            qWarning() << objectName() << "Sinhronizovana smjena " << id << "koji nije u listi za sinhronizaciju";
        }
    }
    return errors;
}

bool PosSync::sentUnnumbered(const Document *document) const
{
    const Fiscalizer *fiscalizer = Fiscalizer::instance();
    const DocumentType *type = document->documentType();
    return PushBatch::numberAwaited(fiscalizer && fiscalizer->marksDocument(), type ? type->fiscal() : 0,
                                    document->value(QStringLiteral("fiscal_closure_id")).toInt())
        && !PushBatch::holdsNumber(document->value(QStringLiteral("fiscal_id")));
}

int PosSync::confirmDocuments(const QJsonArray &elements)
{
    int errors = 0;
    int toPrint = 0;
    for (const QJsonValue &value : elements) {
        const QJsonObject element = value.toObject();
        const int id = element.value(QStringLiteral("id")).toInt();
        if (refusedConfirmation(objectName(), element, "Sinhronizacija dokumenta nije uspjela id:\r\n")) {
            ++errors;
            continue;
        }
        Document *document = m_sentDocuments.take(id);
        m_sentDocumentPrints.remove(id);
        if (!document) {
            ++errors;
            qWarning() << objectName() << "Sinhronizovan dokument " << id << "koji nije u listi za sinhronizaciju";
            continue;
        }
        if (m_readingPushes)
            m_documentClaims.confirmedWhileReading.insert(id);
        QJsonObject members = element;
        // A number the fiscal record was made with is sealed: the fiscal number, the issuer
        // code and the receipt carry it, and a later registration rebuilds them from it.
        const int serverNumber = members.value(QStringLiteral("number")).toInt();
        if (serverNumber != 0 && document->number() != 0 && serverNumber != document->number() && document->fiscal
            && !(document->fiscal->number().isEmpty() && document->fiscal->signature().isEmpty())) {
            qWarning() << objectName() << "Dokument" << id << "je fiskalizovan pod brojem" << document->number()
                       << ", broj servera" << serverNumber << "se ne upisuje";
            members.remove(QStringLiteral("number"));
        }
        if (applyServerMembers(document, members) && id == m_awaitingPrintId) {
            toPrint = id;
            m_awaitingPrintId = 0;
        }
        // The copy the back office holds went without its number: the mark goes first, so
        // the document is sent again once numbered, even when the till stops right after.
        const bool marked = m_markedDocuments.contains(id);
        QString markError;
        if (!PushBatch::noteConfirmed(Baza::instance()->threadConnection(), id, sentUnnumbered(document), marked,
                                      &markError)) {
            // Left unconfirmed here, it goes again with the next push, whose copy wins.
            qWarning() << objectName() << "Oznaka za ponovno slanje dokumenta" << id << "nije upisana:" << markError;
            ++errors;
            delete document;
            releaseObserved(id);
            continue;
        }
        if (marked && !sentUnnumbered(document))
            m_markedDocuments.remove(id);
        if (!document->dbUpdate())
            ++errors;
        delete document;
        releaseObserved(id);
    }
    if (toPrint) {
        qDebug() << "Automatska stampa nakon sinhronizacije - dokument: " << toPrint;
        emit doPrintDocumentId(toPrint, true, false);
    }
    return errors;
}

template<class T, class Model>
int PosSync::storePushed(const QJsonValue &value, Model *model)
{
    // Anything but the saved row would store an empty record.
    if (!value.isObject())
        return 1;
    const QJsonObject object = value.toObject();
    if (object.contains(QStringLiteral("error"))) {
        setLastError(errorText(object));
        return 1;
    }
    auto *record = new T;
    record->loadJsonObject(object);
    if (!record->dbSave()) {
        delete record;
        return 1;
    }
    model->add(record, false);
    return 0;
}

int PosSync::readResponse(QJsonObject jo, QString command)
{
    qDebug() << objectName() << "Lokacija: " << jo.value(QStringLiteral("id")).toInt()
             << jo.value(QStringLiteral("name")).toString();
    if (jo.contains(QStringLiteral("error"))) {
        onOwnThread([&] { setLastError(errorText(jo)); });
        return 1;
    }
    for (const QString &member : posSyncMistypedMembers(jo, command))
        qWarning() << objectName() << "Clan" << member << "je pogresnog tipa i cita se kao prazan";
    if (jo.contains(QStringLiteral("message")))
        qWarning() << objectName() << jo.value(QStringLiteral("message")).toString();
    int errors = 0;
    const QJsonObject time = jo.value(QStringLiteral("time")).toObject();
    if (time.contains(QStringLiteral("error"))) {
        onOwnThread([&] { setLastError(errorText(time)); });
        errors = 1;
    }
    if (jo.contains(QStringLiteral("store")))
        onOwnThread([&] { errors += readStore(jo.value(QStringLiteral("store")).toObject()); });

    const bool replace = BackOfficeMessages::replacesTables(command);
    // The partners the till entered itself and the barcodes it added, which the server does
    // not have yet, stay.
    if (replace && jo.value(QStringLiteral("subject")).isArray())
        jo.insert(QStringLiteral("subject"), keepLocalSubjects(jo.value(QStringLiteral("subject")).toArray()));
    if (replace && jo.value(QStringLiteral("item_barcode")).isArray())
        jo.insert(QStringLiteral("item_barcode"),
                  keepUnsentBarcodes(jo.value(QStringLiteral("item_barcode")).toArray()));
    for (const BackOfficeMessages::ReplyMember &row : BackOfficeMessages::kReplies) {
        if (row.handler == BackOfficeMessages::Handler::Merge && BackOfficeMessages::appliesTo(row, command))
            errors += mergeMember(row, jo, command, replace);
    }
    // A clone carries tables only: the collection tree is built again from them.
    if (replace) {
        onOwnThread([this] { collectionModel()->loadTree(); });
        return errors;
    }
    onOwnThread([&] { errors += readCommandReply(jo, command); });
    return errors;
}

int PosSync::mergeMember(const BackOfficeMessages::ReplyMember &row, const QJsonObject &jo, const QString &command,
                         bool replace)
{
    return row.table ? (this->*row.table)({ row, jo, command, replace }) : 0;
}

template <class Model>
int PosSync::mergeInto(Model *model, const BackOfficeMessages::TableReply &reply)
{
    const BackOfficeMessages::ReplyMember &row = reply.row;
    const QString member = QLatin1String(row.member);
    const QString job = QString::fromUtf8(row.jobName);
    const bool loadJson = row.merge == BackOfficeMessages::Merge::LoadJson;
    const bool onJob = row.errorsOnJob;
    return mergeTable(model, reply.reply, member, job, reply.command, reply.replace, loadJson, onJob);
}

int PosSync::mergeSubjects(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(subjectModel(), reply);
}

int PosSync::mergeSubjectGraph(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(subjectGraphModel(), reply);
}

int PosSync::mergePaymentTypes(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(paymentTypeModel(), reply);
}

int PosSync::mergeDiscounts(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(discountModel(), reply);
}

int PosSync::mergeTaxes(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(taxModel(), reply);
}

int PosSync::mergeTaxExemptions(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(taxExemptModel(), reply);
}

int PosSync::mergeCollections(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(collectionModel(), reply);
}

int PosSync::mergeItems(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(itemModel(), reply);
}

int PosSync::mergeItemGraph(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(itemGraphModel(), reply);
}

int PosSync::mergeItemImages(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(itemImageModel(), reply);
}

int PosSync::mergeDocumentOptions(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(documentOptionModel(), reply);
}

int PosSync::mergeDeliveryTypes(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(deliveryTypeModel(), reply);
}

int PosSync::mergeUsers(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(userModel(), reply);
}

int PosSync::mergePaymentTerminals(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(paymentTerminalModel(), reply);
}

int PosSync::mergeCollectionGraph(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(collectionGraphModel(), reply);
}

int PosSync::mergeItemStock(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(itemStockModel(), reply);
}

int PosSync::mergeItemBarcodes(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(itemBarcodeModel(), reply);
}

int PosSync::mergeCollectionItems(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(collectionItemModel(), reply);
}

int PosSync::mergeCards(const BackOfficeMessages::TableReply &reply)
{
    return mergeInto(cardModel(), reply);
}

int PosSync::readCommandReply(const QJsonObject &jo, const QString &command)
{
    int errors = 0;
    for (const BackOfficeMessages::ReplyMember &row : BackOfficeMessages::kReplies) {
        if (row.command && command == QLatin1String(row.command) && jo.contains(QLatin1String(row.member)))
            errors += applyMember(row, jo.value(QLatin1String(row.member)));
    }
    return errors;
}

int PosSync::applyMember(const BackOfficeMessages::ReplyMember &row, const QJsonValue &value)
{
    return row.apply ? (this->*row.apply)(value) : 0;
}

int PosSync::takePushedSubject(const QJsonValue &value)
{
    return storePushed<Subject>(value, subjectModel());
}

int PosSync::takePushedBarcode(const QJsonValue &value)
{
    return storePushed<ItemBarcode>(value, itemBarcodeModel());
}

int PosSync::takeShiftConfirmations(const QJsonValue &value)
{
    return confirmShifts(value.toArray());
}

int PosSync::takeDocumentConfirmations(const QJsonValue &value)
{
    return confirmDocuments(value.toArray());
}

int PosSync::takeEstimate(const QJsonValue &value)
{
    return loadWithJob(QStringLiteral("Ucitavanje dokumenta"), value);
}

int PosSync::takeProinvoice(const QJsonValue &value)
{
    return loadWithJob(QStringLiteral("Ucitavanje Predračuna"), value);
}

int PosSync::takeFile(const QJsonValue &value)
{
    return storeFile(value);
}

int PosSync::takeInvoice(const QJsonValue &value)
{
    return loadInvoice(value);
}

int PosSync::takeServices(const QJsonValue &value)
{
    return readOffered(value, true);
}

int PosSync::takeDocuments(const QJsonValue &value)
{
    return readOffered(value, false);
}

int PosSync::takeRemoteStock(const QJsonValue &value)
{
    return takeStock(value.toArray());
}

int PosSync::takePulledCard(const QJsonValue &value)
{
    return value.isObject() ? takeCard(value.toObject()) : 0;
}

int PosSync::loadInvoice(const QJsonValue &invoice)
{
    if (invoice.isObject())
        loadDocumentFromJson(document(), invoice.toObject());
    else if (invoice.isArray())
        qCritical() << objectName() << "treba napraviti formu za izbor - broj dokumenata " << invoice.toArray().size();
    return 0;
}

int PosSync::takeStock(const QJsonArray &entries)
{
    QList<ItemStock *> stock;
    for (const QJsonValue &value : entries) {
        if (!value.isObject()) {
            qWarning() << objectName() << "Zaliha koja nije objekat je preskocena";
            continue;
        }
        auto *entry = new ItemStock;
        entry->loadJsonObject(value.toObject());
        stock.append(entry);
    }
    remoteStockModel()->setStockList(stock);
    return 0;
}

int PosSync::loadWithJob(const QString &jobName, const QJsonValue &value)
{
    if (!value.isObject())
        return 0;
    Job *job = new Job(jobName);
    loadDocumentFromJson(document(), value.toObject());
    job->finish();
    job->release();
    return 0;
}

int PosSync::readOffered(const QJsonValue &value, bool service)
{
    if (value.isNull() || value.isUndefined())
        return 0;
    Document *current = document();
    int errors = 0;
    if (value.isArray()) {
        for (const QJsonValue &chosen : chooseOffered(value.toArray(), service))
            loadDocumentFromJson(current, chosen.toObject());
    } else {
        const QJsonObject object = value.toObject();
        if (object.contains(QStringLiteral("error"))) {
            setLastError(tr("Greska citanja kartice: %1").arg(errorText(object)));
            errors = 1;
        } else {
            loadDocumentFromJson(current, object);
        }
    }
    if (current && current->documentItemModel)
        current->documentItemModel->clearEmptyDiscounts();
    return errors;
}

QJsonArray PosSync::chooseOffered(const QJsonArray &offered, bool service)
{
    // Without a screen nobody can choose.
    if (!Baza::canShowDialogs()) {
        qWarning() << objectName() << "Izbor dokumenata nije moguc bez ekrana" << offered.size();
        return {};
    }
    JSONArrayTableModel model;
    model.setJsonArray(offered);
    if (service) {
        model.setColumns({ QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("number"), QStringLiteral("date"),
                           QStringLiteral("name"), QStringLiteral("note"), QStringLiteral("total") });
        model.setLabels({ QStringLiteral("id"), QStringLiteral("Šifra"), QStringLiteral("Broj"), QStringLiteral("Datum"),
                          QStringLiteral("Ime"), QStringLiteral("Napomena"), QStringLiteral("Ukupno") });
    } else {
        model.setColumns({ QStringLiteral("id"), QStringLiteral("store_name"), QStringLiteral("code"),
                           QStringLiteral("issue_date"), QStringLiteral("customer_name"), QStringLiteral("note"),
                           QStringLiteral("total") });
        model.setLabels({ QStringLiteral("id"), QStringLiteral("Magacin"), QStringLiteral("Šifra"), QStringLiteral("Datum"),
                          QStringLiteral("Ime"), QStringLiteral("Napomena"), QStringLiteral("Ukupno") });
    }
    JSONSelector selector;
    selector.setModel(&model);
    if (service)
        selector.setSelectionMode(QAbstractItemView::SingleSelection);
    if (Baza::runDialog(&selector) != QDialog::Accepted)
        return {};
    // A service order is taken only when exactly one was chosen.
    if (service && selector.selected.size() != 1)
        return {};
    return selector.selected;
}

int PosSync::storeFile(const QJsonValue &value)
{
    if (!value.isObject())
        return 0;
    const QJsonObject object = value.toObject();
    const QByteArray data = QByteArray::fromBase64(object.value(QStringLiteral("data")).toString().toLatin1());
    FileModel *files = FileModel::instance();
    File *file = static_cast<File *>(files->map.value(object.value(QStringLiteral("id")).toInt()));
    const bool known = file;
    if (!known)
        file = new File;
    file->loadJsonObject(object);
    file->setModified(QDateTime::fromSecsSinceEpoch(object.value(QStringLiteral("modified")).toVariant().toLongLong()));
    file->setData(data);
    file->setSize(data.size());
    // saveIn refuses a name that would lead out of the folder.
    if (file->saveIn(QStringLiteral("data/image/"))) {
        qDebug() << "Fajl sacuvan " << file->id();
        if (!known)
            files->add(file, false);
    } else {
        qCritical() << "FAJL NIJE SACUVAN" << object.value(QStringLiteral("id")).toInt();
        if (!known)
            delete file;
    }
    return 0;
}

int PosSync::takeCard(const QJsonObject &object)
{
    if (object.contains(QStringLiteral("error"))) {
        setLastError(tr("Greska citanja kartice: %1").arg(errorText(object)));
        return 1;
    }
    auto *card = new Card;
    card->loadJsonObject(object);
    Card stored;
    stored.dbSelect(card->id());
    if (stored.id() == 0 || stored.id() != card->id()) {
        if (!card->dbSave()) {
            delete card;
            setLastError(tr("Greska cuvanja nove kartice"));
            return 0;
        }
    } else {
        qDebug() << "Kartica postoji i lokalno " << stored.id();
        if (*card > stored) {
            qWarning() << "kartica je izmijenjena, potrebno je azurirati" << card->id();
            // The row exists: the save must update it, not insert it a second time.
            card->setSaveState(Record::Changed);
            if (!card->dbSave()) {
                delete card;
                setLastError(tr("Greska cuvanja kartice"));
                return 0;
            }
        }
    }
    setCurrentCard(card);
    return 0;
}
