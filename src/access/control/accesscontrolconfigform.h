#pragma once

#include <QWidget>

/// The window kept for the configuration of the access equipment; it has no content yet.
class AccessControlConfigForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit AccessControlConfigForm(QWidget *parent = nullptr);
};
