#pragma once

#include "io/port.h"

class QSocketNotifier;
class QTimer;

/// A keyboard-like reader (a barcode scanner or card reader that types) on a Linux input
/// event device, given as the port's `address` ("/dev/input/event3"). Takes the device for
/// itself, so the desktop does not see its keys, and passes every released key on as the
/// character's bytes through `received`, one key at a time, Enter as a line feed: a
/// keypad on top assembles the lines. After an unplug it tries to open the device again
/// every 5 seconds. The left shift key is one state shared by all keyboards of the
/// process. GUI thread; reads never block.
class HIDKeyboard : public Port
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit HIDKeyboard(QObject *parent = nullptr);
    ~HIDKeyboard() override;

    /// The character of a released key with shift up or down; a null character for keys
    /// outside the map.
    static QChar keyCharacter(int code, bool shift);

    static constexpr int kReopenMs = 5000;
    /// One Linux `input_event` of a 64-bit system.
    static constexpr int kEventSize = 24;

signals:
    /// Declared for wiring; the keyboard never emits it.
    void returnPressed();
    /// Declared for wiring; the keyboard never emits it.
    void lineInput(QString line);

public slots:
    void open() override;
    void close() override;
    void readEvents();

private:
    void handleEvent(const char *event);
    void releaseDevice();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_reopenTimer = nullptr;
    static bool s_shift;
};
