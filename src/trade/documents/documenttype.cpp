#include "trade/documents/documenttype.h"

#include <QDebug>

// The table is never written from here: the type keeps no table name of its own.
DocumentType::DocumentType() = default;

DocumentType::~DocumentType() = default;

QString DocumentType::type() const
{
    return value(QStringLiteral("type")).toString();
}

bool DocumentType::customer() const
{
    return value(QStringLiteral("customer")).toInt() != 0;
}

int DocumentType::contact() const
{
    return value(QStringLiteral("contact")).toInt();
}

int DocumentType::item() const
{
    return value(QStringLiteral("item")).toInt();
}

bool DocumentType::payment() const
{
    return value(QStringLiteral("payment")).toInt() != 0;
}

int DocumentType::stock() const
{
    return value(QStringLiteral("stock")).toInt();
}

int DocumentType::code() const
{
    return value(QStringLiteral("code")).toInt();
}

int DocumentType::report() const
{
    return value(QStringLiteral("report")).toInt();
}

int DocumentType::fiscal() const
{
    return value(QStringLiteral("fiscal")).toInt();
}

int DocumentType::sync() const
{
    return value(QStringLiteral("sync")).toInt();
}

bool DocumentType::installment() const
{
    return value(QStringLiteral("installment")).toInt() != 0;
}

int DocumentType::exempt() const
{
    return value(QStringLiteral("exempt")).toInt();
}

QString DocumentType::note() const
{
    return value(QStringLiteral("note")).toString();
}

QDebug operator<<(QDebug debug, const DocumentType &type)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "Vrsta dokumenta: " << type.id() << " - " << type.name();
    return debug;
}
