#pragma once

#include <QPointer>
#include <QWidget>

class QGroupBox;
class QLabel;
class QTimer;
class QToolButton;

/// A status strip for one port: a receive lamp that lights green while bytes arrive, a
/// transmit lamp that lights blue while bytes are sent (each goes out 100 ms after the last
/// chunk), and a button that opens the port's communication monitor. Configurations place
/// one per port in a communication tab and call `setViewee` with the port's path or
/// configuration id. Does not own the port. GUI thread only.
class IODeviceForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit IODeviceForm(QWidget *parent = nullptr);

    QObject *device() const { return m_device; }

    struct Ui
    {
        QGroupBox *group = nullptr;
        QToolButton *toolButton = nullptr;
        QLabel *rx = nullptr;
        QLabel *tx = nullptr;
        QLabel *text = nullptr;
    };
    const Ui &ui() const { return m_ui; }

    static constexpr int kLampMs = 100;

public slots:
    void rxStart();
    void rxStop();
    void txStart();
    void txStop();
    void setViewee(QString path);

private slots:
    void on_toolButton_clicked();

private:
    void buildUi();
    void lampOff(QLabel *lamp);

    Ui m_ui;
    QPointer<QObject> m_device;
    QTimer *m_receiveTimer = nullptr;
    QTimer *m_sendTimer = nullptr;
};
