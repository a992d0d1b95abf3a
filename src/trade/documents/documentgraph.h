#pragma once

#include "db/record.h"

/// One link between documents (a row of table `document_graph`): the later document
/// (`parent_id`) refers to an earlier one (`child_id`) under a layer, "summary" for a
/// summary invoice and the invoices it covers, "error_corrective" for a corrective
/// document and the one it corrects. The name is the child's fiscal signature, the weight
/// its amount and the version its issue time in seconds since the epoch. Held by the
/// links model of the parent document.
class DocumentGraph : public Record
{
public:
    DocumentGraph();
    ~DocumentGraph() override;

    int parentId() const;
    /// 0 stores NULL.
    void setParentId(int parentId);
    int childId() const;
    /// 0 stores NULL.
    void setChildId(int childId);
    QString layer() const;
    void setLayer(const QString &layer);
    double weight() const;
    void setWeight(double weight);
};
