#include "trade/documents/documentsavestep.h"

#include <QHash>

namespace {
// Per thread, as each thread saves on its own connection.
thread_local QHash<const Document *, std::function<bool()>> tl_documentSaveSteps;
} // namespace

DocumentSaveStep::DocumentSaveStep(Document *document, std::function<bool()> step)
    : m_document(document)
{
    tl_documentSaveSteps.insert(document, std::move(step));
}

DocumentSaveStep::~DocumentSaveStep()
{
    tl_documentSaveSteps.remove(m_document);
}

bool DocumentSaveStep::run(const Document *document)
{
    const auto found = tl_documentSaveSteps.constFind(document);
    return found == tl_documentSaveSteps.constEnd() || !found.value() || found.value()();
}
