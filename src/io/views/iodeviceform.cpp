#include "io/views/iodeviceform.h"

#include "io/views/deviceview.h"
#include "io/views/iodevicemonitorform.h"

#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {
QLabel *lamp(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(text.toLower());
    label->setFrameShape(QFrame::Box);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(28, 20);
    return label;
}

QTimer *lampTimer(const QString &name, QObject *parent)
{
    auto *timer = new QTimer(parent);
    timer->setObjectName(name);
    timer->setSingleShot(true);
    timer->setInterval(IODeviceForm::kLampMs);
    return timer;
}
} // namespace

IODeviceForm::IODeviceForm(QWidget *parent)
    : QWidget(parent)
    , m_receiveTimer(lampTimer(QStringLiteral("receiveTimer"), this))
    , m_sendTimer(lampTimer(QStringLiteral("sendTimer"), this))
{
    buildUi();
    connect(m_receiveTimer, &QTimer::timeout, this, &IODeviceForm::rxStop);
    connect(m_sendTimer, &QTimer::timeout, this, &IODeviceForm::txStop);
}

void IODeviceForm::buildUi()
{
    setObjectName(QStringLiteral("IODeviceForm"));
    resize(211, 54);
    setWindowTitle(QStringLiteral("Form"));
    setStyleSheet(QStringLiteral("\nQLabel#rx{\n     border-style: outset;\n     border-width: 1px;\n     border-radius: 5px;\n\n}\n"
                                 "QLabel#tx{\n     border-style: outset;\n     border-width: 1px;\n     border-radius: 5;\n}"));
    QHBoxLayout *row = DeviceView::fillWithGroup(this, QStringLiteral("Forma nije konfigurisana"), &m_ui.group);
    row->setSpacing(3);
    row->setContentsMargins(5, 5, 5, 5);
    m_ui.toolButton = new QToolButton(m_ui.group);
    m_ui.toolButton->setObjectName(QStringLiteral("toolButton"));
    m_ui.toolButton->setText(QStringLiteral("..."));
    m_ui.toolButton->setFixedSize(32, 24);
    m_ui.toolButton->setStyleSheet(
        QStringLiteral("QToolButton{\n     min-width: 28;\n     min-height: 20;\n     max-width: 28;\n     max-height: 20;\n}"));
    m_ui.rx = lamp(QStringLiteral("RX"), m_ui.group);
    m_ui.tx = lamp(QStringLiteral("TX"), m_ui.group);
    m_ui.text = new QLabel(QStringLiteral("-"), m_ui.group);
    m_ui.text->setObjectName(QStringLiteral("text"));
    row->addWidget(m_ui.toolButton);
    row->addWidget(m_ui.rx);
    row->addWidget(m_ui.tx);
    row->addWidget(m_ui.text, 1);
    QMetaObject::connectSlotsByName(this);
}

void IODeviceForm::setViewee(QString path)
{
    QObject *device = DeviceView::findViewee(this, path);
    if (!device)
        return;
    m_device = device;
    m_ui.text->clear();
    m_ui.group->setTitle(device->objectName());
    connect(device, SIGNAL(received(QByteArray)), this, SLOT(rxStart()));
    connect(device, SIGNAL(sent(QByteArray)), this, SLOT(txStart()));
}

void IODeviceForm::rxStart()
{
    m_ui.rx->setStyleSheet(QStringLiteral("background-color: lime"));
    m_receiveTimer->start();
}

void IODeviceForm::rxStop()
{
    lampOff(m_ui.rx);
}

void IODeviceForm::txStart()
{
    m_ui.tx->setStyleSheet(QStringLiteral("background-color: blue"));
    m_sendTimer->start();
}

void IODeviceForm::txStop()
{
    lampOff(m_ui.tx);
}

// An unlit lamp takes the colour of the window it sits in.
void IODeviceForm::lampOff(QLabel *lamp)
{
    if (QWidget *parent = parentWidget())
        lamp->setStyleSheet(QStringLiteral("background-color: ") + parent->palette().brush(QPalette::Window).color().name());
    else
        lamp->setStyleSheet(QStringLiteral("background-color: gray"));
}

// Without a port there is nothing to watch: the button then opens nothing.
void IODeviceForm::on_toolButton_clicked()
{
    if (!m_device) {
        qWarning() << objectName() << ": nije dodijeljen uredjaj";
        return;
    }
    auto *monitor = new IODeviceMonitorForm;
    monitor->assignIODevice(m_device);
    monitor->show();
}
