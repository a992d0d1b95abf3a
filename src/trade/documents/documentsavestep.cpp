#include "trade/documents/documentsavestep.h"

#include <QHash>

namespace {
// Per thread, as each thread saves on its own connection.
thread_local QHash<const Document *, DocumentSaveStep::Steps> tl_documentSaveSteps;
} // namespace

DocumentSaveStep::DocumentSaveStep(Document *document, std::function<bool()> step)
    : DocumentSaveStep(document, Steps { nullptr, std::move(step), nullptr })
{
}

DocumentSaveStep::DocumentSaveStep(Document *document, Steps steps)
    : m_document(document)
{
    tl_documentSaveSteps.insert(document, std::move(steps));
}

DocumentSaveStep::~DocumentSaveStep()
{
    tl_documentSaveSteps.remove(m_document);
}

bool DocumentSaveStep::lock(const Document *document)
{
    const auto found = tl_documentSaveSteps.constFind(document);
    return found == tl_documentSaveSteps.constEnd() || !found->lock || found->lock();
}

bool DocumentSaveStep::run(const Document *document)
{
    const auto found = tl_documentSaveSteps.constFind(document);
    return found == tl_documentSaveSteps.constEnd() || !found->step || found->step();
}

void DocumentSaveStep::rolledBack(const Document *document)
{
    const auto found = tl_documentSaveSteps.constFind(document);
    if (found != tl_documentSaveSteps.constEnd() && found->rolledBack)
        found->rolledBack();
}
