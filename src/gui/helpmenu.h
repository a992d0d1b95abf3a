#pragma once

#include <QMenu>

/// The configurable help menu: empty at first, filled by configuration rows with entries
/// that open a file with the desktop's default application, show an HTML text, or call a
/// method without arguments on a registered object. Each entry keeps its data in dynamic
/// properties ("file", "html", "object" and "method"). GUI thread only.
class HelpMenu : public QMenu
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit HelpMenu(QWidget *parent = nullptr);

public slots:
    void addAbout();
    void showAbout();
    void addFile(QString text, QString file);
    void addHtml(QString text, QString html);
    void addMethod(QString text, QString path, QString method);
    void showFile();
    void showHtml();
    void invokeMethod();
};
