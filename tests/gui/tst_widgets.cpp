// The tool buttons the screens' rows are built with: a look sets what it names and leaves
// every other property as a plain QToolButton has it, so a row that chose no icon size keeps
// the style's and a button that was not told otherwise still takes the focus.
#include "gui/widgets.h"

#include <QBuffer>
#include <QMetaProperty>
#include <QTest>
#include <QToolButton>

#include <functional>

using ButtonSetup = std::function<void(QToolButton *)>;
// QtTest carries the columns of a data table in QVariant, which takes a type of the program only
// once it is declared as a metatype. The same holds for ButtonSetup.
Q_DECLARE_METATYPE(Widgets::ButtonLook)
Q_DECLARE_METATYPE(ButtonSetup)

namespace {
/// Every property of `button` as text, one "name=value" a line; an icon by its picture.
QStringList buttonProperties(QToolButton *button)
{
    QStringList out;
    const QMetaObject *meta = button->metaObject();
    // Starting at 0 takes in the properties inherited from QWidget and QObject, so a look that
    // changes something outside the button's own class is noticed too.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QVariant value = property.read(button);
        QString text;
        switch (value.userType()) {
        case QMetaType::QIcon: {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // Two icons made separately from one picture are different objects, so their pixels
            // are compared: drawn at 32, saved as PNG and put into Base64 to fit a line of text.
            value.value<QIcon>().pixmap(32).toImage().save(&buffer, "PNG");
            text = QString::fromLatin1(png.toBase64());
            break;
        }
        case QMetaType::QSize:
            text = QStringLiteral("%1x%2").arg(value.toSize().width()).arg(value.toSize().height());
            break;
        case QMetaType::QSizePolicy: {
            const auto policy = value.value<QSizePolicy>();
            // Only the two policies are written, which is what withExpanding() is compared on.
            text = QStringLiteral("%1/%2").arg(policy.horizontalPolicy()).arg(policy.verticalPolicy());
            break;
        }
        case QMetaType::QFont: text = value.value<QFont>().toString(); break;
        case QMetaType::QKeySequence: text = value.value<QKeySequence>().toString(QKeySequence::PortableText); break;
        // A value with no text form is represented by its type name, so for such a property only
        // the type is compared. That is why size, size policy and icon have cases of their own
        // above.
        default: text = value.canConvert<QString>() ? value.toString() : QString::fromLatin1(value.typeName());
        }
        out << QStringLiteral("%1=%2").arg(QLatin1String(property.name()), text);
    }
    return out;
}
} // namespace

// Each row describes one button twice: as a look given to Widgets::toolButton() and as plain
// setter calls. The two buttons must then agree in the text of every property, including those the
// look does not mention.
class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void toolButtonLook_data()
    {
        QTest::addColumn<Widgets::ButtonLook>("look");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<ButtonSetup>("setup");

        // The empty setup makes this row the check that a default look changes nothing.
        QTest::newRow("nothing chosen") << Widgets::ButtonLook() << QKeySequence() << ButtonSetup([](QToolButton *) {});
        QTest::newRow("touch row with a key") << Widgets::ButtonLook().withAutoRaise().withoutFocus()
                                              << QKeySequence(Qt::Key_Escape) << ButtonSetup([](QToolButton *b) {
                                                     b->setAutoRaise(true);
                                                     b->setFocusPolicy(Qt::NoFocus);
                                                     b->setShortcut(QKeySequence(Qt::Key_Escape));
                                                 });
        QTest::newRow("tall, text beside")
            << Widgets::ButtonLook(Qt::ToolButtonTextBesideIcon, QSize(32, 32)).withMinimumHeight(40) << QKeySequence()
            << ButtonSetup([](QToolButton *b) {
                   b->setIconSize(QSize(32, 32));
                   b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                   b->setMinimumHeight(40);
               });
        QTest::newRow("filling its cell, text under")
            << Widgets::ButtonLook(Qt::ToolButtonTextUnderIcon, QSize(48, 48)).withExpanding()
            << QKeySequence(QStringLiteral("Ctrl+R")) << ButtonSetup([](QToolButton *b) {
                   b->setIconSize(QSize(48, 48));
                   b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
                   b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
                   b->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
               });
    }

    void toolButtonLook()
    {
        QFETCH(Widgets::ButtonLook, look);
        QFETCH(QKeySequence, shortcut);
        QFETCH(ButtonSetup, setup);
        // Both buttons get the same parent, since a widget inherits such things as its font from
        // it; the row also deletes both at the end.
        QWidget row;
        QToolButton *built = Widgets::toolButton(QStringLiteral("save"), QStringLiteral(":/RES/Save.png"),
                                                 QStringLiteral("[Ctrl+S]\nSačuvaj"), &row, look, shortcut);
        QCOMPARE(built->parent(), &row);

        auto *expected = new QToolButton(&row);
        expected->setObjectName(QStringLiteral("save"));
        expected->setText(QStringLiteral("[Ctrl+S]\nSačuvaj"));
        expected->setIcon(QIcon(QStringLiteral(":/RES/Save.png")));
        // Must follow setText(), which replaces the button's shortcut with the one found in the
        // text, and would thus wipe out a key set earlier.
        setup(expected);
        // If the picture were not found, both icons would be empty and compare equal, and the test
        // would prove nothing about them.
        QVERIFY(!expected->icon().isNull());
        QCOMPARE(buttonProperties(built), buttonProperties(expected));
    }
};

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
