#pragma once

#include "db/record.h"

/// One line of a document (table "document_item"): an article sold, returned or moved,
/// with its text, unit price with tax and line total. So far the columns the document's
/// sums and the customer display read; the documents work adds the price, tax and
/// discount arithmetic. Shared like every record; lives on the GUI thread with its model.
class DocumentItem : public Record
{
public:
    DocumentItem();
    ~DocumentItem() override;

    /// Column "description" when not empty, else "".
    QString description() const;
    void setDescription(const QString &description);
    /// The unit price with tax, column "price"; 0 when null.
    double price() const;
    void setPrice(double price);
    /// The line total, column "total"; 0 when null.
    double total() const;
};
