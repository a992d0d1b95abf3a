#pragma once

#include <QWidget>

class Card;
class QGroupBox;
class QHBoxLayout;
class QModelIndex;
class QPushButton;
class QSortFilterProxyModel;
class QSplitter;
class QSqlRelationalTableModel;
class QTableView;
class QVBoxLayout;

/// The widgets of `AccessControlAdministrationForm`, built in code; `setupUi` also names
/// the form "AccessControlAdmministrationForm" and connects its on_<child>_<signal> slots.
class Ui_AccessControlAdmministrationForm
{
public:
    void setupUi(QWidget *form);

    QHBoxLayout *horizontalLayout_5 = nullptr;
    QSplitter *splitter = nullptr;
    QPushButton *btnNewSubject = nullptr;
    QPushButton *btnDeleteSubject = nullptr;
    QGroupBox *groupBox = nullptr;
    QTableView *subject = nullptr;
    QHBoxLayout *paneRow = nullptr;
    QGroupBox *gbGrupe = nullptr;
    QTableView *group = nullptr;
    QGroupBox *gbPrava = nullptr;
    QTableView *permission = nullptr;
    QGroupBox *groupBox_3 = nullptr;
    QTableView *card = nullptr;
};

/// The operator's window for card holders: every subject, a new one ("Novi subjekat",
/// active) and the deletion of the current one; the cards of the current subject with a
/// new card through the card editor and deletion; and a card code read at a reader
/// selects its holder, or, asked, becomes a card of the current subject. Works on the
/// shared subject and card models, so every other view sees its changes at once. Deletes
/// itself when closed. GUI thread only.
class AccessControlAdministrationForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit AccessControlAdministrationForm(QWidget *parent = nullptr);
    ~AccessControlAdministrationForm() override;

    Ui_AccessControlAdmministrationForm *ui = nullptr;
    QSortFilterProxyModel *cardProxy() const { return m_cards; }

signals:
    void subjectAdded();
    void subjectRemoved();
    void subjectExpireDateChanged();

public slots:
    /// Selects the holder of `code`: its "kartica" property first, then its card; with no
    /// holder, offers to store the code as a card of the current subject.
    void cardRead(QString code);
    void subjectSelected(QModelIndex index);
    void deleteCard();
    void insertCard();
    void updateCard();
    void selectCard();
    void deletePermission();
    void deleteGroup();
    void insertPermission();
    void updatePermission();
    void insertGroup();
    void updateGroup();
    void on_btnNewSubject_clicked();
    void on_btnDeleteSubject_clicked();

private:
    /// The holder of `code` by its "kartica" property, else by a card with that code; 0
    /// when neither names one.
    int holderOf(const QString &code) const;
    /// Makes the listed subject `id` current; false when it is not listed.
    bool selectSubject(int id);
    /// Stores `code` as a card of subject `subjectId`, valid from now for 20 years.
    bool storeCard(const QString &code, int subjectId);
    /// A card of `subjectId` of the screen's kind and validity, not yet saved.
    static Card *newCard(int subjectId);
    void askDeleteRelation();
    struct ContextAction
    {
        QString text;
        const char *icon;
        const char *slot;
    };
    /// The context menu of `view`: one action per entry, running its slot of the form.
    void addContextActions(QTableView *view, const QList<ContextAction> &actions);

    QSortFilterProxyModel *m_cards = nullptr;
    QSqlRelationalTableModel *m_permissions = nullptr;
    QSqlRelationalTableModel *m_groups = nullptr;
};
