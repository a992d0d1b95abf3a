// The on-screen keypad: placement, keys on its own field or an outside one, the two-stage
// cancel, enter, the compact layout, and whom it keeps waiting.
#include "gui/messagepopupform.h"
#include "gui/modaldialog.h"
#include "gui/numpadform.h"
#include "gui/numpadlineedit.h"

#include <QAction>
#include <QGridLayout>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

namespace {
// Finds the key by its object name and clicks it with the mouse. QVERIFY2 returns from this helper
// only, so a missing key marks the test as failed but the calling test still runs on to its next
// line.
void press(NumpadForm &form, const char *key)
{
    auto *button = form.findChild<QToolButton *>(QString::fromLatin1(key));
    QVERIFY2(button, key);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The form's own display, which stays empty while the keys go to a field given by setLineEdit().
// The result is not checked for null here or by the callers.
QLineEdit *field(NumpadForm &form)
{
    return form.findChild<QLineEdit *>("number");
}
} // namespace

class TestNumpadForm : public QObject
{
    Q_OBJECT

private slots:
    void placementKeepsTheFormOnTheDesktop_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("topLeft");
        // The form is centred on the pointer and then kept inside the desktop: 10 - 347 / 2 = -163
        // and 10 - 456 / 2 = -218 both become 0.
        QTest::newRow("top-left corner") << QPoint(10, 10) << QPoint(0, 0);
        // The far limit is the desktop size less the form size: 1920 - 347 = 1573 and 1080 - 456 =
        // 624.
        QTest::newRow("bottom-right corner") << QPoint(1900, 1070) << QPoint(1573, 624);
        // No limit applies here, and the halves are integer divisions: 960 - 173 = 787 and 540 -
        // 228 = 312.
        QTest::newRow("centred") << QPoint(960, 540) << QPoint(787, 312);
    }
    void placementKeepsTheFormOnTheDesktop()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, topLeft);
        QCOMPARE(NumpadForm::placement(pointer, QSize(347, 456), QSize(1920, 1080)), topLeft);
    }

    void theFormIsABorderlessOnTopModalWindow()
    {
        NumpadForm form;
        QCOMPARE(form.size(), QSize(347, 456));
        // The window manager leaves such a window alone, so it gets no frame and nothing but the
        // program positions it.
        QVERIFY(form.windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
        QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(form.windowModality(), Qt::ApplicationModal);
        QCOMPARE(form.windowTitle(), QStringLiteral("Dialog"));
        // The key is named for the comma but shows, and enters, a decimal point.
        QCOMPARE(form.findChild<QToolButton *>("comma")->text(), QStringLiteral("."));
        QCOMPARE(form.findChild<QToolButton *>("digit5")->accessibleName(), QStringLiteral("charButton"));
    }

    void keysEditTheField_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("text");
        // A number put in by setNumber() is a starting value: the first character key replaces all
        // of it, while backspace in the next row edits it one character at a time.
        QTest::newRow("a key replaces the set number") << "12.50" << QStringList{"digit3"} << "3";
        QTest::newRow("backspace takes the last character only") << "12.50" << QStringList{"backspace"} << "12.5";
        QTest::newRow("decimal point") << "" << QStringList{"digit1", "comma", "digit5"} << "1.5";
        // The keys do not check that the text is a number; signs and operators are accepted in any
        // order.
        QTest::newRow("signs") << "" << QStringList{"minus", "digit2", "asterisk", "plus", "slash"} << "-2*+/";
        QTest::newRow("backspace on empty") << "" << QStringList{"backspace"} << "";
    }
    void keysEditTheField()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QString, text);
        NumpadForm form;
        form.show();
        if (!start.isEmpty())
            form.setNumber(start);
        // The byte array made by toLatin1() is a temporary that lives until the call to press()
        // returns, so the pointer stays valid for the lookup and the failure message.
        for (const QString &key : keys)
            press(form, key.toLatin1().constData());
        QCOMPARE(field(form)->text(), text);
    }

    // paste() adds at the end of the text: with the cursor moved to position 0, inserting there
    // would give "312" instead of "123".
    void keysAppendWhateverTheCursor()
    {
        NumpadForm form;
        form.show();
        field(form)->setText("12");
        field(form)->setCursorPosition(0);
        form.paste("3");
        QCOMPARE(field(form)->text(), QStringLiteral("123"));
    }

    // Typing on a real keyboard goes straight to the field, past the keypad's own keys. Whoever
    // reads enteredNumber still gets a point, so "1,5" comes out as "1.5".
    void typedCommaIsEnteredAsPoint()
    {
        NumpadForm form;
        form.show();
        QTest::keyClicks(field(form), "1,5");
        QTest::keyClick(field(form), Qt::Key_Return);
        QCOMPARE(form.enteredNumber, QStringLiteral("1.5"));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
    }

    // Accepted alone does not mean that a number was entered; a caller must also look at whether
    // enteredNumber is empty.
    void enterOnAnEmptyFieldAcceptsNothing()
    {
        NumpadForm form;
        form.show();
        press(form, "enter");
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(form.enteredNumber.isEmpty());
    }

    // The first cancel only empties the field, and the form stays open. The second finds it empty
    // and rejects the dialog, leaving enteredNumber empty.
    void cancelClearsThenCloses()
    {
        NumpadForm form;
        form.show();
        press(form, "digit7");
        press(form, "cancel");
        QVERIFY(form.isVisible());
        QVERIFY(field(form)->text().isEmpty());
        press(form, "cancel");
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(form.enteredNumber.isEmpty());
    }

    void anOutsideFieldTakesTheKeysAndTheEnter()
    {
        // Declared before the form, so it is destroyed after it and the form never outlives the
        // field it writes to.
        QLineEdit outside;
        QSignalSpy returned(&outside, &QLineEdit::returnPressed);
        NumpadForm form;
        form.setLineEdit(&outside);
        form.show();
        press(form, "digit4");
        press(form, "comma");
        press(form, "digit2");
        QCOMPARE(outside.text(), QStringLiteral("4.2"));
        QVERIFY(field(form)->text().isEmpty());
        press(form, "enter");
        QCOMPARE(returned.count(), 1);
        QCOMPARE(form.enteredNumber, QStringLiteral("4.2"));
        // With an outside field, enter passes on returnPressed and records the number but does not
        // close the form, unlike enter on the form's own field.
        QVERIFY(form.isVisible());
        press(form, "cancel");
        press(form, "cancel"); // empty outside field: cancel does nothing
        QVERIFY(form.isVisible());
    }

    void compactLayoutPutsFourteenKeysInTwoRows()
    {
        NumpadForm form;
        form.show();
        // Must come after show(): the checks below use isVisible(), which would be false for every
        // child of a form not yet shown.
        form.responsive();
        form.responsive(); // a second call does no harm
        QVERIFY(!form.findChild<QLabel *>("title")->isVisible());
        QVERIFY(!field(form)->isVisible());
        auto *vertical = qobject_cast<QVBoxLayout *>(form.layout());
        // Item 0 is the original key grid and item 1 the compact one. A second responsive() that
        // added another grid would make this 3.
        QCOMPARE(vertical->count(), 2);
        QCOMPARE(vertical->spacing(), 0);
        auto *compact = qobject_cast<QGridLayout *>(vertical->itemAt(1)->layout());
        QCOMPARE(compact->count(), 14);
        const QStringList rows[] = {{"digit1", "digit2", "digit3", "digit4", "digit5", "cancel", "backspace"},
                                    {"digit6", "digit7", "digit8", "digit9", "digit0", "comma", "enter"}};
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 7; ++column)
                QCOMPARE(compact->itemAtPosition(row, column)->widget()->objectName(), rows[row].at(column));
        }
        // Keys without a place in the compact rows, such as plus, stay in the original grid
        // instead of being removed from the form.
        auto *first = qobject_cast<QGridLayout *>(vertical->itemAt(0)->layout());
        QVERIFY(first->indexOf(form.findChild<QToolButton *>("plus")) >= 0);
    }

    // A field's keypad is modal to the field's window only: the window of critical lines,
    // a window of its own, takes a click on "Zatvori" while the keypad is open.
    void aFieldsKeypadLeavesTheMessageWindowClosable()
    {
        QWidget window;
        auto *edit = new NumpadLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MessagePopupForm popup;
        popup.newMessage(QStringLiteral("Fiskalni stampac ne odgovara na komandu"));
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        Qt::WindowModality modality = Qt::NonModal;
        QWidget *over = nullptr;
        bool closedMeanwhile = false;
        // Stands in for the dialog's usual run so that the test can look at the keypad while it is
        // open. The values are stored and checked later, because QCOMPARE returns without a value
        // and this lambda must return an int.
        ModalDialog::setRunner([&](QDialog *keypad) {
            modality = keypad->windowModality();
            over = keypad->parentWidget();
            // Queued before exec(), so it fires inside the keypad's own event loop, when the
            // modality is in force. Its last step rejects the keypad, which ends exec(); without
            // that the test would hang.
            QTimer::singleShot(0, keypad, [&, keypad] {
                // Through the window system, as a pointer would: a window a modal dialog
                // blocks does not get the click.
                auto *close = popup.findChild<QPushButton *>(QStringLiteral("close"));
                QTest::mouseClick(popup.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  close->mapTo(&popup, close->rect().center()));
                closedMeanwhile = !popup.isVisible();
                keypad->reject();
            });
            return keypad->exec();
        });
        edit->findChild<QAction *>(QStringLiteral("calculator"))->trigger();
        // The runner refers to locals of this test, so it must be taken out before they go out of
        // scope.
        ModalDialog::setRunner(nullptr);
        QCOMPARE(modality, Qt::WindowModal);
        QCOMPARE(over, &window);
        QVERIFY(closedMeanwhile);
    }
};

QTEST_MAIN(TestNumpadForm)
#include "tst_numpadform.moc"
