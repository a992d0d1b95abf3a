// The digital value form bound to inputs and outputs by registry path, its simulate mode,
// its row order and the widgets added below it; and the two-state check box.
#include "core/object.h"
#include "gui/checkbox2.h"
#include "gui/digitalvalueform.h"
#include "io/devices/digitaloutputhex.h"

#include "logcapture.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

namespace {
struct Parts
{
    explicit Parts(DigitalValueForm &form)
        : value(form.findChild<QSlider *>("value"))
        , wanted(form.findChild<QSlider *>("wanted"))
        , action(form.findChild<QToolButton *>("action"))
        , name(form.findChild<QLabel *>("name"))
        , row(form.findChild<QHBoxLayout *>("hLayout"))
    {
    }
    QStringList rowOrder() const
    {
        QStringList names;
        for (int i = 0; i < row->count(); ++i)
            names << row->itemAt(i)->widget()->objectName();
        return names;
    }
    QSlider *value;
    QSlider *wanted;
    QToolButton *action;
    QLabel *name;
    QHBoxLayout *row;
};

template<typename T> T *registered(const QString &path, const QString &name, QObject *parent)
{
    auto *object = new T(parent);
    object->setObjectName(name);
    Object::registerObject(path, object);
    return object;
}
} // namespace

class TestDigitalValueForm : public QObject
{
    Q_OBJECT

private slots:
    void init() { Object::objectMap.clear(); }
    void cleanup() { Object::objectMap.clear(); }

    void freshFormIsAnUnboundRowOfSlidersButtonAndLabel()
    {
        QScopedPointer<QObject> created(DigitalValueForm::staticMetaObject.newInstance());
        auto *form = qobject_cast<DigitalValueForm *>(created.data());
        QVERIFY(form);
        QCOMPARE(form->objectName(), QStringLiteral("DigitalValueForm"));
        QCOMPARE(form->size(), QSize(378, 45));
        QCOMPARE(form->windowTitle(), QStringLiteral("Form"));
        QVERIFY(Object::passesClassTest(form, QStringLiteral("Layout")));

        Parts parts(*form);
        QCOMPARE(parts.rowOrder(), QStringList({"value", "wanted", "action", "name"}));
        QCOMPARE(parts.row->stretch(3), 100);
        for (QSlider *slider : {parts.value, parts.wanted}) {
            QCOMPARE(slider->orientation(), Qt::Vertical);
            QCOMPARE(slider->maximum(), 1);
            QCOMPARE(slider->pageStep(), 1);
            QCOMPARE(slider->value(), 0);
            QVERIFY(!slider->isHidden());
        }
        QVERIFY(!parts.action->isHidden());
        QCOMPARE(parts.name->text(), QString());
        QCOMPARE(parts.name->buddy(), parts.value);

        QCOMPARE(parts.action->text(), QStringLiteral("Impuls"));
        QCOMPARE(parts.action->popupMode(), QToolButton::MenuButtonPopup);
        QCOMPARE(parts.action->toolButtonStyle(), Qt::ToolButtonTextOnly);
        QCOMPARE(parts.action->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList actions;
        for (QAction *a : parts.action->actions())
            actions << a->text();
        QCOMPARE(actions, QStringList({"Impuls", "Taster"}));
    }

    void bindingAnOutputThenAnInputFollowsOnlyTheBoundOne()
    {
        DigitalValueForm form;
        Parts parts(form);
        QObject owner;
        auto *relay = registered<DigitalOutputHEX>("/gate/relay", "Rampa", &owner);
        auto *loop = registered<DigitalInput>("/gate/loop", "Petlja", &owner);
        relay->setValue(true);
        relay->setWanted(true);

        Object::registerObject("/form", &form);
        QVERIFY(Object::invoke("/form", "setViewee(/gate/relay)"));
        QCOMPARE(parts.name->text(), QStringLiteral("Rampa"));
        QCOMPARE(parts.value->value(), 1);
        QCOMPARE(parts.wanted->value(), 1);
        QVERIFY(!parts.wanted->isHidden());
        QVERIFY(!parts.action->isHidden());
        relay->setWanted(false);
        QCOMPARE(parts.wanted->value(), 0);
        relay->setValue(false);
        QCOMPARE(parts.value->value(), 0);

        form.setViewee(QStringLiteral("/gate/loop"));
        QCOMPARE(parts.name->text(), QStringLiteral("Petlja"));
        QVERIFY(parts.wanted->isHidden());
        QVERIFY(parts.action->isHidden());
        relay->setValue(true);
        relay->setWanted(true);
        QCOMPARE(parts.value->value(), 0);
        QCOMPARE(parts.wanted->value(), 0);
        loop->setValue(true);
        QCOMPARE(parts.value->value(), 1);
    }

    void unknownStateShowsTheLastKnownValue()
    {
        DigitalInput input;
        input.setValue(true);
        input.setCharValue('?');
        DigitalValueForm form;
        form.setDigitalInput(&input);
        QCOMPARE(Parts(form).value->value(), 1);
    }

    void vieweeThatIsMissingOrNotDigitalChangesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("critical");
        QTest::newRow("nothing there") << "/gate/none" << "\"Kapija\" :  \"/gate/none\"  nije pronadjen";
        QTest::newRow("not an input") << "/gate/label" << "\"Kapija\" :  \"Natpis\"  nije klase DigitalInput,";
    }
    void vieweeThatIsMissingOrNotDigitalChangesNothing()
    {
        QFETCH(QString, path);
        QFETCH(QString, critical);
        QObject owner;
        auto *loop = registered<DigitalInput>("/gate/loop", "Petlja", &owner);
        registered<QObject>("/gate/label", "Natpis", &owner);
        DigitalValueForm fresh;
        fresh.setObjectName("Kapija");
        DigitalValueForm bound;
        bound.setObjectName("Kapija");
        bound.setViewee("/gate/loop");

        LogCapture log;
        log.setQuiet(true);
        fresh.setViewee(path);
        bound.setViewee(path);
        QCOMPARE(log.count(QtCriticalMsg, critical), 2);
        QCOMPARE(Parts(fresh).name->text(), QString());
        QCOMPARE(Parts(bound).name->text(), QStringLiteral("Petlja"));
        loop->setValue(true);
        QCOMPARE(Parts(bound).value->value(), 1);
        QCOMPARE(Parts(fresh).value->value(), 0);
    }

    void withSimulateOffTheSliderSnapsBack()
    {
        DigitalInput input;
        input.setValue(false);
        DigitalValueForm form;
        form.setDigitalInput(&input);
        QSignalSpy changed(&input, &DigitalInput::valueChanged);
        LogCapture log;
        Parts(form).value->setValue(1);
        QCOMPARE(Parts(form).value->value(), 0);
        QVERIFY(!input.value());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(log.count(QtDebugMsg, "forcing value  false 1 \"value\""), 1);
        Parts(form).value->setSliderDown(true);
        QVERIFY(!input.value());
    }

    void withSimulateOnTheSliderSetsTheInputOnce()
    {
        DigitalInput input;
        input.setValue(false);
        DigitalValueForm form;
        form.setDigitalInput(&input);
        form.setSimulate(true);
        QSignalSpy changed(&input, &DigitalInput::valueChanged);
        LogCapture log;
        Parts(form).value->setValue(1);
        QVERIFY(input.value());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(log.count(QtDebugMsg, "simulating value"), 1);

        // A press toggles the input, which moves the slider.
        Parts(form).value->setSliderDown(true);
        QVERIFY(!input.value());
        QCOMPARE(Parts(form).value->value(), 0);
        QCOMPARE(changed.count(), 2);
    }

    void withSimulateOnAndNothingBoundTheSliderDrivesNothing()
    {
        DigitalValueForm form;
        form.setSimulate(true);
        LogCapture log;
        Parts(form).value->setSliderDown(true);
        Parts(form).value->setValue(1);
        QCOMPARE(log.count(QtDebugMsg, "simulating value"), 0);
        QCOMPARE(log.count(QtDebugMsg, "forcing value"), 0);
    }

    void simulateSignalsOnlyOnChange()
    {
        DigitalValueForm form;
        QSignalSpy changed(&form, &DigitalValueForm::simulateChanged);
        form.setSimulate(false);
        form.setSimulate(true);
        form.setSimulate(true);
        QCOMPARE(changed.count(), 1);
        QVERIFY(form.simulate());
    }

    void alignmentsReorderTheRow()
    {
        DigitalValueForm form;
        Parts parts(form);
        form.alignLeft();
        QCOMPARE(parts.rowOrder(), QStringList({"value", "wanted", "action", "name"}));
        QCOMPARE(parts.row->stretch(3), 0);
        QCOMPARE(parts.name->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
        form.alignRight();
        QCOMPARE(parts.rowOrder(), QStringList({"name", "action", "wanted", "value"}));
        QCOMPARE(parts.name->alignment(), Qt::AlignRight | Qt::AlignVCenter);

        DigitalValueForm right;
        right.alignRight();
        QCOMPARE(Parts(right).row->stretch(0), 100);
    }

    void addPutsWidgetsBelowTheRow()
    {
        DigitalValueForm form;
        form.setObjectName("Kapija");
        QObject owner;
        auto *below = new QWidget(&form);
        Object::registerObject("/gate/below", below);
        registered<QObject>("/gate/label", "Natpis", &owner);
        auto *column = qobject_cast<QVBoxLayout *>(form.layout());
        QVERIFY(column);

        LogCapture log;
        log.setQuiet(true);
        form.add("/gate/below", 3, 4);
        form.add("/gate/none", 1, 2);
        form.add("/gate/label", 0, 0);
        QCOMPARE(column->count(), 2);
        QCOMPARE(column->itemAt(1)->widget(), below);
        QVERIFY(log.contains(QtDebugMsg, "\"Kapija\" Dodavanje forme \"/gate/below\" 3 4"));
        QCOMPARE(log.count(QtCriticalMsg, "\"Kapija\" Dodavanje forme 0 1 2"), 1);
        QCOMPARE(log.count(QtCriticalMsg, "\"/gate/label\" Ne nasledjuje QWidget"), 1);
    }

    void checkBoxReportsEachToggleOnce()
    {
        CheckBox2 box;
        QCOMPARE(box.objectName(), QStringLiteral("CheckBox2"));
        QCOMPARE(box.text(), QString());
        auto *wanted = box.findChild<QCheckBox *>("wanted");
        QCOMPARE(wanted->text(), QStringLiteral("CheckBox2"));

        QSignalSpy text(&box, &CheckBox2::textChanged);
        QSignalSpy value(&box, &CheckBox2::valueChanged);
        QSignalSpy wish(&box, &CheckBox2::wantedChanged);
        box.setText(QString());
        box.setText("Rampa");
        box.setText("Rampa");
        QCOMPARE(text.count(), 1);
        QCOMPARE(wanted->text(), QStringLiteral("Rampa"));

        box.setValue(true);
        box.setValue(true);
        QCOMPARE(value.count(), 1);
        QCOMPARE(value.first().first().toBool(), true);
        box.setWanted(true);
        wanted->click();
        QCOMPARE(wish.count(), 2);
        QCOMPARE(wish.last().first().toBool(), false);
    }
};

QTEST_MAIN(TestDigitalValueForm)
#include "tst_digitalvalueform.moc"
