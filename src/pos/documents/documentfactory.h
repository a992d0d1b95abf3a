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

    /// The process's factory; null until the first is constructed.
    static DocumentFactory *one;
};
