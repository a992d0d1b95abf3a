#pragma once

#include <QString>

class QGroupBox;
class QHBoxLayout;
class QObject;
class QWidget;

/// What the device views (port activity, keypad, stock) share: the group box that fills
/// the form and carries the device's name, and finding the device a configuration row
/// names. GUI thread only.
namespace DeviceView {
/// Fills `form` with a group box named "group" titled `title`, without margins or spacing,
/// and returns the row inside it; `group` receives the box.
QHBoxLayout *fillWithGroup(QWidget *form, const QString &title, QGroupBox **group);
/// The object at `path` (a registry path or a configuration id) that answers to
/// `className` (any object when empty); null, with a critical line after the form's name,
/// when there is none or it is of another class.
QObject *findViewee(const QWidget *form, const QString &path, const QString &className = QString());
} // namespace DeviceView
