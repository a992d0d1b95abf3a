#pragma once

#include <QMenu>

/// The main window's drop-down of user and shift entries. "Smjena" runs the login dialog
/// (which only makes the user current; no shift starts) and "Korisnici u smjeni" opens a
/// shift form. The other entries carry object names that the main window's own actions
/// share and do nothing here. Created once by the main window; GUI thread.
class UserMenu : public QMenu
{
    Q_OBJECT

public:
    explicit UserMenu(QWidget *parent = nullptr);

public slots:
    void on_actionSmjena_triggered();
    void on_actionKorisnici_u_smjeni_triggered();

private:
    QAction *addEntry(const char *objectName, const char *text, const QString &icon, bool shown);
};
