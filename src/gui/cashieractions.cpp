#include "gui/cashieractions.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QShortcut>

#include <algorithm>

namespace {
CashierActions::AdministrationLogin s_administrationLogin;

// What a cashier sells, pays, looks up and prints with, and the tools that reach nothing
// but the screen. Not here, so asking: the table editor, the object explorer, the report
// designer (it reads every table and writes files), the port monitor (it writes to the
// device, the fiscal printer's line included), the database drop and the user
// administration.
const char *const kCashiers[] = {
    // The shift and the program: taking and ending a shift, the shift's users, one's own password, leaving.
    "MainWindow/Potvrdi izlaz",
    "MainWindow/Smjena",
    "UserMenu/Izlaz",
    "UserMenu/Korisnici u smjeni",
    "UserMenu/Kraj smjene",
    "UserMenu/Promjena lozinke",
    "UserMenu/Smjena",
    // The fiscal printer's reports, cash in and out, the drawer and the journal: the printer asks its own questions.
    "FiscalPrinterMenu/Dnevni izvještaj (Z)",
    "FiscalPrinterMenu/Duplikat poslednjeg računa",
    "FiscalPrinterMenu/Elektronski žurnal (KLEN)",
    "FiscalPrinterMenu/Fioka za novac",
    "FiscalPrinterMenu/Mapiranje poreza",
    "FiscalPrinterMenu/Presjek stanja (X)",
    "FiscalPrinterMenu/Provjera potpisa",
    "FiscalPrinterMenu/Status",
    "FiscalPrinterMenu/Uplata/isplata",
    // The exchange with the back office and the documents it holds.
    "PosSyncMenu/Preuzimanje podataka",
    "PosSyncMenu/Preuzimanje slika",
    "PosSyncMenu/Slanje podataka",
    "PosSyncMenu/Učitaj nalog za servis",
    "PosSyncMenu/Učitaj predračun",
    "PosSyncMenu/Učitaj račun",
    "PosSyncMenu/Učitaj revers",
    // The shop's views: the day's sales, the documents, the stock, an item's history.
    "Prodaja/Kartica artikla",
    "Prodaja/Pregled prodaje",
    "Prodaja/Pretraga dokumenata",
    "Prodaja/Stanje artikala",
    "RetailMenu/Kartica artikla",
    "RetailMenu/Pregled prodaje",
    "RetailMenu/Pretraga dokumenata",
    "RetailMenu/Stanje artikla",
    "RetailMenu/Stanje magacina",
    // The sales screen: its buttons, the fields' icons, its keys, payments, delivery and instalments.
    "ActionLineEdit/Garant za plaćanje",
    "ActionLineEdit/Imijeni informacije o kupcu",
    "ActionLineEdit/Napredna pretraga subjekata",
    "ActionLineEdit/Obriši informacije o kupcu",
    "ActionLineEdit/Odaberi kupca",
    "ActionLineEdit/Odaberi magacin/loakciju",
    "ActionLineEdit/Poništi izbor kupca",
    "ActionLineEdit/Preduzeće",
    "ActionLineEdit/Pretraga kartica",
    "ActionLineEdit/[F6] Kartica",
    "ActionLineEdit/[F7] Virman",
    "ActionLineEdit/[F8] Gotovina",
    "ActionLineEdit/change",
    "ActionLineEdit/payed",
    "ActionLineEdit/ukupno",
    "DeliveryAddressForm/cancel",
    "DeliveryAddressForm/remove",
    "DeliveryAddressForm/revert",
    "DeliveryAddressForm/save",
    "InstallmentGeneratorForm/F4",
    "InstallmentGeneratorForm/Obriši rate",
    "InstallmentGeneratorForm/generate",
    "NumpadLineEdit/Iznos za uplatu",
    "NumpadLineEdit/Pretraga artikala po barkodu",
    "NumpadLineEdit/Pretraga artikala po šifri",
    "NumpadLineEdit/[F3] Napredna pretraga artikala",
    "NumpadLineEdit/amount",
    "NumpadLineEdit/calculator",
    "NumpadLineEdit/count",
    "PaymentsForm/F3",
    "PaymentsForm/F4",
    "PaymentsForm/Obriši",
    "PaymentsForm/addPayment",
    "Retail/F12",
    "Retail/F9",
    "Retail/Izbor prodavca",
    "Retail/Izbor zaliha (boja, veličina)",
    "Retail/Količina",
    "Retail/Obriši stavku",
    "Retail/Oslobađanje od PDV-a",
    "Retail/Označi sve stavke",
    "Retail/Poništi oslobađanje od PDV-a",
    "Retail/Poništi razlog povrata/korekcije",
    "Retail/Popust",
    "Retail/Povrat od kupca",
    "Retail/Pregled zaliha",
    "Retail/Sačuvaj dokument",
    "Retail/ScrollLeftButton",
    "Retail/ScrollRightButton",
    "Retail/Shift+F12",
    "Retail/Unos/izmjena barkoda",
    "Retail/clear",
    "Retail/debug",
    "Retail/description",
    "Retail/insert",
    "Retail/printDocument",
    "Retail/printOpenDocument",
    "Retail/selectDocument",
    "Retail/selectReceipt",
    "Retail/sumOpenDocuments",
    "Retail/tab0to1",
    "Retail/tab1to0",
    "Retail/tab2to0",
    // The car park, its gates and the cards: the pay desk, the plan, the checkpoints, the card pages.
    "AccessCenterForm/Kontrola pristupa",
    "AccessControlAdministrationForm/Korisnici i kartice",
    "AccessControlMenu/Administracija",
    "AccessControlMenu/Izvještaji",
    "CardForm/edit",
    "CardForm/type",
    "CardReaderForm/Kartice",
    "ItemSimpleSearchForm/Naplata",
    "LocationForm/Plan parkinga",
    // The window's pages, the log and the update (which asks before it installs).
    "Azuriranje/Application update",
    "MessageLoggerForm/F5",
    "MessageLoggerForm/Sistemske poruke",
    "Splitter/Kasa",
    // Tools that reach nothing but the screen.
    "ToolsMenu/CRC Kalkulator",
    "ToolsMenu/Kalkulator",
};

// Qt's own classes (QMenu, QToolBar, QWidget, QStackedWidget) only carry an action; the
// program's object around them is what the action belongs to.
bool isQtClass(const QObject *object)
{
    const char *name = object->metaObject()->className();
    return name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z';
}

// A menu or bar of no program object (a screen's parentless menu) goes by its own title.
QString labelOf(const QObject *object)
{
    if (const auto *menu = qobject_cast<const QMenu *>(object); menu && !menu->title().isEmpty())
        return menu->title();
    if (const auto *widget = qobject_cast<const QWidget *>(object); widget && object->objectName().isEmpty())
        return widget->windowTitle();
    return object->objectName();
}

QString holderOf(const QObject *object)
{
    const QObject *top = object;
    for (const QObject *up = object->parent(); up; up = up->parent()) {
        if (!isQtClass(up))
            return QString::fromLatin1(up->metaObject()->className());
        top = up;
    }
    return top == object ? QString() : labelOf(top);
}

// As a person reads it: on one line, without the markers of keyboard mnemonics.
QString readable(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The first a person can tell an entry by: an action by its text, a button by its name,
// a keyboard action without either by its key.
QString ownText(const QObject *object)
{
    QStringList candidates;
    if (const auto *action = qobject_cast<const QAction *>(object))
        candidates
            = QStringList { action->text(), action->objectName(), action->toolTip(), action->shortcut().toString() };
    else if (const auto *button = qobject_cast<const QAbstractButton *>(object))
        candidates = QStringList { button->objectName(), button->text(), button->toolTip() };
    else if (const auto *shortcut = qobject_cast<const QShortcut *>(object))
        candidates = QStringList { shortcut->key().toString() };
    for (const QString &candidate : qAsConst(candidates)) {
        if (!candidate.isEmpty())
            return readable(candidate);
    }
    // An icon in a line edit: the field it sits in.
    const auto *action = qobject_cast<const QAction *>(object);
    const QList<QWidget *> fields = action ? action->associatedWidgets() : QList<QWidget *>();
    return fields.isEmpty() ? QString() : fields.first()->objectName();
}
} // namespace

namespace CashierActions {

const QStringList &list()
{
    static const QStringList names = [] {
        QStringList all;
        for (const char *name : kCashiers)
            all << QString::fromUtf8(name);
        all.sort();
        return all;
    }();
    return names;
}

bool isCashiers(const QString &action)
{
    const QStringList &names = list();
    return std::binary_search(names.cbegin(), names.cend(), action);
}

QString nameOf(const QObject *action)
{
    if (!action)
        return QString();
    return holderOf(action) + QLatin1Char('/') + ownText(action);
}

QString entry(const char *owner, const char *text)
{
    return QString::fromLatin1(owner) + QLatin1Char('/') + QString::fromUtf8(text);
}

void setAdministrationLogin(AdministrationLogin login)
{
    s_administrationLogin = std::move(login);
}

bool requestAdministrationLogin()
{
    return s_administrationLogin && s_administrationLogin();
}

bool admit(const QString &action)
{
    return isCashiers(action) || requestAdministrationLogin();
}

} // namespace CashierActions
