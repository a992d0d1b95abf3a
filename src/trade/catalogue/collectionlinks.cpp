#include "trade/catalogue/collectionlinks.h"

CollectionLinks *CollectionLinks::one = nullptr;

CollectionLinks::CollectionLinks()
{
    if (!one)
        one = this;
}

CollectionLinks::~CollectionLinks()
{
    // Cleared before the owner's children (the link model among them) are deleted.
    if (one == this)
        one = nullptr;
}
