#pragma once

#include "db/record.h"

class QDebug;

/// A kind of document (a row of table `document_type`): whether its documents need a
/// customer, a contact, lines and payments, how they are numbered, move stock, are
/// fiscalised, synchronised and printed, and what note and tax exemption they start with.
/// The rows are configuration the scenarios and patches seed; the program only reads them,
/// so a type is only ever filled from a query row. A NULL or missing column reads as 0,
/// false or "". Held by `DocumentTypeModel` on the GUI thread.
class DocumentType : public Record
{
public:
    DocumentType();
    ~DocumentType() override;

    /// The kind word ("invoice", "estimate", "deposit", ...) a document copies into its
    /// own `type` column; it also names the type's icon.
    QString type() const;
    /// A document of the type must name a customer.
    bool customer() const;
    /// Subject types (bit 1 legal, bit 2 natural person) whose documents must carry a
    /// contact; a document without a customer needs one whenever the mask is not 0.
    int contact() const;
    /// 0: the documents carry no lines (cash deposit and withdrawal); any other value:
    /// they have lines.
    int item() const;
    /// The documents take payments; returns are seeded with -1, which counts as true.
    bool payment() const;
    /// The effect on stock lots: 0 none, 1 add, -1 subtract, 2 set, -2 set negated.
    int stock() const;
    /// The number series; 0: never numbered.
    int code() const;
    /// The default report template; 0 none, 1 printed on its own only with a customer,
    /// above 1 always printed on its own.
    int report() const;
    /// 0 never fiscalised; for a fiscal printer 1 cash deposit, 2 cash withdrawal,
    /// 3 fiscal receipt.
    int fiscal() const;
    /// 0 kept local; 1 pushed to the back-office server; above 1 validated online on
    /// request, above 3 always.
    int sync() const;
    /// The sales screen offers installments.
    bool installment() const;
    /// The tax exemption the documents get; 0 none.
    int exempt() const;
    /// The documents' default note.
    QString note() const;
};

/// "Vrsta dokumenta: <id> - <name>".
QDebug operator<<(QDebug debug, const DocumentType &type);
