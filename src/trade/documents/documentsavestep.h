#pragma once

#include <functional>

class Document;

/// Work that must be stored together with a document's save or not at all (the stock a
/// closed sale moves, the day's cash it adds). While this object lives, the document's
/// saves run `step` inside their transaction, after the document and its children are
/// written and before the commit; a step that returns false rolls the whole save back.
/// Made and destroyed around the save on the thread that saves; not shared between threads.
class DocumentSaveStep
{
public:
    DocumentSaveStep(Document *document, std::function<bool()> step);
    ~DocumentSaveStep();
    DocumentSaveStep(const DocumentSaveStep &) = delete;
    DocumentSaveStep &operator=(const DocumentSaveStep &) = delete;

    /// Runs the step of `document`'s live save step, if any; true when there is none.
    static bool run(const Document *document);

private:
    const Document *m_document;
};
