#pragma once

#include "fiscal/framework/fiscalizer.h"

#include <QList>
#include <QStringList>

/// A fiscaliser for tests of what fiscalises documents: as the test scripts it, it gives
/// each document the next fiscal id (saved on the document), only signs the document's
/// fiscal record (an e-fiscal invoice signed but not registered), marks it printed with its
/// number unknown (kFiscalNumberUnknown, a receipt the printer did not number in time), or fails with
/// `failureText` in `lastError`. Records the ids it was handed and every cash call. Note
/// that the first fiscaliser made in a process is `Fiscalizer::instance()`.
class FakeFiscalizer : public Fiscalizer
{
    Q_OBJECT

public:
    enum Mode { Number, SignOnly, Fail, NumberUnknown };

    Q_INVOKABLE explicit FakeFiscalizer(QObject *parent = nullptr);

    Mode mode = Number;
    int nextFiscalId = 1;
    QString failureText = QStringLiteral("Fiskalizacija odbijena");
    /// The ids of the documents handed to `fiscalize`, in order.
    QList<int> fiscalized;
    /// "deposit 10", "withdraw 5", "openDrawer", "sumReport".
    QStringList calls;

public slots:
    void fiscalize(Document *document) override;
    void deposit(double amount) override;
    void withdraw(double amount) override;
    void openDrawer() override;
    void sumReport(QDateTime from, QDateTime to) override;
};
