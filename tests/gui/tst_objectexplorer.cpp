// The object inspector (properties, signals and slots of any QObject, with typed-in
// arguments) and the object explorer over the registry.
#include "core/object.h"
#include "gui/genericwidget.h"
#include "gui/lineedit.h"
#include "gui/modaldialog.h"
#include "gui/objectexplorer.h"
#include "logcapture.h"

#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QToolButton>

namespace {
// A type with no conversion from text; the slot taking a pointer to it gives the inspector a
// button that has to stay disabled.
struct Opaque
{
    int x = 0;
};

// The target object for the inspector. Its properties cover the different notify cases: count has
// one matching signal, label has two overloads of the same name, level has a type that the
// editor's slot cannot take, and password has no signal at all.
class Gadget : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(uchar level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(QString password MEMBER m_password)

public:
    int count() const { return m_count; }
    QString label() const { return m_label; }
    uchar level() const { return m_level; }
    int pings = 0;
    QList<int> added;

signals:
    void pinged();
    void announced(int value, QString text);
    void countChanged(int count);
    void labelChanged(QString label);
    void labelChanged(int length);
    void levelChanged(uchar level);

public slots:
    void ping() { ++pings; }
    void add(int value) { added.append(value); }
    void take(Opaque *) {}
    void setCount(int count)
    {
        // The assignment is evaluated before the signal goes out, so a receiver that calls count()
        // already sees the new value. Setting the same value again emits nothing.
        if (m_count != count)
            emit countChanged(m_count = count);
    }
    // The argument is a QString, so overload resolution picks labelChanged(QString).
    void setLabel(QString label) { emit labelChanged(m_label = label); }
    void setLevel(uchar level) { emit levelChanged(m_level = level); }
    void setPassword(QString password) { m_password = password; }

private:
    int m_count = 0;
    QString m_label;
    uchar m_level = 0;

public:
    QString m_password = QStringLiteral("tajna");
};

// Settings of the kinds the configuration holds: secrets under several names, and wires
// and counters whose names only resemble them.
class InspectedSecrets : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString pin MEMBER m_text)
    Q_PROPERTY(QString lozinka MEMBER m_text)
    Q_PROPERTY(QString privateKey MEMBER m_text)
    Q_PROPERTY(QString apiKey MEMBER m_text)
    Q_PROPERTY(QString mailPassword MEMBER m_text)
    Q_PROPERTY(QString drawerPin MEMBER m_text)
    Q_PROPERTY(QString key MEMBER m_text)
    Q_PROPERTY(QString keyboard MEMBER m_text)

public:
    // All eight properties read and write this one member, so any difference in how they are shown
    // can come only from the property's name.
    QString m_text = QStringLiteral("1234");
};

// Buttons carry the method signature as their text, for example "announced(int,QString)", without
// spaces or parameter names. Returns null when nothing matches, which most tests would
// dereference, so the signature must be exact.
QPushButton *button(GenericWidget &inspector, const QString &signature)
{
    for (QPushButton *b : inspector.findChildren<QPushButton *>()) {
        if (b->text() == signature)
            return b;
    }
    return nullptr;
}

// Each property editor has the property's name as its object name.
LineEdit *editor(GenericWidget &inspector, const QString &property)
{
    return inspector.findChild<LineEdit *>(property);
}

/// Answers the argument dialog with `texts`, one per editor, then presses "OK".
void answerArguments(const QStringList &texts, int *asked = nullptr)
{
    // The runner stays installed after this function returns, so `texts` is captured by value,
    // while `asked` must point to something that lives until the runner is replaced or cleanup()
    // removes it.
    ModalDialog::setRunner([texts, asked](QDialog *dialog) {
        if (asked)
            ++*asked;
        // Editors are filled in the order findChildren() gives them. Surplus texts are dropped,
        // and editors without a text keep what they hold.
        const QList<LineEdit *> editors = dialog->findChildren<LineEdit *>();
        for (int i = 0; i < editors.size() && i < texts.size(); ++i)
            editors.at(i)->setText(texts.at(i));
        // The dialog is never executed. The click runs its handler at once, so result() is already
        // set on the next line.
        dialog->findChild<QPushButton *>("ok")->click();
        return dialog->result();
    });
}

// Reads through the view's own model, so the lines are those left after filtering, in the order
// shown.
QStringList listed(ObjectExplorer &explorer)
{
    auto *model = explorer.findChild<QListView *>("objekat")->model();
    QStringList lines;
    for (int row = 0; row < model->rowCount(); ++row)
        lines.append(model->index(row, 0).data().toString());
    return lines;
}

// The row counts among the lines shown at the moment, not among the registry's entries. Setting
// the current index is what makes the explorer open an inspector.
void choose(ObjectExplorer &explorer, int row)
{
    auto *view = explorer.findChild<QListView *>("objekat");
    view->setCurrentIndex(view->model()->index(row, 0));
}
} // namespace

class TestObjectExplorer : public QObject
{
    Q_OBJECT

private slots:
    // The registry is static and shared by the tests; entries left by an earlier one would appear
    // in the lists checked here.
    void init() { Object::objectMap.clear(); }
    // Runs after a failed test too, so a runner holding references to that test's locals cannot be
    // called by the next one.
    void cleanup() { ModalDialog::setRunner(nullptr); }

    void plainObjectShowsItsNameAndSignals()
    {
        QObject plain;
        plain.setObjectName("stari");
        // The title contains the name of the object's thread, so it is set here to make the
        // expected text predictable.
        QThread::currentThread()->setObjectName("MainThread");
        GenericWidget inspector;
        inspector.assignObject(&plain);
        QCOMPARE(inspector.windowTitle(), QStringLiteral("stari (MainThread)"));
        // A bare QObject has a single property, objectName.
        QCOMPARE(inspector.findChildren<LineEdit *>().size(), 1);
        LineEdit *name = editor(inspector, "objectName");
        QCOMPARE(name->text(), QStringLiteral("stari"));

        // Setting the text alone writes nothing; Return sends it to the object. In the other
        // direction, objectNameChanged brings the editor up to date.
        name->setText("novi");
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(plain.objectName(), QStringLiteral("novi"));
        plain.setObjectName("treci");
        QCOMPARE(name->text(), QStringLiteral("treci"));

        // The default argument of destroyed() makes moc list two signatures. Only the one without
        // the pointer can be called, since no text converts to a QObject pointer.
        QVERIFY(!button(inspector, "destroyed(QObject*)")->isEnabled());
        QVERIFY(button(inspector, "destroyed()")->isEnabled());
        QVERIFY(button(inspector, "objectNameChanged(QString)"));
        QVERIFY(button(inspector, "deleteLater()"));
        const QStringList headers = [&] {
            QStringList texts;
            for (QLabel *l : inspector.findChildren<QLabel *>())
                texts.append(l->text());
            return texts;
        }();
        QCOMPARE(headers.count("QObject"), 2);
    }

    void signalButtonsEmitAndFlip()
    {
        Gadget gadget;
        GenericWidget inspector;
        inspector.assignObject(&gadget);
        QSignalSpy pinged(&gadget, &Gadget::pinged);
        QPushButton *ping = button(inspector, "pinged()");
        QVERIFY(ping->isCheckable());
        int asked = 0;
        answerArguments({}, &asked);
        QTest::mouseClick(ping, Qt::LeftButton);
        QCOMPARE(pinged.count(), 1);
        // A signal without parameters is emitted straight away, with no argument dialog.
        QCOMPARE(asked, 0);

        QPushButton *announced = button(inspector, "announced(int,QString)");
        const bool before = announced->isChecked();
        // An emission from anywhere, not just from the button, flips the checked state, so the
        // button shows that the signal fired.
        emit gadget.announced(1, "x");
        QCOMPARE(announced->isChecked(), !before);

        // Attached after the emission above, so the count of 1 belongs to the button alone.
        QSignalSpy spy(&gadget, &Gadget::announced);
        answerArguments({"7", "sedam"}, &asked);
        announced->click();
        QCOMPARE(asked, 1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(0).toInt(), 7);
        QCOMPARE(spy.first().at(1).toString(), QStringLiteral("sedam"));
    }

    void slotsAreCalledWithTypedArguments()
    {
        Gadget gadget;
        GenericWidget inspector;
        inspector.assignObject(&gadget);
        int asked = 0;
        answerArguments({}, &asked);
        button(inspector, "ping()")->click();
        QCOMPARE(gadget.pings, 1);
        QCOMPARE(asked, 0);

        LogCapture log;
        // An answer that does not convert to int stops the call: the slot is not run, and only the
        // debug log tells why.
        answerArguments({""});
        button(inspector, "add(int)")->click();
        QVERIFY(gadget.added.isEmpty());
        QVERIFY(log.contains(QtDebugMsg, "unable to convert string to int"));

        answerArguments({"42"});
        button(inspector, "add(int)")->click();
        QCOMPARE(gadget.added, QList<int>{42});
        // The log line holds the method name, the parameter types, their type ids and the typed
        // values; 2 is QMetaType::Int.
        QVERIFY(log.contains(QtDebugMsg, "pozivam metod \"add\" argumenti (\"int\") tipovi (2) vrijednosti (\"42\")"));

        // A rejected dialog means no call, so the list keeps the single 42 from before.
        ModalDialog::setRunner([](QDialog *) { return int(QDialog::Rejected); });
        button(inspector, "add(int)")->click();
        QCOMPARE(gadget.added.size(), 1);
        QVERIFY(!button(inspector, "take(Opaque*)")->isEnabled());
    }

    void unknownParameterTypesCanNeverBeCalled()
    {
        Gadget gadget;
        GenericWidget inspector;
        LogCapture log;
        // A valid number is supplied, so a missing answer cannot be the reason why the slot is not
        // called.
        answerArguments({"1"});
        inspector.genericInvoke(&gadget, "add(Unregistered)");
        QVERIFY(gadget.added.isEmpty());
        QVERIFY(log.contains(QtDebugMsg, "unable to convert string to"));
        // The closing bracket comes before the opening one. Such a signature must be turned down
        // without calling anything.
        inspector.genericInvoke(&gadget, "add)1(");
        QVERIFY(gadget.added.isEmpty());
    }

    void propertiesUpdateLiveOnlyThroughAnUnambiguousSignal()
    {
        Gadget gadget;
        GenericWidget inspector;
        LogCapture log;
        inspector.assignObject(&gadget);
        gadget.setCount(5);
        QCOMPARE(editor(inspector, "count")->text(), QStringLiteral("5"));
        gadget.setLabel("nova"); // two labelChanged overloads: no live update
        // The editor still shows the label as it was when the object was assigned, although the
        // property now holds "nova".
        QVERIFY(editor(inspector, "label")->text().isEmpty());
        gadget.setLevel(3); // uchar cannot reach setInt(int): Qt refuses the connection
        // The initial level 0 is converted to text as one character with code 0, not as the digit
        // "0", and the change to 3 never arrives.
        QCOMPARE(editor(inspector, "level")->text(), QString(QChar(0)));
        QVERIFY(log.contains(QtWarningMsg, "QObject::connect"));

        // The write fails and the property stays 5, but the editor keeps the rejected text instead
        // of going back to the old value.
        editor(inspector, "count")->setText("abc");
        QTest::keyClick(editor(inspector, "count"), Qt::Key_Return);
        QVERIFY(log.contains(QtCriticalMsg, "pogresna osobina"));
        QCOMPARE(gadget.count(), 5);
        QCOMPARE(editor(inspector, "count")->text(), QStringLiteral("abc"));
    }

    void secretsAreNeitherShownNorLogged()
    {
        Gadget gadget;
        GenericWidget inspector;
        inspector.assignObject(&gadget);
        LineEdit *password = editor(inspector, "password");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(editor(inspector, "count")->echoMode(), QLineEdit::Normal);
        password->setText("nova");
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(gadget.m_password, QStringLiteral("nova"));

        LogCapture log;
        // Starts as Normal so that the check below also fails if the dialog is never run.
        QLineEdit::EchoMode typedAs = QLineEdit::Normal;
        ModalDialog::setRunner([&typedAs](QDialog *dialog) {
            auto *field = dialog->findChild<LineEdit *>();
            typedAs = field->echoMode();
            field->setText("druga");
            dialog->accept();
            return dialog->result();
        });
        // The slot receives the real text while the log gets "***" in its place; the argument
        // editor hides the typing as well.
        button(inspector, "setPassword(QString)")->click();
        QCOMPARE(gadget.m_password, QStringLiteral("druga"));
        QCOMPARE(typedAs, QLineEdit::Password);
        QVERIFY(log.contains(QtDebugMsg, "vrijednosti (\"***\")"));
        QVERIFY(!log.contains(QtDebugMsg, "druga"));
    }

    // The rule is not a plain search for a word: mailPassword is secret but drawerPin is not, and
    // apiKey is secret while key and keyboard are not.
    void secretNamesAreTheConfigurationsOwn_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<bool>("secret");
        QTest::newRow("pin") << "pin" << true;
        QTest::newRow("lozinka") << "lozinka" << true;
        QTest::newRow("privateKey") << "privateKey" << true;
        QTest::newRow("apiKey") << "apiKey" << true;
        QTest::newRow("mailPassword") << "mailPassword" << true;
        QTest::newRow("drawerPin, a wire") << "drawerPin" << false;
        QTest::newRow("key, a column") << "key" << false;
        QTest::newRow("keyboard") << "keyboard" << false;
    }
    void secretNamesAreTheConfigurationsOwn()
    {
        QFETCH(QString, property);
        QFETCH(bool, secret);
        InspectedSecrets secrets;
        GenericWidget inspector;
        inspector.assignObject(&secrets);
        QVERIFY(editor(inspector, property));
        QCOMPARE(editor(inspector, property)->echoMode(), secret ? QLineEdit::Password : QLineEdit::Normal);
    }

    void filtersIgnoreCase()
    {
        Gadget gadget;
        GenericWidget inspector;
        inspector.assignObject(&gadget);
        inspector.show();
        inspector.findChild<QLineEdit *>("filterSignals")->setText("OBJECTNAME");
        // isHidden() reports only that the widget itself was hidden. isVisible() would also be
        // false for a widget inside a page that is not showing.
        QVERIFY(!button(inspector, "objectNameChanged(QString)")->isHidden());
        QVERIFY(button(inspector, "pinged()")->isHidden());
        inspector.findChild<QLineEdit *>("filterSignals")->setText("nothing like it");
        for (QPushButton *b : inspector.findChild<QWidget *>("tab")->findChildren<QPushButton *>())
            QVERIFY(b->isHidden());
        // The filter hides buttons only, so the headers remain even when nothing below them
        // matches.
        for (QLabel *header : inspector.findChild<QWidget *>("tab")->findChildren<QLabel *>())
            QVERIFY(!header->isHidden());
        // The properties have a filter of their own, independent of the text still standing in
        // filterSignals.
        inspector.findChild<QLineEdit *>("filterProperties")->setText("cou");
        QVERIFY(!editor(inspector, "count")->isHidden());
        QVERIFY(editor(inspector, "objectName")->isHidden());
    }

    // The inspector's widgets outlive the object they describe. There is nothing to compare: the
    // test passes if neither the click nor the Return touches the deleted gadget.
    void aGoneTargetIsNotCalled()
    {
        auto *gadget = new Gadget;
        GenericWidget inspector;
        inspector.assignObject(gadget);
        QPushButton *ping = button(inspector, "ping()");
        delete gadget;
        ping->click();
        editor(inspector, "count")->setText("1");
        QTest::keyClick(editor(inspector, "count"), Qt::Key_Return);
    }

    void explorerListsTheRegistry()
    {
        Gadget printer, display;
        printer.setObjectName("Stampac");
        display.setObjectName("Displej");
        QObject plain;
        plain.setObjectName("Obican");
        Object::registerObject("/fp", &printer);
        Object::registerObject("/disp", &display);
        Object::registerObject("/alias", &plain);
        Object::registerObject("/second", &plain); // registered twice: both lines say /second
        ObjectExplorer explorer;
        QCOMPARE(explorer.windowTitle(), QStringLiteral("Objekti"));
        // Lines follow the order of the paths, not of registration: /alias, /disp, /fp, /second.
        // Each shows the object's name, its path and its class.
        QCOMPARE(listed(explorer), (QStringList{"Obican /second (QObject)", "Displej /disp (Gadget)",
                                                "Stampac /fp (Gadget)", "Obican /second (QObject)"}));
        // Matches the class name in the line, whatever the case.
        explorer.findChild<QLineEdit *>("filter")->setText("gadget");
        QCOMPARE(listed(explorer), (QStringList{"Displej /disp (Gadget)", "Stampac /fp (Gadget)"}));
        explorer.findChild<QLineEdit *>("filter")->setText("");
        // Rows 0 and 3 are the two lines of the same object, and either must open an inspector on
        // it.
        for (int row : {0, 3}) {
            choose(explorer, row);
            QVERIFY(explorer.windowTitle().startsWith("Obican ("));
            QCOMPARE(explorer.currentInspector()->findChild<LineEdit *>("objectName")->text(), QStringLiteral("Obican"));
        }
    }

    void choosingAnotherRowReplacesTheInspector()
    {
        Gadget printer, display;
        printer.setObjectName("Stampac");
        display.setObjectName("Displej");
        Object::registerObject("/a", &printer);
        Object::registerObject("/b", &display);
        ObjectExplorer explorer;
        choose(explorer, 0);
        QPointer<GenericWidget> first = explorer.currentInspector();
        QVERIFY(explorer.windowTitle().startsWith("Stampac ("));
        choose(explorer, 1);
        // No event loop has run since the choice, so the old inspector was deleted at once and not
        // by a pending deleteLater().
        QVERIFY(first.isNull());
        QVERIFY(explorer.windowTitle().startsWith("Displej ("));

        // A filter change leaves no row current; the inspector stays.
        QPointer<GenericWidget> second = explorer.currentInspector();
        // Both lines contain an "s", so both stay listed, yet the current row is lost all the
        // same.
        explorer.findChild<QLineEdit *>("filter")->setText("s");
        QVERIFY(!explorer.findChild<QListView *>("objekat")->currentIndex().isValid());
        QCOMPARE(explorer.currentInspector(), second.data());
    }

    void linesKeepTheirObjectWhenTheRegistryGrows()
    {
        Gadget printer, early;
        printer.setObjectName("Stampac");
        early.setObjectName("Rani");
        Object::registerObject("/m", &printer);
        ObjectExplorer explorer;
        // If row 0 were looked up in the registry at the moment of choosing, it would now give
        // "Rani"; the line has to remember its own object.
        Object::registerObject("/a", &early); // sorts before the listed line
        choose(explorer, 0);
        QVERIFY(explorer.windowTitle().startsWith("Stampac ("));
    }

    void closeHidesTheWindow()
    {
        QPointer<ObjectExplorer> explorer = new ObjectExplorer;
        explorer->show();
        QTest::mouseClick(explorer->findChild<QToolButton *>("toolButton"), Qt::LeftButton);
        // Carries out any pending deleteLater(), so the check that follows proves that the close
        // button only hides the window. The test therefore deletes it itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(explorer);
        QVERIFY(!explorer->isVisible());
        delete explorer;
    }
};

QTEST_MAIN(TestObjectExplorer)
#include "tst_objectexplorer.moc"
