#include "fakefiscalizer.h"

#include "db/fiscal.h"
#include "trade/documents/document.h"

FakeFiscalizer::FakeFiscalizer(QObject *parent)
    : Fiscalizer(parent)
{
}

void FakeFiscalizer::fiscalize(Document *document)
{
    if (!document)
        return;
    fiscalized << document->id();
    switch (mode) {
    case Number:
        document->setFiscalId(nextFiscalId++);
        document->dbSave();
        break;
    case SignOnly:
        document->fiscal->setSignature(QStringLiteral("SIG-%1").arg(document->id()));
        document->dbSave();
        break;
    case Fail:
        setLastError(failureText);
        break;
    case NumberUnknown:
        document->setFiscalId(kFiscalNumberUnknown);
        document->dbSave();
        break;
    }
}

void FakeFiscalizer::deposit(double amount)
{
    calls << QStringLiteral("deposit %1").arg(amount);
}

void FakeFiscalizer::withdraw(double amount)
{
    calls << QStringLiteral("withdraw %1").arg(amount);
}

void FakeFiscalizer::openDrawer()
{
    calls << QStringLiteral("openDrawer");
}

void FakeFiscalizer::sumReport(QDateTime, QDateTime)
{
    calls << QStringLiteral("sumReport");
}
