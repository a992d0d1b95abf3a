// The sales screen's way from a typed or scanned text to a document line, and closing the
// sale: the closing user of the shift, the engine's completion and the next document.
#include "pos/sales/retail.h"

#include "gui/modaldialog.h"
#include "gui/numpadlineedit.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itembarcode.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/opendocumentmodel.h"
#include "pos/engine/poscore.h"
#include "pos/sales/itembarcodeform.h"
#include "fiscal/framework/fpreceipt.h"
#include "trade/users/korisnik.h"
#include "trade/users/prijava.h"
#include "trade/users/selectshiftuser.h"
#include "trade/users/shift.h"
#include "trade/users/shiftusermodel.h"
#include "trade/users/user.h"

#include <QDebug>
#include <QJsonDocument>
#include <QToolButton>
#include <cmath>
#include <memory>

namespace {

constexpr double zeroQuantity = 1e-12;

/// Reads a typed quantity; unreadable text reads as 0.
double quantityOf(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

Item *itemById(int id)
{
    return static_cast<Item *>(ItemModel::instance()->map.value(id));
}

Item *itemByField(const char *field, const QString &text)
{
    return ItemModel::instance()->findFirst(QString::fromLatin1(field), text);
}

/// A login dialog, modal to the window of `over`, run to its end; true only when it logged
/// in `forced` (or anyone, when `forced` is null), whom `loggedIn` then names.
bool logIn(QWidget *over, User *forced, int &loggedIn)
{
    std::unique_ptr<Prijava> login(new Prijava);
    if (forced)
        login->setForcedUser(forced);
    ModalDialog::exec(login.get(), over);
    if (!login->prijavljen || login->korisnik.id <= 0 || (forced && login->korisnik.id != forced->id()))
        return false;
    loggedIn = login->korisnik.id;
    return true;
}
} // namespace

void Retail::on_searchString_textChanged(const QString &text)
{
    if (!m_autoPayCash.isEmpty() && text.endsWith(m_autoPayCash))
        on_searchString_returnPressed();
    if (text.endsWith('\r'))
        on_searchString_returnPressed();
    if (text.endsWith('\n'))
        on_searchString_returnPressed();
}

void Retail::on_searchString_returnPressed()
{
    searchItem(searchString->text().trimmed());
}

void Retail::searchItem(QString search)
{
    const QString name = objectName();
    if (!m_searchType.contains('1')) {
        setLastError("Potrebno je odabrati makar jednu vrstu pretrage");
        return;
    }
    const auto enabled = [this](int position) { return m_searchType.size() > position && m_searchType.at(position) == '1'; };
    bool payAndClose = false;
    if (!m_autoPayCash.isEmpty() && search.endsWith(m_autoPayCash)) {
        search.chop(m_autoPayCash.size());
        payAndClose = true;
    }
    if (m_readOnly) {
        setLastError(QString::fromUtf8("searchItem Dokument je zaključen i ne može se mijenjati id: ")
                     + QString::number(m_document ? m_document->id() : 0));
        searchString->clear();
        return;
    }
    if (sender() != searchString) {
        qDebug() << name << "Eksterna pretraga " << sender() << " dopunjavam " << searchString->text() << " sa "
                 << search;
        search = searchString->text().trimmed() + search;
    }
    defaultFocus();

    const int cut = search.indexOf(';');
    if (cut >= 0) {
        qDebug() << name << "Igrnorisan tekst u pretrazi " << search.mid(cut);
        search = search.left(cut);
    }

    double quantity = 1.0;
    const QStringList parts = search.split('*');
    if (parts.size() > 2) {
        searchString->clear();
        setLastError("Nepravilan unos " + search + " znak '*' se koristi za kolicinu");
        return;
    }
    if (parts.size() == 2) {
        quantity = quantityOf(parts.first());
        if (std::fabs(quantity) <= zeroQuantity) {
            searchString->clear();
            setLastError("Nepravilan unos kolicine " + parts.first());
            return;
        }
        search = parts.last();
    } else if (searchString->text().endsWith('*')) {
        // A reader completes a quantity the cashier typed before the scan.
        quantity = quantityOf(searchString->text().chopped(1));
        if (std::fabs(quantity) <= zeroQuantity) {
            searchString->clear();
            setLastError(search + "; Nepravilan unos kolicine");
        }
    }
    if (search.isEmpty()) {
        searchString->clear();
        setLastError("Niste unijeli sifru/barkod");
        return;
    }

    Item *found = nullptr;
    ItemBarcodeModel *barcodes = pos() ? pos()->itemBarcodeModel() : ItemBarcodeModel::instance();
    if (enabled(0) && barcodes) {
        qDebug() << name << "Pretraga po barkodu " << search;
        if (ItemBarcode *barcode = barcodes->findBarcode(search)) {
            qDebug() << name << "Pronadjen barkod "
                     << QJsonDocument(barcode->toJsonObject()).toJson(QJsonDocument::Compact);
            const int itemId = barcode->value("item_id").toInt();
            found = itemById(itemId);
            if (!found) {
                searchString->clear();
                setLastError("; Barkod pronadjen, nepoznat artikal " + QString::number(itemId));
                return;
            }
            quantity *= barcode->value("quantity").toDouble();
        } else if ((search.startsWith("29") || search.startsWith("28")) && (search.size() == 12 || search.size() == 13)) {
            bool ok = false;
            double amount = search.mid(7, 5).toInt(&ok);
            if (!ok)
                amount = 0;
            quantity = search.startsWith("28") ? amount / 1000.0 : amount;
            const QString article = search.left(7) + "00000";
            if (ItemBarcode *label = barcodes->findBarcode(article)) {
                qDebug() << name << "Prepoznat tezinski barkod " << search;
                const int itemId = label->value("item_id").toInt();
                found = itemById(itemId);
                if (!found) {
                    searchString->clear();
                    setLastError("Barkod (tezinski) pronadjen, nepoznat artikal " + QString::number(itemId));
                    return;
                }
            } else {
                const QString code = search.mid(2, 5);
                found = itemByField("code", code);
                if (found)
                    qDebug() << name << QString::fromUtf8("Prepoznata šifra artikla iz barkoda ") << code;
                else
                    qWarning() << name << QString::fromUtf8("Za težinski barkod ") + search
                                                  + QString::fromUtf8(", nije pronađena šifra ") + code;
            }
        }
    }
    if (!found && enabled(1)) {
        qDebug() << name << QString::fromUtf8("Pretraga po šifri ") << search;
        found = itemByField("code", search);
    }
    if (!found && enabled(2)) {
        qDebug() << name << "Pretraga po kataloskom broju " << search;
        found = itemByField("part_number", search);
    }
    if (!found) {
        setLastError(search + "; Artikal nije pronadjen", true);
        if (m_autoAddBarcode)
            addItemBarcode(search, 0);
        searchString->clear();
        return;
    }

    qDebug() << name << "Pronadjen artikal " << found->id() << found->name();
    searchString->clear();
    if (quantity <= 0) {
        setLastError("Neispravna kolicina " + QString::number(quantity, 'f', 2));
        return;
    }
    if (!plausibleLine(quantity, found->price())) {
        qInfo() << name << "Kasir nije potvrdio kolicinu" << quantity << found->name();
        return;
    }
    addItem(found, quantity);
    if (payAndClose) {
        payCash();
        on_printDocument_clicked();
    }
}

void Retail::on_printDocument_clicked()
{
    const QString name = objectName();
    if (m_userConfirm && !confirmed("Da li zelite da zakljucite dokument?", QString::fromUtf8("Zaključi")))
        return;
    PosCore *engine = pos();
    if (engine && engine->receipt() && engine->receipt()->isQueued()) {
        qDebug() << name << "Sprijeceno paralelno kreiranje dokumenta (queued)";
        return;
    }
    if (!m_closing.tryLock()) {
        qDebug() << name << "Sprijeceno paralelno kreiranje dokumenta (mutex)";
        return;
    }
    // The screen stays usable while the printer is waited on (its wait bar, the other
    // windows, the tabs): what would change the sale being closed, or put another sale in
    // its place, is refused until the closing ends (see `busy`).
    m_closingDocument = m_document;
    qInfo() << name << QString::fromUtf8("Zaključi i odštampaj ") << (m_document ? m_document->id() : 0);

    const auto release = [this, name] {
        m_closingDocument = nullptr;
        m_closing.unlock();
        qDebug() << name << "Zakljuci i odstampaj... mutex unlocked";
        repaintDocument();
        defaultFocus();
    };
    if (!engine || !m_document || !saveDocument()) {
        const QString refusal = engine ? engine->lastSaveRefusal() : QString();
        setLastError(refusal.isEmpty() ? QString::fromUtf8("Dokument nije sačuvan, provjerite poruke") : refusal);
        release();
        return;
    }
    if (m_document != m_closingDocument) {
        // The save found the sale closed by a commit whose answer was lost and finished it:
        // the screen holds the next sale already.
        release();
        return;
    }
    Shift *shift = Shift::instance();
    m_document->setUserId(shift->value("user_id").toInt());
    const bool hasUsers = shift->shiftUserModel && shift->shiftUserModel->rowCount() > 0;
    if (shift->confirmLogin() || hasUsers) {
        int closingUser = 0;
        bool chosen = false;
        if (hasUsers) {
            qDebug() << name << "Potrebno je odabrati korisnika u smjeni";
            std::unique_ptr<SelectShiftUser> chooser(new SelectShiftUser);
            ModalDialog::exec(chooser.get(), this);
            if (User *user = chooser->selectedUser) {
                if (!shift->confirmLogin() || logIn(this, user, closingUser)) {
                    qDebug() << name << "Uspjesan izbor korisnika " << user->username();
                    closingUser = user->id();
                    chosen = true;
                } else {
                    qWarning() << name << "Korisnik se nije uspjesno prijavio";
                }
            } else {
                qWarning() << name << "Korisnik nije odabran";
                // A login for anyone still confirms the closing.
                if (shift->confirmLogin()) {
                    chosen = logIn(this, nullptr, closingUser);
                    if (!chosen)
                        qWarning() << name << "Korisnik se nije uspjesno prijavio";
                }
            }
        } else {
            chosen = logIn(this, nullptr, closingUser);
            if (!chosen)
                qWarning() << name << "Korisnik se nije uspjesno prijavio";
        }
        if (!chosen) {
            qWarning() << name << "Neuspjesan izbor korisnika";
            // The sale stays open, kept with the shift's user.
            m_closingDocument = nullptr;
            saveDocument();
            m_closing.unlock();
            defaultFocus();
            return;
        }
        m_document->setUserId(closingUser);
    }
    Document *closing = m_document;
    if (engine->completeDocument(closing)) {
        const int closedId = closing->id();
        engine->openDocumentModel()->newDocument();
        setDocument(engine->document());
        engine->openDocumentModel()->removeId(closedId);
        defaultFocus();
    }
    release();
}

ItemBarcodeForm *Retail::addItemBarcode(QString barcode, int itemId)
{
    auto *form = new ItemBarcodeForm;
    form->setStyleSheet(styleSheet());
    form->setBarcode(barcode);
    if (itemId)
        form->setItemId(itemId);
    form->show();
    return form;
}

void Retail::editBarcode()
{
    const QList<int> rows = distinctRows();
    if (rows.size() > 1) {
        setLastError("Potrebno je odabrati tacno 1 zapis");
        return;
    }
    DocumentItem *line = rows.size() == 1 && m_document ? m_document->documentItemModel->at(rows.first()) : nullptr;
    // Without a line the window still opens, for the cashier to choose the item there.
    if (!line)
        setLastError("Potrebno je odabrati tacno 1 zapis");
    addItemBarcode(QString(), line ? line->itemId() : 0);
}
