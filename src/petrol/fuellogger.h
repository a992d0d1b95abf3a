#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

/// Turns the text a fuel dispenser prints after each fuelling into a fuel document: a
/// record is 'd', the quantity, '*', the fuel code, '+' and anything up to three '!'.
/// Fuel codes are mapped to catalogue items by the configuration (`addFuelItem`); the
/// dispenser's port is connected to `read`. Nothing goes back to the dispenser. GUI thread.
class FuelLogger : public QObject
{
    Q_OBJECT

public:
    /// Text collected outside a record or in one that never ends is discarded beyond this.
    static constexpr int kBufferLimit = 1024;

    Q_INVOKABLE explicit FuelLogger(QObject *parent = nullptr);

    QMap<QString, int> fuels() const { return m_fuels; }
    QString buffer() const { return m_buffer; }
    int state() const { return m_state; }

public slots:
    /// Maps `fuel` to catalogue item `item`; an item the catalogue lacks is ignored.
    void addFuelItem(QString fuel, int item);
    void read(QByteArray data);
    void readChar(char ch);
    /// One whole record, from its 'd' up to its end marker.
    void processData(QString record);

private:
    void discard();

    QMap<QString, int> m_fuels;
    QString m_buffer;
    int m_state = 0;
};
