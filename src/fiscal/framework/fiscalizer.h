#pragma once

#include "core/object.h"

#include <QDateTime>

class ActiveIcon;
class Document;

/// The fiscal id of a receipt the printer printed without its number reaching the program:
/// counted as printed and never printed again; its number may still come from a late answer
/// or the printer's journal. Stored as is in documents, the journal match and pushed rows.
constexpr int kFiscalNumberUnknown = -2;

/// The base of everything that fiscalises a sales document: fiscal printer drivers, the
/// e-fiscal client, the Serbian fiscal device. The rest of the system asks `instance()`
/// for the configured one and calls its slots; it never names a concrete fiscaliser. The
/// first one constructed is the instance. Configured objects; live until the program ends.
/// A fiscaliser destroyed while it is the instance leaves none behind.
class Fiscalizer : public Object
{
    Q_OBJECT

public:
    explicit Fiscalizer(QObject *parent = nullptr);
    ~Fiscalizer() override;

    /// The first fiscaliser constructed, or null: fiscalisation is then unavailable.
    static Fiscalizer *instance();
    static Fiscalizer *one;

    /// What the fiscaliser is doing, on its printer picture.
    ActiveIcon *statusIcon() const { return m_statusIcon; }

    /// Whether a document this fiscaliser fiscalised carries the proof itself, a fiscal id
    /// or a signature. A fiscal device that keeps the record on its own side answers false:
    /// its empty `lastError` after `fiscalize` is then the only sign of success.
    virtual bool marksDocument() const { return true; }

signals:
    /// A number stored on document `documentId` after its `fiscalize` had returned (a
    /// printer's answer that came late): whoever sends documents on may send it now.
    void numberSavedLater(int documentId);

public slots:
    /// Fiscalises `document` and records the result on it; failures go to `lastError`.
    virtual void fiscalize(Document *document) = 0;
    virtual void deposit(double amount) = 0;
    virtual void withdraw(double amount) = 0;
    virtual void openDrawer() = 0;
    /// The summary fiscal report of the period.
    virtual void sumReport(QDateTime from, QDateTime to) = 0;

private:
    ActiveIcon *m_statusIcon;
};
