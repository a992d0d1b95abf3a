// The advanced item search: the statement its settings build, the name pattern rules on
// both drivers, following the rows with the keyboard, Confirm and Cancel, the settings file.
#include "itemdialogsdatabase.h"
#include "pos/sales/itemsearchform.h"
#include "trade/catalogue/item.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSettings>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {
/// The ids of the listed rows, in the statement's order (one per stock entry).
QList<int> listedIds(const ItemSearchForm &form)
{
    // Column 0 of the result is the item id. The ids are sorted so that expected lists do not
    // depend on row order, while repeats are kept: item 10 with its two stock entries appears
    // twice.
    QList<int> ids;
    for (int row = 0; row < form.resultModel->rowCount(); ++row)
        ids << form.resultModel->record(row).value(0).toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<int> visibleColumns(const ItemSearchForm &form)
{
    // The indexes are those of the eight result columns, and showBoxes uses the same numbering:
    // box 7 shows column 7.
    QList<int> columns;
    for (int column = 0; column < 8; ++column)
        if (!form.tableView->isColumnHidden(column))
            columns << column;
    return columns;
}

/// The options of a name search, typed key by key into the name field.
struct NameSearch
{
    // Printed when the search fails, as all searches run in one loop and the line number would not
    // tell them apart.
    const char *label;
    // Characters left out of the comparison, in the item's name and in the typed text alike: with
    // "." ignored, "1.5" finds items 11 and 12.
    const char *ignore;
    // The text that stands for SQL's % in the typed name. With a blank, "Sok jab" finds "Sok od
    // jabuke". When it is empty, the typed letters need only occur in their order, so "Skj" finds
    // the same item.
    const char *percent;
    const char *name;
    // In ascending order and with repeats, as listedIds() returns them.
    QList<int> ids;
};
} // namespace

class TestItemSearchForm : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file for the whole run; QTemporaryDir removes the folder when the test
    // object is destroyed.
    QTemporaryDir m_config;
    // Made anew in init() for each test and data row, so message counts start from zero.
    std::unique_ptr<LogCapture> m_log;

    QString settingsPath() const { return m_config.filePath(QStringLiteral("settings.ini.conf")); }
    void writeSettings(const QByteArray &text)
    {
        // Truncate drops any earlier content, and the file is closed when the function returns, so
        // a form made afterwards reads the complete text.
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // The user's configuration folder is a temporary one.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        // The paths have to be in place before the first QSettings object is made; otherwise the
        // program could read and write the real user's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QVERIFY(EngineDatabase::startTestProgram());
    }
    void init()
    {
        // QtTest calls init() before each test function and each data row. Without the removal,
        // what settingsSavedAndLoaded() stores would become the starting values of the tests after
        // it.
        QFile::remove(settingsPath());
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup() { m_log.reset(); }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void defaultsWithoutSettings()
    {
        ITEM_DIALOGS_SQLITE();
        ItemSearchForm form;
        QVERIFY(!QFile::exists(settingsPath()));
        QCOMPARE(form.ignoreString->text(), QString());
        QCOMPARE(form.sqlPercent->text(), QStringLiteral("%"));
        QVERIFY(form.caseSensitive->isChecked());
        // With the case-sensitive box checked the statement compares the columns as they are;
        // LOWER appears once the box is cleared.
        QVERIFY(!form.statementText().contains(QStringLiteral("LOWER")));
        QCOMPARE(form.size(), QSize(647, 810));
        QVERIFY(form.groupBox->isHidden());
        QVERIFY(form.searchGroup->isHidden());
        QCOMPARE(form.scrollArea->maximumHeight(), 0);
        QCOMPARE(form.homeId(), 0);
        QVERIFY(form.priceEditable());
        QVERIFY(!form.selectedItem);
        // Nothing is searched before the first keystroke.
        QCOMPARE(form.resultModel->rowCount(), 0);
        QCOMPARE(form.itemTypeList->count(), 2);
        QCOMPARE(form.itemTypeList->itemText(1), QStringLiteral("Pica"));
        QCOMPARE(form.itemTypeList->itemData(0).toInt(), 0);
        // "*" and the installation's three tax rates.
        QCOMPARE(form.taxGroupList->count(), 4);
        QCOMPARE(form.taxGroupList->itemText(0), QStringLiteral("*"));
        QTest::keyClicks(form.name, "sok");
        // Columns 0, 3 and 6 are the default set. In the stored bit mask, where column n has the
        // value 2^n, that would be 1 + 8 + 64 = 73.
        QCOMPARE(visibleColumns(form), (QList<int> { 0, 3, 6 }));
    }

    void statementShape_data()
    {
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<int>("lowerCalls");
        // Each ignored character wraps the column in one more REPLACE, the first character
        // innermost: " -" removes the blank first and then the minus.
        QTest::newRow("case-sensitive, blank and minus ignored")
            << true << " -"
            << QStringList { "((REPLACE(REPLACE(item.name, ' ',''), '-','')) like (:pItem))",
                             "((item.code) LIKE (:pCode))",
                             "((item.part_number) LIKE (:pPartNumber) OR (:pPartNumber = '%%'))" }
            << 0;
        // The six LOWER calls are counted over the whole statement; the fragment shown accounts
        // for two of them.
        QTest::newRow("case-insensitive, nothing ignored")
            << false << "" << QStringList { "(LOWER(item.name) like LOWER(:pItem))" } << 6;
        QTest::newRow("minus and full stop")
            << true << "-." << QStringList { "REPLACE(REPLACE(item.name, '-',''), '.','')" } << 0;
        // A quote cannot end the literal: the driver writes it doubled.
        QTest::newRow("quote") << true << "'" << QStringList { "REPLACE(item.name, '''','')" } << 0;
    }
    void statementShape()
    {
        QFETCH(bool, caseSensitive);
        QFETCH(QString, ignore);
        QFETCH(QStringList, fragments);
        QFETCH(int, lowerCalls);
        ITEM_DIALOGS_SQLITE();
        ItemSearchForm form;
        form.caseSensitive->setChecked(caseSensitive);
        form.ignoreString->setText(ignore);
        // Changing the boxes is not enough: the statement is built again from them when Apply is
        // clicked.
        QTest::mouseClick(form.applyConfigButton, Qt::LeftButton);
        for (const QString &fragment : fragments)
            QVERIFY2(form.statementText().contains(fragment), qPrintable(form.statementText()));
        QCOMPARE(form.statementText().count(QStringLiteral("LOWER(")), lowerCalls);
        // A statement the database refuses would be logged as critical, so an empty list means
        // that the text is also valid SQL and not merely the expected shape.
        QVERIFY(m_log->texts(QtCriticalMsg).isEmpty());
    }

    void namePatterns_data() { TestDatabase::addDriverRows(); }
    void namePatterns()
    {
        ITEM_DIALOGS_DATABASE();
        // Both drivers compare names without regard to case (SQLite's LIKE, the name
        // column's collation); item 10 has two stock entries, so two rows.
        const NameSearch searches[] = {
            { "plain fragment", "", "%", "sok", { 10, 10, 11, 12, 13, 14 } },
            { "blank as wildcard", "", " ", "Sok jab", { 10, 10 } },
            { "full stop ignored", ".", "%", "1.5", { 11, 12 } },
            { "empty wildcard", "", "", "Skj", { 10, 10 } },
            { "quote ignored", "'", "%", "ONeil", { 14 } },
            { "backslash and quote ignored", "\\'", "%", "ONeil", { 14 } },
            { "inactive and category never", "", "%", "Neaktivan", {} },
        };
        for (const NameSearch &search : searches) {
            // A new form for each search keeps the options and the typed name of one search out of
            // the next. applyConfig() must come before the typing, since the keystrokes run the
            // statement prepared by then.
            ItemSearchForm form;
            form.ignoreString->setText(QString::fromUtf8(search.ignore));
            form.sqlPercent->setText(QString::fromUtf8(search.percent));
            form.applyConfig();
            QTest::keyClicks(form.name, QString::fromUtf8(search.name));
            QVERIFY2(listedIds(form) == search.ids, search.label);
        }
        QVERIFY2(m_log->texts(QtCriticalMsg).isEmpty(), qPrintable(m_log->texts(QtCriticalMsg).join('\n')));
    }

    void filterFields_data() { TestDatabase::addDriverRows(); }
    void filterFields()
    {
        ITEM_DIALOGS_DATABASE();
        ItemSearchForm form;
        QTest::keyClicks(form.name, "sok");
        const QList<int> allJuices { 10, 10, 11, 12, 13, 14 };
        QCOMPARE(listedIds(form), allJuices);
        // The filter fields narrow the name search while the panel is hidden, too.
        QTest::keyClicks(form.code, "S12");
        QCOMPARE(listedIds(form), (QList<int> { 12 }));
        form.code->clear();
        QTest::keyClicks(form.partNumber, "PN");
        QCOMPARE(listedIds(form), (QList<int> { 10, 10, 12 })); // no part number: not listed
        form.partNumber->clear();
        QTest::keyClicks(form.itemId, "13");
        QCOMPARE(listedIds(form), (QList<int> { 13 }));
        // Text that is not a number counts as id 0, and the condition "item.id = 0 OR 0 = 0" then
        // lets all rows through.
        form.itemId->setText("abc");
        QCOMPARE(listedIds(form), allJuices);
        form.itemId->clear();
        form.priceMin->setText("abc"); // not a number: no bound
        form.priceMax->setText("2");
        QCOMPARE(listedIds(form), (QList<int> { 10, 10, 13 }));
        // An upper price of 0 means no bound, not "free items only". The 0 can therefore stay in
        // the field during the checks that follow.
        form.priceMax->setText("0");
        QCOMPARE(listedIds(form), allJuices);
        form.priceMin->setText("3");
        QCOMPARE(listedIds(form), (QList<int> { 12, 14 }));
        form.priceMin->clear();
        form.taxGroupList->setCurrentIndex(form.taxGroupList->findText(QStringLiteral("PDV 7%")));
        // setCurrentIndex() does not emit activated(), which QComboBox reserves for a choice by
        // the user, so the test emits it to start the search.
        emit form.taxGroupList->activated(form.taxGroupList->currentIndex());
        QCOMPARE(listedIds(form), (QList<int> { 12, 13 }));
    }

    void failingStatements()
    {
        ITEM_DIALOGS_SQLITE();
        // The table has to go before the form is made, because the form fills its tax list while
        // it is constructed.
        QVERIFY(BazaTestDatabase::exec("DROP TABLE tax"));
        ItemSearchForm form;
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("greška pretrage poreza")));
        QCOMPARE(form.taxGroupList->count(), 0); // no "*" entry either
        QCOMPARE(form.itemTypeList->count(), 2);
        // The statement joins the missing table: every search fails and lists nothing.
        QTest::keyClicks(form.name, "sok");
        QCOMPARE(form.resultModel->rowCount(), 0);
        QVERIFY(!form.selectedItem);
        QTest::mouseClick(form.confirm, Qt::LeftButton);
        // Without a selected item Confirm does not accept the dialog, so the result keeps its
        // value of 0, the same as Rejected.
        QCOMPARE(form.result(), 0);
    }

    void preparedOnceAndLogged()
    {
        ITEM_DIALOGS_SQLITE();
        ItemSearchForm form;
        // The first statement is prepared and logged by the constructor. Typing "sok" then
        // executes it three times, once per key, without preparing it again; Apply prepares a
        // second one.
        QCOMPARE(m_log->count(QtDebugMsg, QStringLiteral("Search query: ")), 1);
        QTest::keyClicks(form.name, "sok");
        QCOMPARE(m_log->count(QtDebugMsg, QStringLiteral("Search query: ")), 1);
        QCOMPARE(m_log->count(QtDebugMsg, QStringLiteral("Time: ")), 3);
        // Each placeholder is replaced as a whole name: ":pItem" is not a piece of ":pItemId".
        const QStringList executed = m_log->texts(QtDebugMsg).filter(QStringLiteral("Time: "));
        QVERIFY(executed.last().contains(QStringLiteral("like ('%sok%')")));
        // The empty id field is passed as 0, which makes the second half of the condition true and
        // switches the filter off.
        QVERIFY(executed.last().contains(QStringLiteral("item.id = 0 OR 0 = 0")));
        QTest::mouseClick(form.applyConfigButton, Qt::LeftButton);
        QCOMPARE(m_log->count(QtDebugMsg, QStringLiteral("Search query: ")), 2);
    }

    void followingRows()
    {
        ITEM_DIALOGS_SQLITE();
        ItemSearchForm form;
        form.show();
        QTest::keyClicks(form.name, "sok od");
        // Both rows are item 10, one per stock entry. The steps below therefore check the row
        // number, as the selected item would look the same on either row.
        QCOMPARE(form.resultModel->rowCount(), 2);
        QCOMPARE(form.tableView->currentIndex().row(), 0);
        // The first row is selected without a key press, and selectedItem points to the catalogue
        // model's own object, not to a copy.
        QCOMPARE(form.selectedItem, static_cast<Item *>(ItemModel::instance()->map.value(10)));
        QCOMPARE(form.currentName->text(), QStringLiteral("S10\nSok od jabuke"));
        // Up and Down move the rows, not the text cursor.
        form.name->setCursorPosition(2);
        // The text cursor was put in the middle of the name so that a key reaching the line edit's
        // own handling could move it; it has to stay at 2.
        QTest::keyClick(form.name, Qt::Key_Down);
        QCOMPARE(form.tableView->currentIndex().row(), 1);
        QCOMPARE(form.name->cursorPosition(), 2);
        QTest::keyClick(form.name, Qt::Key_Up);
        QCOMPARE(form.tableView->currentIndex().row(), 0);

        // No rows: the earlier item is not offered any more, so Confirm refuses.
        QTest::keyClicks(form.name, "xyz");
        QCOMPARE(form.resultModel->rowCount(), 0);
        QVERIFY(!form.selectedItem);
        QCOMPARE(form.currentName->text(), QString());
        QTest::mouseClick(form.confirm, Qt::LeftButton);
        QVERIFY(form.isVisible());
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Nije odabran artikal")));

        // A listed item the catalogue model does not know cannot be chosen either.
        QVERIFY(BazaTestDatabase::exec("INSERT INTO item (id, type_id, tax_id, code, name, price, status_id) "
                                       "VALUES (40, 1, 1, 'N40', 'Novi sok', 1, 1)"));
        // The new row went straight into the table after the catalogue model was loaded. The
        // search reads the table and finds item 40, but the selection is looked up in the model,
        // where it is missing.
        form.name->setText("Novi");
        QCOMPARE(form.resultModel->rowCount(), 1);
        QVERIFY(!form.selectedItem);
        QCOMPARE(form.currentName->text(), QString());

        form.name->setText("Jabuka");
        // Keyboard shortcuts work only in the active window, so the test waits for activation
        // before it sends Enter.
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(form.name, Qt::Key_Enter); // the button's shortcut clicks it a moment later
        QTRY_COMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.selectedItem->id(), 13);
    }

    void confirmAndCancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // This is what selectedItem must hold once the dialog has closed. Cancelling clears it,
        // although item 12 was selected before.
        QTest::addColumn<int>("itemId"); // 0: none
        QTest::newRow("confirm button") << "confirm" << int(QDialog::Accepted) << 12;
        QTest::newRow("double click") << "double click" << int(QDialog::Accepted) << 12;
        QTest::newRow("cancel button") << "cancel" << int(QDialog::Rejected) << 0;
        QTest::newRow("Esc") << "esc" << int(QDialog::Rejected) << 0;
    }
    void confirmAndCancel()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(int, itemId);
        ITEM_DIALOGS_SQLITE();
        ItemSearchForm form;
        form.setModal(true);
        form.show();
        // The text matches item 12, whose row is selected at once, so all four ways of closing
        // start from the same selection.
        QTest::keyClicks(form.name, "15 l");
        QVERIFY(form.selectedItem);
        if (how == "confirm") {
            QTest::mouseClick(form.confirm, Qt::LeftButton);
        } else if (how == "double click") {
            // Column 3 is among those shown by default; a hidden column would have no area to
            // click. The mouse events go to the viewport because that is the widget which receives
            // them in a QTableView.
            const QRect cell = form.tableView->visualRect(form.tableView->model()->index(0, 3));
            QTest::mouseClick(form.tableView->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(form.tableView->viewport(), Qt::LeftButton, {}, cell.center());
        } else if (how == "cancel") {
            QTest::mouseClick(form.cancel, Qt::LeftButton);
        } else {
            // Esc is sent as a key press too, so the window is activated first, as for Enter in
            // followingRows().
            QApplication::setActiveWindow(&form);
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QTest::keyClick(form.name, Qt::Key_Escape);
        }
        // The dialog may close a moment after the input, so the test waits for it before reading
        // the result.
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(form.result(), result);
        QCOMPARE(form.selectedItem ? form.selectedItem->id() : 0, itemId);
    }

    void panelsAndColumns()
    {
        ITEM_DIALOGS_SQLITE();
        ItemSearchForm form;
        // The form has to be shown, as isVisible() on a child is false while its window is hidden.
        form.show();
        QTest::mouseClick(form.configButton, Qt::LeftButton);
        QVERIFY(form.configButton->isChecked());
        QVERIFY(form.scrollArea->maximumHeight() > 0);
        QTest::mouseClick(form.configButton, Qt::LeftButton);
        // The settings panel is folded by setting its maximum height to 0, whereas the filter
        // panel below is really hidden.
        QCOMPARE(form.scrollArea->maximumHeight(), 0);
        QTest::mouseClick(form.filters, Qt::LeftButton);
        QVERIFY(form.groupBox->isVisible());
        QTest::mouseClick(form.filters, Qt::LeftButton);
        QVERIFY(form.groupBox->isHidden());

        QTest::keyClicks(form.name, "sok");
        // Emptying the log drops the "Time: " entries of the three keystrokes, so the count below
        // covers Apply alone.
        m_log->clear();
        form.showBoxes.at(0)->setChecked(false);
        form.showBoxes.at(7)->setChecked(true);
        QTest::mouseClick(form.applyConfigButton, Qt::LeftButton);
        // The default columns 0, 3 and 6, less 0 and plus 7.
        QCOMPARE(visibleColumns(form), (QList<int> { 3, 6, 7 }));
        QCOMPARE(m_log->count(QtDebugMsg, QStringLiteral("Time: ")), 0); // no new search
    }

    void settingsSavedAndLoaded()
    {
        ITEM_DIALOGS_SQLITE();
        {
            ItemSearchForm form;
            form.ignoreString->setText(".'");
            form.sqlPercent->setText("*");
            form.caseSensitive->setChecked(false);
            form.showBoxes.at(6)->setChecked(false);
            form.showBoxes.at(1)->setChecked(true);
            form.searchBoxes.at(2)->setChecked(true);
            form.resize(700, 500);
            // Saving also applies: the statement contains LOWER afterwards though Apply was not
            // clicked.
            QTest::mouseClick(form.saveConfigButton, Qt::LeftButton);
            QVERIFY(form.statementText().contains(QStringLiteral("LOWER(")));
        }
        QVERIFY(QFile::exists(settingsPath()));
        QSettings stored(settingsPath(), QSettings::IniFormat);
        // Box n has the value 2^n. Columns 0, 1 and 3 are shown, as 6 was cleared and 1 added,
        // which gives 1 + 2 + 8 = 11. The search fields work the same way: box 2 adds 4 to the 8
        // that is set by default.
        QCOMPARE(stored.value("itemsearch/showFields").toInt(), 1 + 2 + 8);
        QCOMPARE(stored.value("itemsearch/searchFields").toInt(), 8 + 4);
        QCOMPARE(stored.value("itemsearch/formWidth").toInt(), 700);

        ItemSearchForm again;
        QCOMPARE(again.ignoreString->text(), QStringLiteral(".'"));
        QCOMPARE(again.sqlPercent->text(), QStringLiteral("*"));
        QVERIFY(!again.caseSensitive->isChecked());
        QVERIFY(again.searchBoxes.at(2)->isChecked());
        QCOMPARE(again.size(), QSize(700, 500));
        // The loaded "*" works as the wildcard, so "sok*jab" finds "Sok od jabuke", listed once
        // for each of its two stock entries.
        QTest::keyClicks(again.name, "sok*jab");
        QCOMPARE(listedIds(again), (QList<int> { 10, 10 }));
        QCOMPARE(visibleColumns(again), (QList<int> { 0, 1, 3 }));
    }

    void storedValues_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<QSize>("size");
        // FALSE is read as false whatever its case, but "no" in the next row is not a false value
        // and leaves the box checked.
        QTest::newRow("boolean as text FALSE") << QByteArray("[itemsearch]\ncaseSensitive=FALSE\n") << false
                                               << QList<int> { 0, 3, 6 } << QSize(647, 810);
        QTest::newRow("boolean as text no") << QByteArray("[itemsearch]\ncaseSensitive=no\n") << true
                                            << QList<int> { 0, 3, 6 } << QSize(647, 810);
        // Each value falls back to its own default: abc is no number, -5 is no width, and
        // 99999999999 does not fit an int, whose largest value is 2147483647.
        QTest::newRow("unreadable numbers") << QByteArray("[itemsearch]\nshowFields=abc\nformWidth=-5\n"
                                                          "formHeight=99999999999\n")
                                            << true << QList<int> { 0, 3, 6 } << QSize(647, 810);
        // Its NUL bytes count, so its length comes from the array, not from a search for the end.
        static const char garbage[] = "\x01\xff[[[itemsearch\n=\n\0\0 showFields\n";
        // The 1 taken off is the NUL that ends the literal; the two inside the text stay part of
        // the file.
        QTest::newRow("garbage") << QByteArray(garbage, int(sizeof(garbage)) - 1) << true
                                 << QList<int> { 0, 3, 6 } << QSize(647, 810);
        // 4096 is 2^12, beyond the eight columns, so the default columns are shown. The height of
        // 400 in the same file is still used, as one bad value does not discard the others.
        QTest::newRow("mask out of range") << QByteArray("[itemsearch]\nshowFields=4096\nformHeight=400\n")
                                           << true << QList<int> { 0, 3, 6 } << QSize(647, 400);
    }
    void storedValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, caseSensitive);
        QFETCH(QList<int>, columns);
        QFETCH(QSize, size);
        // The file must be written before the form is made, since the constructor reads the
        // settings.
        writeSettings(file);
        ITEM_DIALOGS_SQLITE();
        ItemSearchForm form;
        QCOMPARE(form.caseSensitive->isChecked(), caseSensitive);
        QCOMPARE(form.size(), size);
        QTest::keyClicks(form.name, "sok");
        // The six rows are items 10 (twice) and 11 to 14: whatever the file holds, the search
        // still works.
        QCOMPARE(form.resultModel->rowCount(), 6);
        QCOMPARE(visibleColumns(form), columns);
    }
};

QTEST_MAIN(TestItemSearchForm)
#include "tst_itemsearchform.moc"
