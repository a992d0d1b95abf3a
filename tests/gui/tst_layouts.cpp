// The contribution interfaces, the configurable containers the main window fills, and the
// flow layout.
#include "core/object.h"
#include "gui/flowlayout.h"
#include "gui/genericwidget.h"
#include "gui/hboxlayout.h"
#include "gui/layoutform.h"
#include "gui/helpmenu.h"
#include "gui/menuinterface.h"
#include "gui/objectexplorer.h"
#include "gui/responsivewidget.h"
#include "gui/splitter.h"
#include "gui/stackedwidget.h"
#include "gui/systemtrayicon.h"
#include "gui/tabwidget.h"
#include "gui/toolbarinterface.h"
#include "gui/toolsmenu.h"
#include "gui/vboxlayout.h"
#include "gui/widgetinterface.h"
#include "logcapture.h"

#include <QAction>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QToolBar>

// Exercises how GUI parts are contributed, placed and arranged: factories that run once,
// containers filled directly or by object path, and a flow layout checked to the pixel. Small
// helper classes and functions supply the contributors, pages and styles that the test slots
// drive. Object::objectMap is shared by the tests that look objects up by path, so it is emptied
// before each test. The responsive flag and list are static as well, and the test that raises the
// flag lowers it again. The declaration below lets a class's meta object travel as a column of
// test data.
Q_DECLARE_METATYPE(const QMetaObject *)

namespace {
// Implements the three factory interfaces at once and counts how often any factory runs. QObject
// has to be the first base for moc, and Q_INTERFACES makes qobject_cast find the others. The
// widgets are made without a parent, so the test deletes them.
class Contributor : public QObject, public ToolBarInterface, public MenuInterface, public WidgetInterface
{
    Q_OBJECT
    Q_INTERFACES(ToolBarInterface MenuInterface WidgetInterface)
public:
    QToolBar *newToolBar() override
    {
        ++made;
        return giveNull ? nullptr : new QToolBar;
    }
    QMenu *newMenu() override
    {
        ++made;
        return giveNull ? nullptr : new QMenu;
    }
    QWidget *newWidget() override
    {
        ++made;
        return giveNull ? nullptr : new QWidget;
    }
    // Must be set before the first getter call, because the getters keep the first result, null
    // included.
    bool giveNull = false;
    // One counter for all three factories.
    int made = 0;
};

// A form that adapts itself if the flag is already up when it is built.
class CompactForm : public QWidget, public ResponsiveWidget
{
    Q_OBJECT
public:
    CompactForm()
    {
        // The check sits in this constructor because a virtual call from the base constructor
        // would not reach this class's responsive(). The member initialiser of compact has already
        // run here, so it cannot undo the result.
        if (ResponsiveWidget::isResponsive)
            responsive();
    }
    void responsive() override { compact = true; }
    bool compact = false;
};

// Makes a page without a parent, known by its object name; the container or layout that takes it
// in becomes its owner.
QWidget *page(const QString &name)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    return w;
}

// Checked state of each action in tool bar order. Comparing the whole list also proves that no
// second action is checked.
QList<bool> checkedStates(QToolBar *toolBar)
{
    QList<bool> states;
    for (QAction *a : toolBar->actions())
        states.append(a->isChecked());
    return states;
}

// A style that leaves layout spacing to the controls, as some platform styles do.
class NoLayoutSpacingStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // With -1 for both metrics there is no uniform spacing, and a layout has to ask
        // layoutSpacing() about the pair of controls.
        if (metric == PM_LayoutHorizontalSpacing || metric == PM_LayoutVerticalSpacing)
            return -1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    int layoutSpacing(QSizePolicy::ControlType, QSizePolicy::ControlType, Qt::Orientation orientation,
                      const QStyleOption *, const QWidget *) const override
    {
        // Different values for the two directions, so a mix-up of the axes would show in the
        // positions.
        return orientation == Qt::Horizontal ? 7 : 3;
    }
};

// A plain QWidget has no size hint of its own. Equal minimum and maximum sizes give its layout
// item a definite size that the layout cannot stretch.
QWidget *fixed(int w, int h, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setFixedSize(w, h);
    return widget;
}
} // namespace

class TestLayouts : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and every data row. Two tests register "/plain" for an object on
    // their own stack, so the entries of one must not reach the other.
    void init() { Object::objectMap.clear(); }

    void configurableClassesAreCreatableWithoutParent_data()
    {
        // The column type must be exactly the one declared as a metatype above, const included, or
        // QFETCH does not match it.
        QTest::addColumn<const QMetaObject *>("meta");
        QTest::newRow("HBoxLayout") << &HBoxLayout::staticMetaObject;
        QTest::newRow("VBoxLayout") << &VBoxLayout::staticMetaObject;
        QTest::newRow("TabWidget") << &TabWidget::staticMetaObject;
        QTest::newRow("Splitter") << &Splitter::staticMetaObject;
        QTest::newRow("StackedWidget") << &StackedWidget::staticMetaObject;
        QTest::newRow("LayoutForm") << &LayoutForm::staticMetaObject;
        QTest::newRow("SystemTrayIcon") << &SystemTrayIcon::staticMetaObject;
        QTest::newRow("ToolsMenu") << &ToolsMenu::staticMetaObject;
        QTest::newRow("HelpMenu") << &HelpMenu::staticMetaObject;
        QTest::newRow("GenericWidget") << &GenericWidget::staticMetaObject;
        QTest::newRow("ObjectExplorer") << &ObjectExplorer::staticMetaObject;
    }
    void configurableClassesAreCreatableWithoutParent()
    {
        QFETCH(const QMetaObject *, meta);
        // newInstance() finds only constructors marked Q_INVOKABLE and returns null if none takes
        // an empty argument list. Without a parent the object belongs to the scoped pointer.
        QScopedPointer<QObject> object(meta->newInstance());
        QVERIFY(object);
        QCOMPARE(object->metaObject(), meta);
    }

    // Each getter is called twice per round, yet made must end at 3, not 6. In the null round a
    // null pointer therefore cannot mean "not made yet"; the getter has to remember that it asked.
    void contributionsAreMadeOnceEvenWhenNull()
    {
        for (bool giveNull : {false, true}) {
            Contributor c;
            c.giveNull = giveNull;
            QToolBar *toolBar = c.getToolBar();
            QMenu *menu = c.getMenu();
            QWidget *widget = c.getWidget();
            QCOMPARE(c.getToolBar(), toolBar);
            QCOMPARE(c.getMenu(), menu);
            QCOMPARE(c.getWidget(), widget);
            QCOMPARE(c.made, 3);
            QCOMPARE(toolBar == nullptr, giveNull);
            // The results belong to the test; in the null round these deletes do nothing.
            delete toolBar;
            delete menu;
            delete widget;
        }
    }

    void interfacesAreFoundByIdentifierAndByName()
    {
        Contributor c;
        QVERIFY(qobject_cast<ToolBarInterface *>(&c));
        // Looks the interface up by its declared identifier, which is also what qobject_cast uses.
        // The plain name on the next line is found as well, since moc lists the further base
        // classes by name.
        QVERIFY(c.qt_metacast("holmvard.MenuInterface"));
        QVERIFY(c.qt_metacast("WidgetInterface"));
        StackedWidget stack;
        // The class test accepts a bare name as well as a full interface identifier.
        QVERIFY(Object::passesClassTest(&stack, QStringLiteral("Layout")));
        QVERIFY(Object::passesClassTest(&stack, QStringLiteral("holmvard.ToolBarInterface")));
    }

    void responsiveFormsFollowTheFlagAndLeaveTheListOnce()
    {
        // The list is static, so the test counts from whatever it already holds.
        const int before = ResponsiveWidget::list.size();
        auto *early = new CompactForm;
        // Raising the flag does not reach forms that already exist: early stays as it was, and
        // only late reads the flag while being built.
        ResponsiveWidget::isResponsive = true;
        auto *late = new CompactForm;
        QVERIFY(!early->compact);
        QVERIFY(late->compact);
        QCOMPARE(ResponsiveWidget::list.size(), before + 2);
        delete early;
        QCOMPARE(ResponsiveWidget::list.size(), before + 1);
        QVERIFY(ResponsiveWidget::list.contains(late));
        delete late;
        // The flag is static and would otherwise change forms built by later tests.
        ResponsiveWidget::isResponsive = false;
    }

    void boxLayoutIconsSignalOnlyOnChange()
    {
        VBoxLayout v;
        HBoxLayout h;
        QSignalSpy vIcon(&v, &VBoxLayout::iconChanged);
        QSignalSpy vWindowIcon(&v, &VBoxLayout::windowIconChanged);
        QSignalSpy hWindowIcon(&h, &HBoxLayout::windowIconChanged);
        v.setIcon(QStringLiteral(":/RES/OK.png"));
        // The same path again must emit nothing, so both counts below stay at 1. One real change
        // emits iconChanged and windowIconChanged once each.
        v.setIcon(QStringLiteral(":/RES/OK.png"));
        h.setIcon(QStringLiteral(":/RES/OK.png"));
        QCOMPARE(vIcon.count(), 1);
        QCOMPARE(vWindowIcon.count(), 1);
        QCOMPARE(hWindowIcon.count(), 1);
        QCOMPARE(vIcon.first().first().toString(), QStringLiteral(":/RES/OK.png"));
    }

    void separatorStripsKeepWidgetsApart()
    {
        QWidget host;
        auto *v = new VBoxLayout(&host);
        // Set before any widget is added; the strip then comes in together with the second widget.
        v->setSeparator(4);
        v->addWidget(new QWidget);
        v->addWidget(new QWidget);
        // Two widgets and one strip between them, at index 1; none before the first or after the
        // last.
        QCOMPARE(v->count(), 3);
        QWidget *strip = v->itemAt(1)->widget();
        QCOMPARE(strip->maximumHeight(), 4);
        QCOMPARE(strip->styleSheet(), QStringLiteral("background-color: #c0c0c0;"));
    }

    void splitterSizesAreWeights_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("weights");
        QTest::newRow("two thirds") << "600,300,0" << QList<int>{600, 300, 0};
        // An empty part counts as 0 and keeps its place, so the third child still gets 300.
        QTest::newRow("empty part") << "600,,300" << QList<int>{600, 0, 300};
        // Blanks around a number do no harm, while a part that is not a number, such as "x1",
        // counts as 0.
        QTest::newRow("blanks and letters") << " 600 , x1 ,300 " << QList<int>{600, 0, 300};
    }
    void splitterSizesAreWeights()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, weights);
        Splitter splitter;
        for (int i = 0; i < 3; ++i)
            splitter.addWidget(new QWidget);
        // Three children have two handles between them. Adding their width leaves exactly 900
        // pixels for the children, so the weights 600 and 300 come out as pixel sizes.
        splitter.resize(900 + 2 * splitter.handleWidth(), 100);
        LogCapture log;
        QSignalSpy changed(&splitter, &Splitter::sizesChanged);
        splitter.setSizes(text);
        // Qualified because Splitter's own sizes() returns the text; that text is kept as given,
        // blanks and letters included.
        QCOMPARE(splitter.QSplitter::sizes(), weights);
        QCOMPARE(splitter.sizes(), text);
        QCOMPARE(changed.count(), 1);
        QStringList numbers;
        for (int w : weights)
            numbers.append(QString::number(w));
        QVERIFY(log.contains(QtDebugMsg, "Postavljene proporcije (" + numbers.join(", ") + ")"));

        // The same text again does nothing, even for a child added since.
        splitter.addWidget(new QWidget);
        splitter.setSizes(text);
        QCOMPARE(changed.count(), 1);
    }

    void tabWidgetBringsTheSendersPageForward()
    {
        TabWidget tabs;
        QWidget *first = page("a");
        QWidget *second = page("b");
        tabs.addTab(first, "a");
        tabs.addTab(second, "b");
        // The page is found through the sender's parent, so the action must be a direct child of
        // the page. The slot needs a real signal, since a direct call has no sender.
        auto *action = new QAction(second);
        connect(action, &QAction::triggered, &tabs, &TabWidget::setSenderParentCurrentWidget);
        action->trigger();
        QCOMPARE(tabs.currentWidget(), second);
    }

    void stackedWidgetToolBarSwitchesPages()
    {
        StackedWidget stack;
        stack.setObjectName("Stack");
        // Asked for before any page exists, and after the object name is set, which becomes the
        // title. Each page added later brings its own action.
        QToolBar *toolBar = stack.getToolBar();
        QCOMPARE(toolBar->windowTitle(), QStringLiteral("Stack"));
        QWidget *pages[] = {page("p1"), page("p2"), page("p3")};
        for (QWidget *p : pages)
            stack.addWidget(p);
        QCOMPARE(toolBar->actions().size(), 3);
        // Without a window title the page's object name serves as the tool tip; further down a new
        // title replaces it at once.
        QCOMPARE(toolBar->actions().at(1)->toolTip(), QStringLiteral("p2"));
        QCOMPARE(stack.currentWidget(), pages[0]);
        QCOMPARE(checkedStates(toolBar), (QList<bool>{true, false, false}));

        // Clicking the checked action keeps page and check.
        toolBar->actions().at(0)->trigger();
        QCOMPARE(stack.currentWidget(), pages[0]);
        QCOMPARE(checkedStates(toolBar), (QList<bool>{true, false, false}));

        toolBar->actions().at(2)->trigger();
        QCOMPARE(stack.currentWidget(), pages[2]);
        QCOMPARE(checkedStates(toolBar), (QList<bool>{false, false, true}));

        // Works through the first action, not through the page index, which is why it moves the
        // check as well.
        stack.selectDefault();
        QCOMPARE(stack.currentWidget(), pages[0]);
        QCOMPARE(checkedStates(toolBar), (QList<bool>{true, false, false}));

        // Showing a page directly leaves the check; the default action then changes nothing.
        stack.setCurrentWidget(pages[1]);
        QCOMPARE(checkedStates(toolBar), (QList<bool>{true, false, false}));
        stack.selectDefault();
        QCOMPARE(stack.currentWidget(), pages[1]);

        pages[1]->setWindowTitle("Drugi");
        QCOMPARE(toolBar->actions().at(1)->toolTip(), QStringLiteral("Drugi"));
        delete toolBar;
    }

    void pagesAddedBeforeTheToolBarGetActionsOnce()
    {
        StackedWidget stack;
        // Naming the base class calls QStackedWidget's own addWidget(). The first getToolBar()
        // then has to supply actions for pages already there, one each, and check the first.
        stack.QStackedWidget::addWidget(page("p1"));
        stack.QStackedWidget::addWidget(page("p2"));
        QToolBar *toolBar = stack.getToolBar();
        QCOMPARE(toolBar->actions().size(), 2);
        QCOMPARE(checkedStates(toolBar), (QList<bool>{true, false}));
        QCOMPARE(stack.getToolBar(), toolBar);
        delete toolBar;
    }

    void stackedWidgetAddByPath()
    {
        StackedWidget stack;
        stack.setObjectName("Stack");
        QWidget *form = page("form");
        Object::registerObject("/form", form);
        QObject notAWidget;
        Object::registerObject("/plain", &notAWidget);
        LogCapture log;
        stack.add("/missing", 0, 0);
        // Found under its path but not a widget: it is reported and refused, as the missing path
        // is, so the count stays 0.
        stack.add("/plain", 0, 0);
        QCOMPARE(stack.count(), 0);
        QVERIFY(log.contains(QtCriticalMsg, "\"Stack\" Dodavanje forme 0 0 0"));
        QVERIFY(log.contains(QtCriticalMsg, "\"/plain\" Ne nasledjuje QWidget"));
        // The same slot called from text: the path and the two numbers are taken from between the
        // brackets.
        QVERIFY(Object::invoke(&stack, "add(/form,0,0)"));
        QCOMPARE(stack.count(), 1);
        QVERIFY(log.contains(QtDebugMsg, "\"Stack\" Dodavanje forme \"/form\" 0 0"));
        // The tool bar belongs to the test, so it is fetched just to be deleted.
        delete stack.getToolBar();
    }

    void layoutFormPutsWidgetsInColumns()
    {
        LayoutForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Form"));
        form.setObjectName("Ulaz");
        QCOMPARE(form.windowTitle(), QStringLiteral("Ulaz"));
        auto *reader = page("reader");
        Object::registerObject("/reader", reader);
        QObject plain;
        Object::registerObject("/plain", &plain);
        LogCapture log;

        // Column 1 needs columns 0 and 1, so two are created before the object turns out not to be
        // a widget. Unlike StackedWidget, the form logs nothing critical here.
        form.add("/plain", 1, 0);
        QCOMPARE(form.layout()->count(), 2); // the columns stay, nothing is placed
        QVERIFY(log.texts(QtCriticalMsg).isEmpty());

        // Column 2 adds a third column to the two already there; 100 is the widget's stretch
        // within it.
        form.add("/reader", 2, 100);
        auto *row = form.layout();
        QCOMPARE(row->count(), 3);
        auto *third = static_cast<QBoxLayout *>(row->itemAt(2)->layout());
        QCOMPARE(third->itemAt(0)->widget(), reader);
        QCOMPARE(third->stretch(0), 100);

        // A path that leads nowhere stops earlier: a warning, and no new column.
        form.add("/missing", 0, 0);
        QVERIFY(log.contains(QtWarningMsg, "Search object error"));
        QCOMPARE(row->count(), 3);
    }

    void flowLayoutWraps_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QPoint>>("positions");
        // Total height from top to bottom margin: a single row gives 5 + 20 + 5 = 30.
        QTest::addColumn<int>("height");
        // Margin 5, gaps 10 and 4; items 40 wide, the first 20 high, the others 16. At width
        // 100 the second item would end on the area's last column (95), which wraps: one
        // pixel column must stay free.
        QTest::newRow("roomy") << 200 << QList<QPoint>{{5, 5}, {55, 5}, {105, 5}} << 30;
        // Each item gets its own row: 5 + 20 + 4 = 29, then 29 + 16 + 4 = 49, and the height is 49
        // + 16 + 5 = 70.
        QTest::newRow("exact edge wraps") << 100 << QList<QPoint>{{5, 5}, {5, 29}, {5, 49}} << 70;
        // The second item starts at 5 + 40 + 10 = 55 and just fits; the third would start at 105
        // and wraps. Height: 29 + 16 + 5 = 50.
        QTest::newRow("one pixel spare") << 101 << QList<QPoint>{{5, 5}, {55, 5}, {5, 29}} << 50;
        // An item too wide for the area still takes the first row; no empty row is put before it.
        QTest::newRow("first item overflows") << 20 << QList<QPoint>{{5, 5}, {5, 29}, {5, 49}} << 70;
    }
    void flowLayoutWraps()
    {
        QFETCH(int, width);
        QFETCH(QList<QPoint>, positions);
        QFETCH(int, height);
        QWidget host;
        auto *flow = new FlowLayout(&host, 5, 10, 4);
        QWidget *items[] = {fixed(40, 20, &host), fixed(40, 16, &host), fixed(40, 16, &host)};
        for (QWidget *w : items)
            flow->addWidget(w);
        flow->setGeometry(QRect(0, 0, width, 200));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(items[i]->pos(), positions.at(i));
        // The height is computed without moving anything and must agree with the placement just
        // checked.
        QCOMPARE(flow->heightForWidth(width), height);
    }

    void emptyFlowLayoutAndBadIndexes()
    {
        FlowLayout flow(6, 0, 0);
        QCOMPARE(flow.heightForWidth(100), 12);
        // A default QSize is -1 by -1; with two margins of 6 added that comes to 11, not the 12 of
        // heightForWidth().
        QCOMPARE(flow.minimumSize(), QSize(11, 11));
        // An index out of range gives null, so callers may loop until null.
        QCOMPARE(flow.takeAt(0), nullptr);
        QCOMPARE(flow.itemAt(-1), nullptr);
        QCOMPARE(flow.expandingDirections(), Qt::Orientations());
    }

    void flowLayoutAutomaticGapsFallBackToPushButtonSpacing()
    {
        // Declared before the widgets so that it outlives them; setStyle() does not take
        // ownership.
        NoLayoutSpacingStyle style;
        QWidget host;
        host.setStyle(&style);
        auto *flow = new FlowLayout(&host, 0, -1, -1);
        QWidget *a = fixed(30, 10, &host);
        QWidget *b = fixed(30, 10, &host);
        // A style set on a widget is not passed on to its children, so each gets it separately.
        a->setStyle(&style);
        b->setStyle(&style);
        flow->addWidget(a);
        flow->addWidget(b);
        // The style has no uniform gap to offer, so -1 remains and the gap is settled item by
        // item.
        QCOMPARE(flow->horizontalSpacing(), -1);
        flow->setGeometry(QRect(0, 0, 200, 50));
        // 30 wide plus the horizontal gap of 7.
        QCOMPARE(b->pos(), QPoint(37, 0));
        flow->setGeometry(QRect(0, 0, 50, 50));
        // 30 + 7 + 30 = 67 does not fit into 50, so the second item wraps to 10 + 3 = 13.
        QCOMPARE(b->pos(), QPoint(0, 13));
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
