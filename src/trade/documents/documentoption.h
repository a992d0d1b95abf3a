#pragma once

#include "db/record.h"

/// A reason a document can carry (a row of table `document_option`): why goods came
/// back or why an invoice was corrected. The rows and their ids come from the
/// back-office server; a document refers to one by `document_option_id`. Held by
/// `DocumentOptionModel`.
class DocumentOption : public Record
{
public:
    DocumentOption();
    ~DocumentOption() override;
};

/// True for two versions of the same reason that differ in version, name or type.
bool operator>(const DocumentOption &a, const DocumentOption &b);
