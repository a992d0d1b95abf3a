#pragma once

#include <QString>

class Subject;

/// What saves a partner entered in the partner search and adds it to the shared subject
/// model, so the partners module needs no engine of its own: the POS engine derives from
/// it (its synchroniser also pushes the partner to the server). The first one constructed
/// is `one` until it is destroyed; without one the search saves nothing. GUI thread.
class SubjectInserter
{
public:
    SubjectInserter();
    virtual ~SubjectInserter();

    /// Saves `subject` and adds it to the shared subject model, which then owns it; false,
    /// with the subject left to the caller, when it cannot be saved.
    virtual bool insertSubject(Subject *subject) = 0;
    /// Why the last `insertSubject` failed, as the cashier reads it; empty after a success.
    QString insertError() const { return m_insertError; }

    /// The process's inserter; null before the first and once it is gone.
    static SubjectInserter *one;

protected:
    QString m_insertError;
};
