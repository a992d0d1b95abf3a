#pragma once

#include <QList>
#include <QWidget>

class FuelDispenserForm;
class QGroupBox;
class QHBoxLayout;
class QLCDNumber;
struct T_Aparat;

/// The panel of one pump display: its name, the amount, quantity and unit price of its
/// last recorded fuelling and a glyph per nozzle. A click asks for that fuelling's
/// document. GUI thread.
class FuelDisplayForm : public QWidget
{
    Q_OBJECT

public:
    explicit FuelDisplayForm(QWidget *parent = nullptr);

    /// Binds the panel to `display`, once, and makes a glyph per nozzle.
    void setDisplay(T_Aparat *display);
    T_Aparat *display() const { return m_display; }
    /// Unbinds the panel and its glyphs: the controller that owned the display is gone.
    void forgetDisplay();
    QList<FuelDispenserForm *> dispensers() const { return m_dispensers; }

signals:
    void documentSelected(int id);

public slots:
    void updateUI();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    T_Aparat *m_display = nullptr;
    QGroupBox *m_groupBox = nullptr;
    QLCDNumber *m_total = nullptr;
    QLCDNumber *m_quantity = nullptr;
    QLCDNumber *m_price = nullptr;
    QHBoxLayout *m_nozzleRow = nullptr;
    QList<FuelDispenserForm *> m_dispensers;
    QString m_shown[3];
};
