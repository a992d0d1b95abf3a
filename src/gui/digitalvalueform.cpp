/*
 * Shows one digital input or output of a device as a row of widgets and keeps the row in step with
 * it. setViewee finds the object and hands it to setDigitalInput or setDigitalOutput, which both
 * rebind through bind, connect the change signals and then copy the current state. Device changes
 * arrive in setValue, which raises m_following while it moves the slider. on_value_valueChanged
 * reads that flag to tell a move by the device from one by the operator, and m_simulate to decide
 * whether the operator's move is written to the device or undone.
 */
#include "digitalvalueform.h"

#include "io/devices/digitaloutput.h"
#include "io/views/deviceview.h"
#include "ui_digitalvalueform.h"

#include <QAction>
#include <QDebug>

DigitalValueForm::DigitalValueForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::DigitalValueForm)
{
    ui->setupUi(this);
    auto *impulse = new QAction(QIcon(QStringLiteral(":/RES/Search.png")), tr("Impuls"), this);
    auto *button = new QAction(QIcon(QStringLiteral(":/RES/Add.png")), tr("Taster"), this);
    ui->action->addAction(impulse);
    ui->action->addAction(button);
    ui->action->setPopupMode(QToolButton::MenuButtonPopup);
    // The default action supplies the button's text and what a click triggers; the other one is
    // reached through the menu arrow.
    ui->action->setDefaultAction(impulse);
    ui->action->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

DigitalValueForm::~DigitalValueForm()
{
    delete ui;
}

void DigitalValueForm::setSimulate(bool simulate)
{
    if (m_simulate == simulate)
        return;
    m_simulate = simulate;
    emit simulateChanged(simulate);
}

void DigitalValueForm::setViewee(QString id)
{
    QObject *found = DeviceView::findViewee(this, id, QStringLiteral("DigitalInput"));
    if (!found)
        return;
    ui->name->setText(found->objectName());
    if (auto *output = qobject_cast<DigitalOutput *>(found))
        setDigitalOutput(output);
    else
        setDigitalInput(qobject_cast<DigitalInput *>(found));
}

// The old input's connections to this form go first, or a rebound row would still follow the
// earlier device. Null is allowed and leaves the row unbound.
void DigitalValueForm::bind(DigitalInput *input)
{
    if (m_input)
        m_input->disconnect(this);
    m_input = input;
}

void DigitalValueForm::setDigitalInput(DigitalInput *digitalInput)
{
    bind(digitalInput);
    if (digitalInput) {
        connect(digitalInput, &DigitalInput::valueChanged, this, &DigitalValueForm::setValue);
        setValue(digitalInput->value());
    }
    ui->wanted->hide();
    ui->action->hide();
}

// The wanted slider starts from the output's wish, so a form bound to an output that
// already has one does not show the opposite until the wish changes again.
void DigitalValueForm::setDigitalOutput(DigitalOutput *digitalOutput)
{
    bind(digitalOutput);
    if (digitalOutput) {
        connect(digitalOutput, &DigitalInput::valueChanged, this, &DigitalValueForm::setValue);
        connect(digitalOutput, &DigitalOutput::wantedChanged, this, &DigitalValueForm::setWanted);
        setValue(digitalOutput->value());
        setWanted(digitalOutput->wanted());
    }
    ui->wanted->show();
    ui->action->show();
}

void DigitalValueForm::setValue(bool value)
{
    qDebug() << objectName() << "setValue " << (value ? "true" : "false") << senderName();
    m_following = true;
    // The slider emits valueChanged inside this call, so on_value_valueChanged runs while the flag
    // is still up; an unchanged position emits nothing.
    ui->value->setValue(value ? 1 : 0);
    m_following = false;
}

void DigitalValueForm::setWanted(bool value)
{
    ui->wanted->setValue(value ? 1 : 0);
}

QString DigitalValueForm::senderName() const
{
    return sender() ? sender()->objectName() : QStringLiteral("nullptr");
}

// While the slider follows the device, its position is the value the device just reported:
// an input announces a change before `value()` returns it, so neither writing the position
// back nor reading `value()` would be right then.
void DigitalValueForm::on_value_valueChanged(int value)
{
    if (!m_input)
        return;
    if (m_simulate) {
        qDebug() << objectName() << "simulating value " << value << senderName();
        if (!m_following)
            m_input->setValue(value != 0);
        return;
    }
    // With the device at false, a drag to 1 finds actual false and puts the slider back to 0.
    const bool actual = m_input->value();
    qDebug() << objectName() << "forcing value " << (actual ? "true" : "false") << value << senderName();
    if (m_following)
        return;
    // Moved back quietly: the position it returns to is the device's own.
    const QSignalBlocker quiet(ui->value);
    ui->value->setValue(actual ? 1 : 0);
}

void DigitalValueForm::on_value_sliderPressed()
{
    // The press flips the device's value; the slider itself moves when the change comes back
    // through setValue.
    if (m_simulate && m_input)
        m_input->setValue(!m_input->value());
}

void DigitalValueForm::on_wanted_sliderPressed()
{
}

void DigitalValueForm::alignLeft()
{
    moveToRowEnd({ui->wanted, ui->action, ui->name}, Qt::AlignLeft | Qt::AlignVCenter);
}

void DigitalValueForm::alignRight()
{
    moveToRowEnd({ui->action, ui->wanted, ui->value}, Qt::AlignRight | Qt::AlignVCenter);
}

void DigitalValueForm::moveToRowEnd(const QList<QWidget *> &widgets, Qt::Alignment nameAlignment)
{
    // All are taken out before the first is added back, so the list order becomes the row order:
    // alignLeft gives value, wanted, action, name.
    for (QWidget *w : widgets)
        ui->hLayout->removeWidget(w);
    for (QWidget *w : widgets)
        ui->hLayout->addWidget(w, 0);
    ui->name->setAlignment(nameAlignment);
}

void DigitalValueForm::add(QString object, int location, int stretch)
{
    if (QWidget *w = widgetToAdd(this, object, location, stretch))
        ui->verticalLayout->addWidget(w);
}
