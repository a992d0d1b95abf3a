// The line edits of touch forms: ignored keys, focus signals, the keypad button and the
// filter field's options.
#include "gui/filterlineedit.h"
#include "gui/lineedit.h"
#include "gui/modaldialog.h"
#include "gui/numpadform.h"
#include "gui/numpadlineedit.h"
#include "logcapture.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Stands as the parent of a line edit. A key event the edit ignores is passed on to its parent
// widget, so keys lists just what the edit let through.
class KeyWatcher : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

/// Answers the keypad as a user would: types `typed` into its field and presses `key`.
struct KeypadAnswer
{
    // key is the object name of the keypad button to press; with an empty typed the field keeps
    // its text.
    explicit KeypadAnswer(const QString &typed, const char *key = "enter")
        : typed(typed)
        , key(key)
    {
    }

    QString typed;
    const char *key;
    int runs = 0;
    QString title;
    QString selected;

    // Puts a function in place of running the dialog, so no user and no nested event loop are
    // needed. The function holds a pointer to this object, which must therefore live as long as
    // the runner is installed.
    void install()
    {
        ModalDialog::setRunner([this](QDialog *dialog) {
            ++runs;
            auto *numpad = qobject_cast<NumpadForm *>(dialog);
            auto *field = numpad->findChild<QLineEdit *>("number");
            title = numpad->windowTitle();
            // Read before typing, because the first typed character replaces the selection.
            selected = field->selectedText();
            if (!typed.isEmpty())
                QTest::keyClicks(field, typed);
            numpad->findChild<QToolButton *>(QString::fromLatin1(key))->click();
            // Wrapped in QByteArray to compare the characters; == on two char pointers would
            // compare addresses.
            if (QByteArray(key) == "cancel") // the second press closes the keypad
                numpad->findChild<QToolButton *>(QString::fromLatin1(key))->click();
            return numpad->result();
        });
    }
};
} // namespace

class TestLineEdits : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test, failed ones too, and removes the runner, whose KeypadAnswer was local
    // to the test and is gone by now.
    void cleanup() { ModalDialog::setRunner(nullptr); }

    void settersWriteTheValueAsText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("double tenth") << QVariant(0.1) << "0.1";
        // Doubles are written with six significant digits and without trailing zeros, so seven
        // digits before the point switch to an exponent, and 3.14159265 below loses its last three
        // digits.
        QTest::newRow("double large") << QVariant(2500000.0) << "2.5e+06";
        QTest::newRow("double six digits") << QVariant(3.14159265) << "3.14159";
        QTest::newRow("bool") << QVariant(true) << "true";
        QTest::newRow("int") << QVariant(-42) << "-42";
        // Has no setter of its own in the switch and goes through setVariant().
        QTest::newRow("variant date") << QVariant(QDate(2024, 3, 1)) << "2024-03-01";
    }
    void settersWriteTheValueAsText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        LineEdit edit;
        // The type of the value picks the setter, so one table covers all four.
        switch (value.userType()) {
        case QMetaType::Double: edit.setDouble(value.toDouble()); break;
        case QMetaType::Bool: edit.setBool(value.toBool()); break;
        case QMetaType::Int: edit.setInt(value.toInt()); break;
        default: edit.setVariant(value);
        }
        QCOMPARE(edit.text(), text);
    }

    void ignoredKeysGoToTheParent()
    {
        KeyWatcher form;
        auto *edit = new LineEdit(&form);
        edit->addIgnoreKey(Qt::Key_Asterisk);
        // Added twice on purpose: the key is listed once.
        edit->addIgnoreKey(Qt::Key_Asterisk);
        QCOMPARE(edit->ignoredKeys().size(), 1);
        LogCapture log;
        // The asterisk leaves no text and reaches the parent. The digits after it are consumed by
        // the edit, so the parent sees one key in all.
        QTest::keyClick(edit, '*');
        QTest::keyClicks(edit, "12");
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QCOMPARE(form.keys, QList<int>{Qt::Key_Asterisk});
        QVERIFY(log.contains(QtDebugMsg, "LineEdit event ignored \"*\""));
    }

    void focusSignalsTellTheReason()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *first = new LineEdit;
        auto *second = new LineEdit;
        layout->addWidget(first);
        layout->addWidget(second);
        second->setText("abc");
        window.show();
        QApplication::setActiveWindow(&window);
        // Focus events go only to widgets of the active window, so the test waits for that first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Done before the connections, so this first focus change is not recorded.
        first->setFocus();
        QStringList events;
        connect(second, &LineEdit::focusIn, [&] { events << "in"; });
        connect(second, &LineEdit::mouseFocusIn, [&] { events << "mouse"; });
        connect(first, &LineEdit::focusOut, [&] { events << "first out"; });

        second->setFocus(Qt::TabFocusReason);
        QCOMPARE(events, (QStringList{"first out", "in"}));
        // Arriving by Tab selects the whole text.
        QCOMPARE(second->selectedText(), QStringLiteral("abc"));

        events.clear();
        first->setFocus(Qt::TabFocusReason);
        // A mouse click emits the general signal first and mouseFocusIn after it. The step before
        // adds nothing to the list, since second's focusOut is not connected.
        second->setFocus(Qt::MouseFocusReason);
        QCOMPARE(events, (QStringList{"first out", "in", "mouse"}));
    }

    void keypadValueReplacesTheText()
    {
        NumpadLineEdit edit;
        edit.setText("7");
        edit.setTitle("Unesite kolicinu");
        // Makes an accepted value also emit returnPressed, as if Enter had been pressed in the
        // field itself.
        edit.setAppendReturn(true);
        QSignalSpy returned(&edit, &QLineEdit::returnPressed);
        QSignalSpy finished(&edit, &QLineEdit::editingFinished);
        KeypadAnswer answer("2,5");
        answer.install();
        edit.findChild<QAction *>("calculator")->trigger();
        QCOMPARE(answer.runs, 1);
        QCOMPARE(answer.title, QStringLiteral("Unesite kolicinu"));
        // The old text is offered selected, so typing replaces it instead of adding to it.
        QCOMPARE(answer.selected, QStringLiteral("7"));
        // Typed with a comma, handed over with a point; doubleValue() depends on that.
        QCOMPARE(edit.text(), QStringLiteral("2.5"));
        QCOMPARE(edit.doubleValue(), 2.5);
        QCOMPARE(returned.count(), 1);
        QCOMPARE(finished.count(), 1);
    }

    void cancelledKeypadStillFinishesEditing()
    {
        NumpadLineEdit edit;
        QCOMPARE(edit.title(), QStringLiteral("Unesite vrijednost"));
        edit.setText("7");
        QSignalSpy returned(&edit, &QLineEdit::returnPressed);
        QSignalSpy finished(&edit, &QLineEdit::editingFinished);
        KeypadAnswer answer(QString(), "cancel");
        answer.install();
        edit.showNumpad();
        QCOMPARE(edit.text(), QStringLiteral("7"));
        QCOMPARE(returned.count(), 0);
        // Closing the keypad ends editing whether or not a value was taken, so the signal alone
        // does not mean a change.
        QCOMPARE(finished.count(), 1);
    }

    void readOnlyFieldOpensNoKeypad()
    {
        NumpadLineEdit edit;
        edit.setReadOnly(true);
        QSignalSpy finished(&edit, &QLineEdit::editingFinished);
        KeypadAnswer answer("5");
        answer.install();
        // Returns before the dialog and before the signal: a read-only field reports no finished
        // editing either.
        edit.showNumpad();
        QCOMPARE(answer.runs, 0);
        QCOMPARE(finished.count(), 0);
    }

    void valuesReadOnlyThePoint()
    {
        NumpadLineEdit edit;
        edit.setText("2,5");
        // The comma does not parse, and a failed conversion gives 0, not the 2 before the comma.
        QCOMPARE(edit.doubleValue(), 0.0);
        edit.setText("12");
        QCOMPARE(edit.intValue(), 12);
        edit.setText("1.5");
        // A fraction is not cut down to 1; the text is no integer, so the result is 0.
        QCOMPARE(edit.intValue(), 0);
        QVERIFY(edit.alignment() & Qt::AlignRight);
    }

    void filterOptionsChangeTheFilter()
    {
        FilterLineEdit edit;
        QCOMPARE(edit.caseSensitivity(), Qt::CaseInsensitive);
        QCOMPARE(edit.patternSyntax(), QRegExp::FixedString);
        auto *options = edit.findChild<QToolButton *>("filterOptions");
        QCOMPARE(options->popupMode(), QToolButton::InstantPopup);
        // Clicking the button must not take the focus away from the field.
        QCOMPARE(options->focusPolicy(), Qt::NoFocus);
        const QList<QAction *> actions = options->menu()->actions();
        // The order matters below: index 0 switches case sensitivity, 2 is the plain text syntax
        // and 3 the regular expression.
        QCOMPARE(actions.size(), 5);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Razlikuj mala i velika slova"));
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Tekst"));

        // The count runs on through the whole test: 1 for the text, 2 for the case, then 3 and 4
        // for the two menu choices.
        QSignalSpy changed(&edit, &FilterLineEdit::filterChanged);
        edit.setText("a*");
        QCOMPARE(changed.count(), 1);
        edit.setCaseSensitivity(Qt::CaseSensitive);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(edit.caseSensitivity(), Qt::CaseSensitive);

        edit.setPatternSyntax(QRegExp::RegExp); // no entry carries it
        // The menu's regular expression entry carries RegExp2, so RegExp matches nothing and the
        // former syntax stays.
        QCOMPARE(edit.patternSyntax(), QRegExp::FixedString);
        edit.setPatternSyntax(QRegExp::Wildcard);
        QCOMPARE(edit.patternSyntax(), QRegExp::Wildcard);
        // Setting the syntax from code changes it silently; a choice from the menu emits the
        // signal.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(edit.property("patternSyntax").value<QRegExp::PatternSyntax>(), QRegExp::Wildcard);

        actions.at(3)->trigger(); // "Regularni izraz" chosen from the menu
        QCOMPARE(edit.patternSyntax(), QRegExp::RegExp2);
        QCOMPARE(changed.count(), 3);
        actions.at(3)->trigger(); // chosen again: still a change
        QCOMPARE(changed.count(), 4);
        QCOMPARE(edit.patternSyntax(), QRegExp::RegExp2);
    }
};

QTEST_MAIN(TestLineEdits)
#include "tst_lineedits.moc"
