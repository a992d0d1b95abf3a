#include "helpmenu.h"

#include "core/object.h"

#include <QAction>
#include <QDebug>
#include <QDesktopServices>
#include <QTextBrowser>
#include <QUrl>

HelpMenu::HelpMenu(QWidget *parent)
    : QMenu(parent)
{
}

void HelpMenu::addAbout()
{
    addAction(tr("O Programu"), this, &HelpMenu::showAbout);
}

void HelpMenu::showAbout()
{
    qCritical() << "Qt verzija:" << qVersion();
}

void HelpMenu::addFile(QString text, QString file)
{
    QAction *action = addAction(text, this, &HelpMenu::showFile);
    action->setProperty("file", file);
}

void HelpMenu::addHtml(QString text, QString html)
{
    QAction *action = addAction(text, this, &HelpMenu::showHtml);
    action->setProperty("html", html);
}

void HelpMenu::addMethod(QString text, QString path, QString method)
{
    QAction *action = addAction(text, this, &HelpMenu::invokeMethod);
    action->setProperty("object", path);
    action->setProperty("method", method + QStringLiteral("()"));
}

// A local-file URL built from the path, so names with "#", "?" or "%" open the file they
// name rather than a part of it.
void HelpMenu::showFile()
{
    if (!sender())
        return;
    const QString file = sender()->property("file").toString();
    qDebug() << objectName() << "Otvaram fajl" << file;
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void HelpMenu::showHtml()
{
    if (!sender())
        return;
    auto *browser = new QTextBrowser;
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setObjectName(QStringLiteral("helpHtml"));
    browser->setWindowTitle(qobject_cast<QAction *>(sender()) ? static_cast<QAction *>(sender())->text() : QString());
    browser->setHtml(sender()->property("html").toString());
    browser->resize(640, 480);
    browser->show();
}

void HelpMenu::invokeMethod()
{
    if (!sender())
        return;
    Object::invoke(sender()->property("object").toString(), sender()->property("method").toString());
}
