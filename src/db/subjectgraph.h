#pragma once

#include "db/record.h"

class QDebug;

/// One typed relation between two subjects (table "subject_graph"): a parent, a child,
/// the kind of relation (the layer), a name and a weight whose meaning the layer gives.
/// Access control reads parents and weights from it; the partners' graph model shows it
/// with the subjects' names. Shared like every record; lives on the GUI thread.
class SubjectGraph : public Record
{
public:
    /// Finds a subject by id for `parentName` and `childName`. Subjects live above the
    /// database layer, so the partners module installs the lookup (over its subject
    /// model); without one every name is "".
    using SubjectLookup = Record *(*)(int id);
    static void setSubjectLookup(SubjectLookup lookup);

    SubjectGraph();
    ~SubjectGraph() override;

    QString layer() const;
    int parentId() const;
    int childId() const;
    int weight() const;
    QString parentName() const;
    QString childName() const;

private:
    static QString subjectName(int id);
};

QDebug operator<<(QDebug debug, const SubjectGraph &relation);
/// True when `a` is a changed version of the same row `b`: same id, and the version or
/// any of the relation's columns differ.
bool operator>(SubjectGraph a, SubjectGraph b);
