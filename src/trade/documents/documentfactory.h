#pragma once

class Document;

/// What gives a new document its defaults: the component that knows the running
/// configuration (the POS engine) derives from it. The first one constructed is the
/// process's factory (`one`); every new document is handed to it once, right after it
/// is made and before its first save (`Document::init`). Lives as long as its owner.
class DocumentFactory
{
public:
    DocumentFactory();
    virtual ~DocumentFactory();

    /// Fills a new, unsaved document with defaults.
    virtual void initDocument(Document *document) = 0;

    /// Whether stock-goods lines of a stock-lowering document must be covered by stock
    /// lots (the lines' missing flags ask it); false unless the factory says so.
    virtual bool requireStock() const { return false; }

    /// The process's factory; null until the first is constructed.
    static DocumentFactory *one;
};
