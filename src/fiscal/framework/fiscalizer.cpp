#include "fiscalizer.h"

#include "gui/activeicon.h"

#include <QIcon>

Fiscalizer *Fiscalizer::one = nullptr;

Fiscalizer::Fiscalizer(QObject *parent)
    : Object(parent)
    , m_statusIcon(new ActiveIcon(this))
{
    m_statusIcon->setIcon(QIcon(QStringLiteral("://RES/kiosk_printer.png")));
    // Claimed once: later fiscalisers leave it alone (a derived class may still take it).
    if (!one)
        one = this;
}

Fiscalizer::~Fiscalizer()
{
    // Whoever asks afterwards must find none rather than a freed fiscaliser; the next one
    // made takes the place.
    if (one == this)
        one = nullptr;
}

Fiscalizer *Fiscalizer::instance()
{
    return one;
}
