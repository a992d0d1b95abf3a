#pragma once

#include <QByteArray>
#include <QWidget>

namespace Ui {
class CrcKalkulator;
}

/// A tool window for service work on device protocols: the user types a frame as hex
/// bytes and the window shows, while typing, nine checksums of the shared routines. Opened
/// from the tools menu as a window of its own. GUI thread only.
class CrcKalkulator : public QWidget
{
    Q_OBJECT

public:
    explicit CrcKalkulator(QWidget *parent = nullptr);
    ~CrcKalkulator() override;

    /// The bytes a typed text stands for: pairs of hex digits; anything else between two
    /// digits of a pair drops the first one, and a lone digit at the end is dropped.
    static QByteArray parseHex(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_lineEdit_textChanged(QString text);

private:
    Ui::CrcKalkulator *ui;
};
