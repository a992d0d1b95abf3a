#pragma once

#include "db/record.h"
#include "db/schemasteps.h"

#include <QDate>
#include <QDateTime>
#include <QObject>

class AccessModel;
class DocumentSnapshot;
class QSqlDatabase;
class Address;
class Card;
class Contact;
class DeliveryType;
class DocumentGraphModel;
class DocumentItemModel;
class DocumentPayment;
class DocumentPaymentModel;
class PaymentType;
class DocumentType;
class Fiscal;
class InstallmentModel;
class Subject;

/// The sales and stock document (table "document"): one row with everything that hangs
/// off it, its lines, payments, installment plan, access rows and links to other
/// documents, which it owns as Qt child models, its fiscal record, its buyer contact and
/// its delivery address. A getter gives the pending change of its column if there is
/// one, else the stored value (0, "" or a null date for NULL); setters only record pending
/// changes, nothing reaches the database before the document is saved. Every edit of a
/// line, payment or link saves the whole document and validates it again.
///
/// Owns its contact (also one it replaces is freed) and a delivery address it loaded
/// itself; an address handed in through `setDeliveryAddress` stays its caller's. Lives on
/// the thread that made it, normally the GUI thread, and is not locked.
class Document : public QObject, public Record
{
    Q_OBJECT

public:
    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    /// A closed document (status "ok", exactly) is read-only: its line and payment models
    /// refuse edits through their owner record.
    bool readOnly() const override;
    /// Pending changes of any line, payment or installment, else of the row itself; links
    /// and the other children are not asked.
    bool isModified() override;
    /// Takes the row over and loads every child stored for it.
    void loadRecord(QSqlRecord row) override;
    /// Turns the row, its lines, payments, access rows, installments, contact and delivery
    /// address into new records, inserted anew by the next save; the links and the fiscal
    /// data stay with the stored row and leave the document.
    void dbDetach() override;
    /// The row's fields, the lines, payments, installments, access rows and links as
    /// arrays, the fiscal record, the customer, the delivery address and contact as
    /// stored, the referred document when there is a reason, and the totals.
    QJsonObject toJsonObject() const override;
    QString jsonText(bool maskSecrets) const override;
    /// Takes the object's columns of table "document" as pending changes (a member of a
    /// type its column cannot take is dropped, and an "id" never moves a saved document to
    /// another row), merges "documentItem" and "access" into the rows by id and reads
    /// "fiscal" into the fiscal record. An empty object changes nothing.
    void loadJsonObject(QJsonObject object) override;

    /// Numbers a closed document within its type's series and year: the number and the
    /// code (store, type, year, number) are drawn and written by the next save. False when
    /// the document is numbered already, not closed or its store is unknown.
    bool generateDocumentNumber();
    /// Drops a number asked for and not yet drawn: a closing whose save failed goes back
    /// to an open document that the next save must not number.
    void cancelNumbering() { m_numbering = Numbering(); }
    /// How the last `dbSave` ended.
    enum class SaveOutcome { Saved, Failed, Busy, Unknown };
    SaveOutcome lastSaveOutcome() const { return m_saveOutcome; }
    /// The id the last save wrote the row under when its commit's outcome is unknown (the
    /// session was lost on the way): before it is saved again, what the database holds
    /// under that id decides. 0 otherwise.
    int unconfirmedId() const { return m_unconfirmedId; }
    void clearUnconfirmedId() { m_unconfirmedId = 0; }
    enum class Unconfirmed { NotClosed, Closed, Unknown };
    /// What the database holds under `unconfirmedId`: the row stored closed, not stored
    /// closed (the id is then forgotten and the document may be saved again), or nothing
    /// known now (the database cannot be read). NotClosed without an unconfirmed id.
    Unconfirmed readUnconfirmed();
    static constexpr int kLockRetries = 3;
    /// The statements `storedMaximum` reads a series' highest number in a year and the
    /// highest code of the local form by, each from the end of an index that
    /// `ensureNumberingIndexes` makes (one seek a type of the series), with their
    /// placeholders: the numbers' the year (its text on SQLite), the year's bounds and the
    /// series, then on SQLite the series, the year's bounds and the two days around its
    /// edges; the codes' the code's prefix.
    static QString seriesNumberStatement(const QSqlDatabase &db);
    static QString codeNumberStatement(const QSqlDatabase &db);
    /// The start-up step that makes those indexes: on SQLite over expressions, on MariaDB
    /// over hidden virtual columns (the issue date's year, the code up to its number and
    /// that number) that it adds first.
    static SchemaSteps::Outcome ensureNumberingIndexes(const QSqlDatabase &db);
    /// Moves the counter of the document's series and year up to the number the document
    /// carries (its number, or the last part of a code of the local form), when the
    /// counter is behind it: a number the back office gave must not be drawn again here.
    void followCounter();

    int documentId() const;
    QString type() const;
    int typeId() const;
    int number() const;
    QString code() const;
    int userId() const;
    int companyId() const;
    int customerId() const;
    int supplierId() const;
    int locationId() const;
    int contactId() const;
    QDate deliveryDate() const;
    int deliveryAddressId() const;
    QString description() const;
    QString note() const;
    /// Column "status" as text: none, "open", "ok" or "deleted".
    QString status() const;
    int fiscalId() const;
    int remoteId() const;
    int taxExemptId() const;
    /// A column only some installations add; a null date-time elsewhere.
    QDateTime locationDate() const;

    // Looked up by id in the shared models; null for 0 or an id the model lacks.
    Subject *customer() const;
    Subject *company() const;
    Subject *supplier() const;
    Subject *guarantor() const;
    Subject *location() const;
    DeliveryType *deliveryType() const;
    DocumentType *documentType() const;

    /// The buyer contact, owned by the document; null when there is none.
    Contact *contact() const { return m_contact; }
    /// Takes `contact` over, freeing the one held before, and writes its id (NULL for
    /// none or an unsaved contact) into `contact_id`.
    void setContact(Contact *contact);
    /// The delivery address; read from the database on first use when only its id is
    /// known (that one the document frees).
    Address *deliveryAddress();

    /// Empties the document's content: children are deleted from the database at once,
    /// the row's own data goes back to a new document's. The row itself is not saved.
    void clear();
    /// A new, unsaved copy of the stored document read afresh from the database, without
    /// number, code, fiscal data and links; the caller owns it.
    Document *duplicate();

    /// The lines model's total; 0 without a lines model.
    double total() const;
    /// The lines' discount amounts summed.
    double discount() const;
    /// The lines' tax summed.
    double taxValue() const;
    /// The lines' totals without tax summed.
    double totalTaxFree() const;
    /// What the tax-exempt lines would have carried as tax.
    double totalExempt() const;
    /// Some line has a quantity to deliver.
    bool needDelivery() const;
    /// The customer's name; "" without customer.
    QString customerName() const;
    /// The location subject's code and name; "" without location.
    QString locationCode() const;
    QString locationName() const;
    /// The buyer contact as a block of lines: the name, then address, personal number,
    /// phone, identity card and approval number where they are filled.
    QString contactInfo() const;
    /// One letter for the largest fiscal payment type of the payments ("G" cash, "O",
    /// "C", "K" card, "V" transfer, "?" beyond); "" without payments.
    QString paymentType() const;
    /// "Odloženo plaćanje:" and one entry per run of equal installment amounts; "" without
    /// installments.
    QString installmentInfo() const;

    /// The document's lines, a child of the document.
    DocumentItemModel *documentItemModel = nullptr;
    /// The documents this one refers to, a child of the document.
    DocumentGraphModel *documentGraphModel = nullptr;
    /// The payments, a child of the document, which is their owner record.
    DocumentPaymentModel *documentPaymentModel = nullptr;
    /// The installment plan, a child of the document.
    InstallmentModel *installmentModel = nullptr;
    /// Passages recorded against the document, a child of the document.
    AccessModel *accessModel = nullptr;
    /// The result of fiscalising the document, owned by it; stored under its id.
    Fiscal *fiscal = nullptr;

    /// What the last validation found per aspect: 1 ready, 0 empty, -1 error.
    int itemsState = 0;
    int paymentsState = 0;
    int noteState = 0;
    int installmentState = 0;
    int customerState = 0;
    int contactState = 0;
    int deliveryState = 0;

signals:
    /// Emitted after every validation, whatever its result.
    void validated();
    /// The result of every validation: true when the document may be closed.
    void documentReady(bool ready);
    void documentEmpty();

public slots:
    /// Checks the document aspect by aspect, keeps the outcome in the state members and
    /// emits `documentReady` with it, then `validated`.
    bool isValid() override;
    /// Hands the new document to the document factory for its defaults; without a
    /// factory it keeps what the constructor gave it.
    void init();
    /// A line, a payment or an installment; links and access rows do not count.
    bool hasRecords();
    /// A line, payment or link changed: the document is saved and validated again.
    void onChildModelChanged();
    /// The sum of the payments' prices, rounded to cents as a whole.
    double paymentAcceptedTotal();
    /// Writes the row and every child in one transaction. A failure rolls it all back and
    /// leaves every record as before the save (pending changes stay), so a later save
    /// writes everything. A deadlock's victim is retried whole, from the same starting
    /// point, up to `kLockRetries` times; a lock wait that ran out (the session waits
    /// `Baza::kLockWaitSeconds`) ends the save as `SaveOutcome::Busy` at once.
    bool dbSave() override;
    /// Deletes the row with its lines and their discount rows, payments, instalments,
    /// links and access rows, in one transaction: the schema's cascades do not act where
    /// foreign keys are off (SQLite). A document with a fiscal row is refused, as the
    /// schema's restriction refuses it, so no fiscal record is lost.
    bool dbDelete() override;
    /// The document's own description, else its lines' ("first (+n artikala)").
    QString anyDescription();
    void setFiscalId(int fiscalId);
    void setRemoteId(int remoteId);
    void setFiscalClosureId(int fiscalClosureId);
    void setCompanyId(int companyId);
    void setCustomerId(int customerId);
    void setGuarantorId(int guarantorId);
    void setSupplierId(int supplierId);
    /// An empty text is stored as "".
    void setDescription(QString description);
    /// An empty text stores NULL.
    void setNote(QString note);
    /// An empty text stores NULL.
    void setCode(QString code);
    void setUserId(int userId);
    void setShiftId(int shiftId);
    /// The return or correction reason, `document_option_id`; 0 stores NULL.
    void setDocumentOptionId(int documentOptionId);
    /// Switches to a type of the type model: its id, kind and note; an unknown id is
    /// logged and changes nothing.
    void setTypeId(int typeId);
    void setType(QString type);
    /// Points at `address` without taking it over; null stores NULL.
    void setDeliveryAddress(Address *address);
    void setDeliveryTypeId(int deliveryTypeId);
    /// An invalid date stores NULL.
    void setDeliveryDate(QDate deliveryDate);
    void setDocumentId(int documentId);
    /// Every line takes the exemption first (and is computed again); 0 stores NULL.
    void setTaxExemptId(int taxExemptId);
    void setLocationId(int locationId);
    /// Stored cut to whole seconds.
    void setIssueDate(QDateTime issueDate);
    QDateTime issueDate() const;
    QDateTime receiptDate() const;
    QDateTime dueDate() const;
    QDateTime paymentDate() const;
    void setReceiptDate(QDateTime receiptDate);
    void setDueDate(QDateTime dueDate);
    void setPaymentDate(QDateTime paymentDate);
    /// The balance still to pay, both sides to cents; 0 for a type that takes no
    /// payments or no lines.
    double unpaid();
    /// The tax bases of the lines that have a catalogue article.
    double taxBaseSum() const;
    /// The same sum as `paymentAcceptedTotal`.
    double paymentAmountTotal();
    /// Whether the back-office server should check the document first: an account
    /// transfer or a payment with a guarantor.
    bool validationWanted();
    /// The sum of the cash payments.
    double totalCash();
    /// Fills the buyer from a presented card: its holder as customer, its name and code
    /// in the contact, which is saved at once.
    void loadFromCard(Card *card);
    /// The exemption's code and name; "" without one, a marked text for an unknown one.
    QString taxExempt();
    int documentOptionId() const;
    /// The reason's name; empty without a reason, a marked text when the reason is
    /// unknown.
    QString documentOption() const;
    /// The line total changed: payments that sum below zero no longer fit; they leave the
    /// document now and their stored rows go with its next save.
    void onDocumentItemModelTotalChanged();
    /// Connection points that take nothing over.
    void mergeItems(DocumentItemModel *model);
    void mergePayments(DocumentPaymentModel *model);
    /// Negates every payment's amounts, every line's quantity (the line is computed again)
    /// and every installment's amount, in memory only.
    void reverse();

private:
    /// The numbering indexes' definitions themselves, under the caller's lock wait.
    static SchemaSteps::Outcome makeNumberingIndexes(const QSqlDatabase &db);
    struct Numbering
    {
        int series = 0;
        QString store;
    };

    void takeSnapshot(DocumentSnapshot &snapshot);
    bool writeAll(QSqlDatabase &db);

    bool saveFiscal(QSqlDatabase &db);
    bool drawNumber(QSqlDatabase &db);
    /// Writes the row; a numbered one draws again when its code is taken already.
    bool saveRow(QSqlDatabase &db);
    bool startCounter(QSqlDatabase &db, const QString &name, int year);
    /// The highest number stored for the series and `year`: of the numbers and of the
    /// codes of the local form this document's code would take.
    bool storedMaximum(QSqlDatabase &db, int year, qint64 *highest);
    QString codePrefix(int year) const;
    bool hasRecordsOfSale() const;
    QJsonObject deliveryAddressJson() const;
    QJsonObject contactJson() const;
    bool fitsColumn(const QString &column, const QJsonValue &value) const;
    /// The payment's type; null (with a warning) when it is not loaded.
    const PaymentType *loadedPaymentType(const DocumentPayment *payment) const;
    int intValue(const char *column) const;
    QDateTime dateTimeValue(const char *column) const;
    void insertId(const char *column, int id);
    void insertText(const char *column, const QString &text);
    void releaseDeliveryAddress();

    Contact *m_contact = nullptr;
    Address *m_deliveryAddress = nullptr;
    /// The address was read by the document itself, not handed in.
    bool m_ownsDeliveryAddress = false;
    /// Set while `loadRecord` reads the lines: their new total is no edit.
    bool m_loading = false;
    /// A number asked for and not yet drawn; series 0 when none is.
    Numbering m_numbering;
    SaveOutcome m_saveOutcome = SaveOutcome::Saved;
    int m_unconfirmedId = 0;
};

/// "Dokument: <id>".
QDebug operator<<(QDebug debug, const Document &document);
/// The same row, the first with the higher version.
bool operator>(const Document &a, const Document &b);
