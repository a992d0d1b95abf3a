#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

/// Mirrors the channels of a small programmable controller that reports its states as
/// short ASCII messages: a lower-case letter and one character per channel ("u" inputs,
/// "i" outputs). Keeps the states as two strings and passes written bytes on unchanged;
/// never sends anything by itself. Sits on a port by the usual contract. GUI thread.
class GenericPLC : public QObject
{
    Q_OBJECT
    /// Channel counts, "inputs:outputs"; setting it marks every channel unknown ("?").
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString digitalInput READ digitalInput WRITE setDigitalInput NOTIFY digitalInputChanged)
    Q_PROPERTY(QString digitalOutput READ digitalOutput WRITE setDigitalOutput NOTIFY digitalOutputChanged)

public:
    Q_INVOKABLE explicit GenericPLC(QObject *parent = nullptr);

    QString model() const { return m_model; }
    QString digitalInput() const { return m_digitalInput; }
    QString digitalOutput() const { return m_digitalOutput; }

signals:
    void sent(const QByteArray &data);
    void received(const QByteArray &data);
    void modelChanged(QString model);
    void digitalInputChanged(QString digitalInput);
    void digitalOutputChanged(QString digitalOutput);

public slots:
    /// Splits the chunk into messages, each starting at a lower-case letter, and re-emits
    /// it as `received`. A message never continues into the next chunk.
    void read(const QByteArray &data);
    void write(const QByteArray &data);
    void processData(const QByteArray &message);
    void setModel(QString model);
    void setDigitalInput(QString digitalInput);
    void setDigitalOutput(QString digitalOutput);

private:
    QString m_model;
    QString m_digitalInput;
    QString m_digitalOutput;
};
