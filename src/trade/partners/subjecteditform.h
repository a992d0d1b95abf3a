#pragma once

#include <QDialog>
#include <QVariantMap>

class ActiveIcon;
class PublicSubjectRegisterClient;
class Subject;

namespace Ui {
class SubjectEditForm;
}

/// The modal dialog in which a partner is entered or edited: person type, name, type,
/// tax or personal number, VAT number, status and address, and after `showSyncFields()`
/// phone, e-mail, contact person and note, which are no columns and travel only in the
/// subject's JSON. With company-register clients configured, the tax-number field offers
/// a lookup that fills in name and address. Accepting copies the widgets into the subject
/// and saves nothing; the subject belongs to the opener. GUI thread.
class SubjectEditForm : public QDialog
{
    Q_OBJECT

public:
    explicit SubjectEditForm(QWidget *parent = nullptr);
    ~SubjectEditForm() override;

public slots:
    void setSubject(Subject *subject);
    void displaySubject();
    void showSyncFields();
    void on_accept_clicked();

private:
    /// Phone, e-mail, contact person and note with their labels.
    QList<QWidget *> syncFields() const;
    void addRegisterSearch();
    void searchCompleted(PublicSubjectRegisterClient *client, const QVariantMap &result);
    /// Writes `text` under `key`, or takes the key out of the subject when it is empty,
    /// so that a new row gets the column's default.
    void writeOrRemove(const QString &key, const QString &text);

    Ui::SubjectEditForm *ui;
    Subject *m_subject = nullptr;
    ActiveIcon *m_searchIcon = nullptr;
};
