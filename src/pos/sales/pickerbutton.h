#pragma once

#include <QLabel>

/// One touch tile of the item picker: a label (so it can show a picture and a caption in
/// rich text) that acts as a button. It announces `clicked()` on the press, for any mouse
/// button, so the picker reacts while the finger is still down; the release turns its text
/// blue, replacing whatever style the press gave it. Made without a parent (the picker's
/// grid takes it); GUI thread only.
class PickerButton : public QLabel
{
    Q_OBJECT

public:
    explicit PickerButton(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
