#pragma once

#include <QMultiMap>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class LineEdit;
class QLabel;
class QLayout;
class QPushButton;
namespace Ui {
class GenericWidget;
}

/// The object inspector: shows any live QObject through its meta-object, with one tab of
/// signals (each button flips at every emission; a click emits), one of slots (a click
/// calls, asking for typed arguments first) and one of properties (read live where the
/// change signal is unambiguous, written on Return). Made by the object explorer for its
/// selection, or by class name (then empty). Lives in the GUI thread; calls into objects
/// of other threads are queued there. Deletes itself when closed.
class GenericWidget : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit GenericWidget(QWidget *parent = nullptr);
    ~GenericWidget() override;

    void assignObject(QObject *object);
    void readMetaData(const QMetaObject *metaObject);
    void createUI();
    void genericInvoke(QObject *object, QString signature);
    /// The argument dialog: one editor per value; on confirmation every text is converted
    /// to its value's type. False when closed otherwise or when a text does not convert.
    bool createInputWidget(QList<QVariant> *values, QString title);

public slots:
    void setObjectProperty();
    void genericClick();
    void on_filterSlots_textChanged(const QString &text);
    void on_filterSignals_textChanged(const QString &text);
    void on_filterProperties_textChanged(const QString &text);

private:
    void createPropertyRow(const QString &name);
    void connectLiveUpdate(const QString &name, LineEdit *editor);
    void createSignalRow(const QString &signature);
    void createSlotRow(const QString &signature);
    static void clearLayout(QLayout *layout);

    Ui::GenericWidget *ui;
    QPointer<QObject> target;
    QStringList propertyNames;
    QStringList signalSignatures;
    QStringList slotSignatures;
    QMultiMap<QString, QLabel *> propertyLabels;
    QMultiMap<QString, LineEdit *> propertyEditors;
    QMultiMap<QString, QPushButton *> signalButtons;
    QMultiMap<QString, QPushButton *> slotButtons;
};
