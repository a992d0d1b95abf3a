#pragma once

#include <QString>

/// Fiscal codes the tax service gave to documents whose save failed afterwards. A code is
/// proof of a registration: lost, the document would be offered and registered again. Each
/// is appended as one JSON line (document id, code, time) to "data/fiscal/unsaved-codes.jsonl"
/// under the program's working folder; a new attempt on such a document stores the code
/// instead of registering it again, and the next start stores every code in its document and
/// clears the lines it stored. GUI thread; the file is small and read whole.
class FiscalCodeJournal
{
public:
    /// The journal file.
    static QString path();
    /// Appends the code of `documentId`; false, logged, when the file cannot be written.
    static bool append(int documentId, const QString &code);
    /// The code noted for `documentId`, or empty.
    static QString codeOf(int documentId);
    /// Drops the lines of `documentId`, once its code is stored.
    static void forget(int documentId);
    /// Stores every noted code in its document (code and fiscal id) and drops the lines it
    /// stored; a document that is not found or not saved keeps its line. The stored count.
    static int apply();
};
