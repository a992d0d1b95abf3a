#include "trade/documents/documentfactory.h"

#include <QDebug>

DocumentFactory *DocumentFactory::one = nullptr;

DocumentFactory::DocumentFactory()
{
    if (!one) {
        one = this;
        return;
    }
    qDebug() << "Vec postoji jedna instanca Document Factory ";
}

DocumentFactory::~DocumentFactory()
{
    // New documents must not be handed to a factory that is gone: without one they keep
    // what their constructor gave them.
    if (one == this)
        one = nullptr;
}
