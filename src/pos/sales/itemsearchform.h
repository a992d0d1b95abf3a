#pragma once

#include "gui/responsivewidget.h"

#include <QDialog>
#include <QSqlQuery>

class Item;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSqlQueryModel;
class QTableView;
class QToolButton;

/// The advanced item search: finds catalogue items (one row per stock entry) with one
/// prepared statement, rebound on every keystroke, and leaves the chosen record of
/// `ItemModel::instance()` in `selectedItem`. Built without a parent on the caller's stack
/// and run modally; how names are compared, the visible columns and the size are the
/// user's settings ("itemsearch" in the user's settings.ini.conf). GUI thread, default
/// database connection.
class ItemSearchForm : public QDialog, public ResponsiveWidget
{
    Q_OBJECT
    Q_PROPERTY(int homeId READ homeId WRITE setHomeId NOTIFY homeIdChanged)
    Q_PROPERTY(bool priceEditable READ priceEditable WRITE setPriceEditable NOTIFY priceEditableChanged)

public:
    explicit ItemSearchForm(QDialog *parent = nullptr);

    int homeId() const { return m_homeId; }
    bool priceEditable() const { return m_priceEditable; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void responsive() override {}

    /// The item of the current row; null at start and after Cancel. Not owned.
    Item *selectedItem = nullptr;

    // The widgets, by the object names the settings and the tests use.
    QToolButton *configButton = nullptr;
    QToolButton *filters = nullptr;
    QLabel *nameLabel = nullptr;
    QLineEdit *name = nullptr;
    QToolButton *searchButton = nullptr;
    QWidget *codeSelection = nullptr;
    QGroupBox *groupBox = nullptr;
    QLineEdit *itemId = nullptr;
    QLineEdit *code = nullptr;
    QLineEdit *partNumber = nullptr;
    QComboBox *itemTypeList = nullptr;
    QComboBox *taxGroupList = nullptr;
    QLineEdit *priceMin = nullptr;
    QLineEdit *priceMax = nullptr;
    QScrollArea *scrollArea = nullptr;
    QGroupBox *showGroup = nullptr;
    QGroupBox *searchGroup = nullptr;
    QList<QCheckBox *> showBoxes;
    QList<QCheckBox *> searchBoxes;
    QCheckBox *caseSensitive = nullptr;
    QLineEdit *ignoreString = nullptr;
    QLineEdit *sqlPercent = nullptr;
    QToolButton *loadConfigButton = nullptr;
    QToolButton *applyConfigButton = nullptr;
    QToolButton *saveConfigButton = nullptr;
    QTableView *tableView = nullptr;
    QToolButton *cancel = nullptr;
    QLabel *currentName = nullptr;
    QToolButton *confirm = nullptr;
    QSqlQueryModel *resultModel = nullptr;

    /// The statement text `applyConfig` prepared last.
    QString statementText() const { return m_statementText; }

signals:
    void homeIdChanged(int homeId);
    void priceEditableChanged(bool priceEditable);

public slots:
    void displayCurrentItem();
    void setHomeId(int homeId);
    void prev();
    void next();
    void setPriceEditable(bool priceEditable);
    void saveConfig();
    void loadConfig();
    void showConfig();
    void hideConfig();
    void applyConfig();
    void applyShowFields();
    void search();
    void on_cancel_clicked();
    void on_confirm_clicked();
    void on_tableView_doubleClicked(const QModelIndex &index);
    void on_configButton_clicked();
    void on_saveConfig_clicked();
    void on_applyConfig_clicked();
    void on_loadConfig_clicked();
    void on_filters_clicked();

private:
    void buildWidgets();
    void fillList(QComboBox *list, const QString &sql, const char *failure);
    /// The name condition's column expression with each ignored character removed.
    QString nameExpression() const;
    void showCurrentName();

    int m_homeId = 0;
    bool m_priceEditable = true;
    QSqlQuery m_search;
    QString m_statementText;
    bool m_selectionConnected = false;
};
