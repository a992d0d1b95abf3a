#pragma once

#include <QList>
#include <QPointer>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;

/// The configurable icon in the desktop's notification area: shows log messages as
/// balloons, switches among a default, an active and an error icon, hides and restores
/// the application's windows, and carries a context menu to which configuration adds menus
/// and actions by registry path. While it exists, closing the last window does not quit
/// the application. Lives in the GUI thread; log messages reach it through queued
/// connections from the log handler.
class SystemTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT
    Q_PROPERTY(QString defaultIcon READ defaultIcon WRITE setDefaultIcon NOTIFY defaultIconChanged)
    Q_PROPERTY(QString activeIcon READ activeIcon WRITE setActiveIcon NOTIFY activeIconChanged)
    Q_PROPERTY(QString errorIcon READ errorIcon WRITE setErrorIcon NOTIFY errorIconChanged)
    Q_PROPERTY(QString widget READ widget WRITE setWidget NOTIFY widgetChanged)

public:
    Q_INVOKABLE explicit SystemTrayIcon(QObject *parent = nullptr);
    ~SystemTrayIcon() override;

    QString defaultIcon() const { return m_defaultIcon; }
    QString activeIcon() const { return m_activeIcon; }
    QString errorIcon() const { return m_errorIcon; }
    QString widget() const { return m_widget; }

    static constexpr int kMessageMs = 10000;

public slots:
    void setDefaultIcon(QString arg);
    void setActiveIcon(QString activeIcon);
    void setErrorIcon(QString errorIcon);
    void setWidget(QString arg);
    void hideWidgets();
    void showWidgets();
    void addMenu(QString arg);
    void addAction(QString arg);
    void showDebugMessage(QString text);
    void showInfoMessage(QString text);
    void showWarningMessage(QString text);
    void showCriticalMessage(QString text);
    void showDefaultIcon();
    void showActiveIcon();
    void showErrorIcon();

signals:
    void defaultIconChanged(QString arg);
    void activeIconChanged(QString activeIcon);
    void errorIconChanged(QString errorIcon);
    void widgetChanged(QString arg);

protected:
    /// Shows one balloon; tests replace it to see what would be shown.
    virtual void showBalloon(const QString &title, const QString &text, MessageIcon icon, int ms);

private:
    QMenu *m_contextMenu;
    QPointer<QWidget> m_attached;
    QList<QPointer<QWidget>> m_hidden;
    QString m_defaultIcon;
    QString m_activeIcon;
    QString m_errorIcon;
    QString m_widget;
};
