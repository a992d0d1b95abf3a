#pragma once

#include "core/object.h"

class Subject;

/// The point-of-sale engine, a configured object. So far it saves new partners for the
/// partner dialogs; the engine's own work (documents, sales, stock, fiscal days) grows
/// here. The first engine constructed is the process's `instance()`. GUI thread.
class PosCore : public Object
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit PosCore(QObject *parent = nullptr);
    ~PosCore() override;

    /// The first engine constructed, or null when the configuration makes none.
    static PosCore *instance();
    static PosCore *one;

public slots:
    /// Saves a new partner and adds it to the shared subject model, which then owns it;
    /// false, with the subject left to the caller, when it cannot be saved.
    virtual bool insertSubject(Subject *subject);
};
