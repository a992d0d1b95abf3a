#pragma once

#include "gui/layout.h"

#include <QPointer>
#include <QWidget>

class DigitalInput;
class DigitalOutput;
namespace Ui {
class DigitalValueForm;
}

/// One binary input or output of a device as a row: slider "value" follows the actual
/// state, slider "wanted" an output's wanted state, then an action button and the name.
/// With `simulate` on, the operator sets the input's value by hand as if the device had
/// reported it; with it off the slider never changes the device. Configuration rows create
/// it by class name and bind it with "setViewee(/path)"; widgets added through `add` go
/// below the row. Does not own the bound object. GUI thread only.
class DigitalValueForm : public QWidget, public Layout
{
    Q_OBJECT
    Q_PROPERTY(bool simulate READ simulate WRITE setSimulate NOTIFY simulateChanged)

public:
    Q_INVOKABLE explicit DigitalValueForm(QWidget *parent = nullptr);
    ~DigitalValueForm() override;

    bool simulate() const { return m_simulate; }

public slots:
    void setSimulate(bool simulate);
    void setViewee(QString id);
    void setDigitalInput(DigitalInput *digitalInput);
    void setDigitalOutput(DigitalOutput *digitalOutput);
    void setValue(bool value);
    void setWanted(bool value);
    void alignLeft();
    void alignRight();
    void add(QString object, int location, int stretch) override;

signals:
    void simulateChanged(bool simulate);

private slots:
    void on_value_valueChanged(int value);
    void on_value_sliderPressed();
    void on_wanted_sliderPressed();

private:
    void bind(DigitalInput *input);
    /// Takes `widgets` out of the row and appends them in that order, without stretch.
    void moveToRowEnd(const QList<QWidget *> &widgets, Qt::Alignment nameAlignment);
    QString senderName() const;

    Ui::DigitalValueForm *ui;
    QPointer<DigitalInput> m_input;
    bool m_simulate = false;
    bool m_following = false;
};
