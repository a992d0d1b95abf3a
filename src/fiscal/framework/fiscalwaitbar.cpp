#include "fiscal/framework/fiscalwaitbar.h"

#include "fiscal/framework/fiscalprinter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

FiscalWaitBar::FiscalWaitBar(FiscalPrinter *printer)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_printer(printer)
{
    setObjectName(QStringLiteral("fiscalWaitBar"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(QStringLiteral("QWidget#fiscalWaitBar { background: #fff3cd; border: 1px solid #c9a100; }"));
    auto *layout = new QHBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("fiscalWaitText"));
    layout->addWidget(m_text, 1);
    auto *stop = new QPushButton(QString::fromUtf8("Prekini čekanje"), this);
    stop->setObjectName(QStringLiteral("stopWaiting"));
    layout->addWidget(stop);
    connect(stop, &QPushButton::clicked, this, [this] {
        if (m_printer)
            m_printer->stopWaiting();
    });
    connect(printer, &FiscalPrinter::lineSilent, this, &FiscalWaitBar::showSilent);
    connect(printer, &FiscalPrinter::lineAnswered, this, &QWidget::hide);
    connect(printer, &QObject::destroyed, this, &QObject::deleteLater);
}

void FiscalWaitBar::showSilent()
{
    const QString line = m_printer ? m_printer->lineName() : QString();
    m_text->setText(line.isEmpty() ? QString::fromUtf8("Fiskalni štampač ne odgovara")
                                   : QString::fromUtf8("Fiskalni štampač na %1 ne odgovara").arg(line));
    adjustSize();
    show();
    raise();
}
