#pragma once

#include "gui/activeicon.h"
#include "gui/responsivewidget.h"

#include <QDialog>

class Contact;
class Ui_DocumentContactForm;

/// The modal dialog in which the cashier enters, changes or removes the buyer's contact of
/// a sales document. The opener passes the document's contact (or null), runs the dialog
/// and, when it was accepted, takes `documentContact()` for the document: a contact the
/// dialog created, the one it was given, or null after a remove. A save checks the name,
/// the personal number and the approval identifier, marks the missing ones red and writes
/// the contact row before accepting. The dialog owns no contact it handed out; one it
/// created and never handed out (a save that failed, then cancel) it frees itself.
/// GUI thread.
class DocumentContactForm : public QDialog, public ResponsiveWidget
{
    Q_OBJECT

public:
    explicit DocumentContactForm(QWidget *parent = nullptr);
    ~DocumentContactForm() override;

    /// Shows `contact` and edits it from now on; null empties the text inputs.
    void setDocumentContact(Contact *contact);
    Contact *documentContact() const { return m_contact; }

    void responsive() override;

signals:
    /// The contact was saved or removed.
    void contactChanged();
    void emptyChanged(bool empty);

public slots:
    /// Empties the text inputs; the combo boxes and the held contact stay.
    void clear();

private slots:
    void on_cancel_clicked();
    void on_remove_clicked();
    void on_save_clicked();
    void on_revert_clicked();

private:
    /// False, after logging `message`, when the check failed; marks `input` either way.
    static bool check(QWidget *input, bool passed, const char *message);

    Ui_DocumentContactForm *ui;
    Contact *m_contact = nullptr;
    /// The held contact was made by a save here and has not been handed out yet.
    bool m_created = false;
    ActiveIcon m_saveIcon;
};
