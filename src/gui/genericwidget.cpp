/*
 * Builds an inspector for an arbitrary QObject out of its meta-object: an editor for each property
 * and a button for each signal and slot. assignObject empties the window, then readMetaData
 * collects names and signatures and createUI turns them into rows. The rows identify themselves
 * through sender(): an editor by its object name in setObjectProperty, a button by its text in
 * genericClick. genericInvoke parses that text, asks for arguments in a dialog and calls the
 * method on target. The row maps, keyed by name or signature, serve the three filter fields.
 */
#include "genericwidget.h"
#include "ui_genericwidget.h"

#include "core/secretproperty.h"
#include "gui/lineedit.h"
#include "gui/modaldialog.h"

#include <QDebug>
#include <QDialog>
#include <QLabel>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPushButton>
#include <QSpacerItem>
#include <QThread>
#include <QVBoxLayout>

namespace {
// Qt's invokeMethod takes at most ten arguments; the inspector hands over nine.
constexpr int kMaxArguments = 9;

// Placed last in a column, it takes up the spare height and keeps the rows together at the top.
QSpacerItem *spacer()
{
    return new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// Builds the string that the SIGNAL and SLOT macros would give, for signatures known only at run
// time: kind '2' and valueChanged(int) become "2valueChanged(int)".
QByteArray code(char kind, const QString &signature)
{
    return kind + signature.toLatin1();
}

// Passwords, PINs, tokens and keys of configured objects (a certificate's password, a mail
// account, a server token, a secure element's PIN) are editable here but never shown or
// logged in the clear; the names are those the configuration's own logging masks.
bool isSecret(const QString &name)
{
    return SecretProperty::isSecret(name);
}
} // namespace

GenericWidget::GenericWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::GenericWidget)
{
    ui->setupUi(this);
    // Closing the window deletes it, so it must be created with new and not used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
}

GenericWidget::~GenericWidget()
{
    delete ui;
}

// May be called again for another object; null leaves an empty window.
void GenericWidget::assignObject(QObject *object)
{
    const QString threadName = object && object->thread() ? object->thread()->objectName() : QString();
    setWindowTitle((object ? object->objectName() : QString()) + QStringLiteral(" (") + threadName
                   + QStringLiteral(")"));
    // The maps point to widgets that clearLayout deletes below, so both have to be emptied
    // together. Deleting the rows also drops their connections to the earlier object.
    propertyNames.clear();
    signalSignatures.clear();
    slotSignatures.clear();
    propertyLabels.clear();
    propertyEditors.clear();
    signalButtons.clear();
    slotButtons.clear();
    clearLayout(ui->wSignals);
    clearLayout(ui->wSlots);
    clearLayout(ui->wProperties);
    target = object;
    if (!object)
        return;
    readMetaData(object->metaObject());
    createUI();
}

void GenericWidget::clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted; for a spacer widget() is
        // null and the first delete does nothing.
        delete item->widget();
        delete item;
    }
}

// Inherited members are included, as the indexes start at 0. Methods that are neither signals nor
// slots, such as plain invokables, are left out.
void GenericWidget::readMetaData(const QMetaObject *metaObject)
{
    const QString className = QString::fromLatin1(metaObject->className());
    // The class name heads both lists; having no parenthesis, it becomes a plain label in
    // createSignalRow and createSlotRow.
    signalSignatures.append(className);
    slotSignatures.append(className);
    for (int i = 0; i < metaObject->propertyCount(); ++i)
        propertyNames.append(QString::fromLatin1(metaObject->property(i).name()));
    for (int i = 0; i < metaObject->methodCount(); ++i) {
        const QMetaMethod method = metaObject->method(i);
        const QString signature = QString::fromLatin1(method.methodSignature());
        if (method.methodType() == QMetaMethod::Signal)
            signalSignatures.append(signature);
        else if (method.methodType() == QMetaMethod::Slot)
            slotSignatures.append(signature);
    }
}

// Needs the complete signal list before the first property row, because connectLiveUpdate searches
// it.
void GenericWidget::createUI()
{
    for (const QString &name : qAsConst(propertyNames))
        createPropertyRow(name);
    ui->wProperties->addItem(spacer());
    for (const QString &signature : qAsConst(signalSignatures))
        createSignalRow(signature);
    ui->wSignals->addItem(spacer());
    for (const QString &signature : qAsConst(slotSignatures))
        createSlotRow(signature);
    ui->wSlots->addItem(spacer());
}

void GenericWidget::createPropertyRow(const QString &name)
{
    auto *label = new QLabel(name);
    auto *editor = new LineEdit;
    // setObjectProperty reads the property's name back from here.
    editor->setObjectName(name);
    if (isSecret(name))
        editor->setEchoMode(QLineEdit::Password);
    if (target)
        editor->setText(target->property(name.toLatin1().constData()).toString());
    // An edit reaches the object only when Return is pressed.
    connect(editor, &QLineEdit::returnPressed, this, &GenericWidget::setObjectProperty);
    connectLiveUpdate(name, editor);
    ui->wProperties->addWidget(label);
    ui->wProperties->addWidget(editor);
    propertyLabels.insert(name, label);
    propertyEditors.insert(name, editor);
}

// Only an unambiguous change signal feeds the editor; the connection is made by signature
// text, so Qt itself refuses (and says so) a parameter the setter cannot take.
void GenericWidget::connectLiveUpdate(const QString &name, LineEdit *editor)
{
    // For a property named value this looks for "valueChanged"; overloads such as
    // valueChanged(int) and valueChanged(double) make two matches, and the editor then gets no
    // live updates.
    const QString changed = name + QStringLiteral("Changed");
    QStringList matches;
    for (const QString &signature : qAsConst(signalSignatures)) {
        if (signature.contains(changed))
            matches.append(signature);
    }
    if (matches.size() != 1 || !target)
        return;
    const QString signature = matches.first();
    // The setter is chosen by the signal's parameter, so decimalPlacesChanged(int) would feed
    // setInt(int). The default suits a signal that carries a QString.
    const char *setter = "setText(QString)";
    if (signature.contains(QLatin1String("(int)")))
        setter = "setInt(int)";
    else if (signature.contains(QLatin1String("(QVariant)")))
        setter = "setVariant(QVariant)";
    else if (signature.contains(QLatin1String("(double)")))
        setter = "setDouble(double)";
    else if (signature.contains(QLatin1String("(uchar)")))
        setter = "setInt(int)";
    else if (signature.contains(QLatin1String("(bool)")))
        setter = "setBool(bool)";
    connect(target, code(QSIGNAL_CODE + '0', signature).constData(), editor,
            code(QSLOT_CODE + '0', QString::fromLatin1(setter)).constData());
}

void GenericWidget::createSignalRow(const QString &signature)
{
    if (!signature.contains(QLatin1Char('('))) {
        ui->wSignals->addWidget(new QLabel(signature));
        return;
    }
    auto *button = new QPushButton(signature);
    button->setCheckable(true);
    // A pointer cannot be typed in as text, so such a signal can be watched but not emitted from
    // here.
    if (signature.contains(QLatin1Char('*')))
        button->setEnabled(false);
    const QByteArray signal = code(QSIGNAL_CODE + '0', signature);
    if (target) {
        // Each emission flips the button, which makes the signal's activity visible.
        connect(target, signal.constData(), button, SLOT(toggle()));
        // Without parameters the click is wired straight to the signal; otherwise genericClick has
        // to ask for the arguments first.
        if (signature.contains(QLatin1String("()")))
            connect(button, SIGNAL(clicked()), target, signal.constData());
        else
            connect(button, &QPushButton::clicked, this, &GenericWidget::genericClick);
    }
    ui->wSignals->addWidget(button);
    signalButtons.insert(signature, button);
}

void GenericWidget::createSlotRow(const QString &signature)
{
    if (!signature.contains(QLatin1Char('('))) {
        ui->wSlots->addWidget(new QLabel(signature));
        return;
    }
    auto *button = new QPushButton(signature);
    if (signature.contains(QLatin1Char('*')))
        button->setEnabled(false);
    // The button's text is the full signature, which genericClick passes on for parsing.
    connect(button, &QPushButton::clicked, this, &GenericWidget::genericClick);
    ui->wSlots->addWidget(button);
    slotButtons.insert(signature, button);
}

void GenericWidget::setObjectProperty()
{
    auto *editor = qobject_cast<QLineEdit *>(sender());
    if (!editor || !target)
        return;
    // The text goes in as a string and Qt converts it to the property's type; false means it could
    // not be written. The message leaves the text out, as it may be a secret.
    if (!target->setProperty(editor->objectName().toLatin1().constData(), QVariant(editor->text())))
        qCritical() << "pogresna osobina";
}

void GenericWidget::genericClick()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (button && target)
        genericInvoke(target, button->text());
}

// Splits the signature and calls the method by name: setRange(int,int) gives the name setRange and
// two int values to fill in. It serves signals as well as slots, since invoking a signal emits it.
void GenericWidget::genericInvoke(QObject *object, QString signature)
{
    const int open = signature.indexOf(QLatin1Char('('));
    const int close = signature.indexOf(QLatin1Char(')'));
    if (!object || open < 0 || open >= close)
        return;
    const QByteArray name = signature.left(open).toLatin1();
    QStringList typeNames;
    QList<int> typeIds;
    QList<QVariant> values;
    for (const QString &part : signature.mid(open + 1, close - open - 1).split(QLatin1Char(','))) {
        // Splitting the empty text of "()" yields one empty part, which must not count as an
        // argument.
        if (part.isEmpty())
            continue;
        const int id = QMetaType::type(part.toLatin1().constData());
        QVariant value(QString{});
        // A failed conversion still leaves a (null) value of the wanted type; an unknown
        // type leaves an invalid one, which the dialog can never fill.
        value.convert(id);
        typeNames.append(part);
        typeIds.append(id);
        values.append(value);
    }
    if (values.size() > kMaxArguments) {
        qDebug() << "previse argumenata" << signature;
        return;
    }
    // A method without parameters is called at once; a cancelled dialog or a text that does not
    // convert ends here without a call.
    if (!values.isEmpty() && !createInputWidget(&values, signature))
        return;
    // QGenericArgument holds bare pointers to the type name and the data, so types and values must
    // live, and values stay unmodified, until invokeMethod returns.
    QList<QByteArray> types;
    // One entry more than the limit, so the tenth stays empty; Qt takes the first entry without a
    // name as the end of the arguments.
    QGenericArgument arguments[kMaxArguments + 1];
    for (int i = 0; i < values.size(); ++i) {
        types.append(typeNames.at(i).toLatin1());
        arguments[i] = QGenericArgument(types.last().constData(), values[i].data());
    }
    QStringList texts;
    // A signature that counts as secret masks all its values, not just one.
    for (const QVariant &value : qAsConst(values))
        texts.append(isSecret(signature) ? QStringLiteral("***") : value.toString());
    qDebug() << "pozivam metod" << QString::fromLatin1(name) << "argumenti" << typeNames << "tipovi" << typeIds
             << "vrijednosti" << texts;
    // AutoConnection calls directly when the object lives in the current thread and otherwise
    // queues the call in the object's own thread.
    QMetaObject::invokeMethod(object, name.constData(), Qt::AutoConnection, QGenericReturnArgument(),
                              arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                              arguments[5], arguments[6], arguments[7], arguments[8], arguments[9]);
}

// On entry values holds placeholders that carry the wanted types; on success each is replaced by
// what was typed. After false the list may be partly filled, so the caller must drop it.
bool GenericWidget::createInputWidget(QList<QVariant> *values, QString title)
{
    QDialog dialog(nullptr, Qt::WindowStaysOnTopHint);
    dialog.setObjectName(QStringLiteral("argumentDialog"));
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    QList<LineEdit *> editors;
    for (int i = 0; i < values->size(); ++i) {
        auto *editor = new LineEdit(&dialog);
        editor->setObjectName(QStringLiteral("argument%1").arg(i));
        if (isSecret(title))
            editor->setEchoMode(QLineEdit::Password);
        layout->addWidget(editor);
        editors.append(editor);
    }
    auto *ok = new QPushButton(tr("OK"), &dialog);
    ok->setObjectName(QStringLiteral("ok"));
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(ok);
    // The dialog lives on the stack, so its editors can still be read after it closes.
    if (ModalDialog::exec(&dialog) != QDialog::Accepted)
        return false;
    for (int i = 0; i < values->size(); ++i) {
        const int type = values->at(i).userType();
        QVariant entered(editors.at(i)->text());
        // For an int parameter "12" becomes 12, while "abc" fails and stops the whole call.
        if (!values->at(i).isValid() || !entered.convert(type)) {
            qDebug() << "unable to convert string to" << QMetaType::typeName(type);
            return false;
        }
        (*values)[i] = entered;
    }
    return true;
}

namespace {
// Matches a part of the key in either case, and an empty filter shows every row. The class name
// labels are not in the maps and stay visible.
void filterRows(const QMultiMap<QString, QWidget *> &rows, const QString &text)
{
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        it.value()->setVisible(it.key().contains(text, Qt::CaseInsensitive));
}

// A map of buttons does not convert to a map of QWidget pointers, so the entries are copied; the
// widgets themselves are shared.
template<class W>
QMultiMap<QString, QWidget *> asWidgets(const QMultiMap<QString, W *> &rows)
{
    QMultiMap<QString, QWidget *> widgets;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        widgets.insert(it.key(), it.value());
    return widgets;
}
} // namespace

void GenericWidget::on_filterSignals_textChanged(const QString &text)
{
    filterRows(asWidgets(signalButtons), text);
}

void GenericWidget::on_filterSlots_textChanged(const QString &text)
{
    filterRows(asWidgets(slotButtons), text);
}

void GenericWidget::on_filterProperties_textChanged(const QString &text)
{
    // Label and editor share the property name as key, so they hide and show as a pair.
    filterRows(asWidgets(propertyLabels), text);
    filterRows(asWidgets(propertyEditors), text);
}
