#pragma once

#include <functional>

class Document;

/// Work that must be stored together with a document's save or not at all (the stock a
/// closed sale moves, the day's cash it adds). While this object lives, the document's
/// saves run `lock` right after their transaction begins (to take row locks in the order
/// every saver takes them), `step` inside their transaction after the document and its
/// children are written and before the commit, and `rolledBack` after each rollback, once
/// the document itself is put back as it was (a save retried after a deadlock runs `lock`
/// and `step` again). A `lock` or `step` that returns false rolls the whole save back.
/// Made and destroyed around the save on the thread that saves; not shared between threads.
class DocumentSaveStep
{
public:
    struct Steps
    {
        std::function<bool()> lock;
        std::function<bool()> step;
        std::function<void()> rolledBack;
    };

    DocumentSaveStep(Document *document, std::function<bool()> step);
    DocumentSaveStep(Document *document, Steps steps);
    ~DocumentSaveStep();
    DocumentSaveStep(const DocumentSaveStep &) = delete;
    DocumentSaveStep &operator=(const DocumentSaveStep &) = delete;

    /// Runs the lock of `document`'s live save step, if any; true when there is none.
    static bool lock(const Document *document);
    /// Runs the step of `document`'s live save step, if any; true when there is none.
    static bool run(const Document *document);
    /// Tells `document`'s live save step, if any, that the save was rolled back.
    static void rolledBack(const Document *document);

private:
    const Document *m_document;
};
