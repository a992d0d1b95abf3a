#include "trade/users/korisnici.h"

#include "db/baza.h"
#include "gui/cashieractions.h"
#include "trade/users/prijava.h"
#include "trade/users/usermodel.h"
#include "ui_korisnici.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <limits>

const char *const Korisnici::requiredRightsProperty = "userAdminRights";

namespace {
// Columns the administration must not show whatever their position.
const char *const secretColumns[] = {"password_hash", "password_bcrypt", "remember_token"};
} // namespace

Korisnici::Korisnici()
    : ui(new Ui::Korisnici)
{
    ui->setupUi(this);
    korisnik.id = 0;
    m_model = new QSqlTableModel(this, Baza::instance()->threadConnection());
    m_model->setTable(QStringLiteral("user"));
    // The main window lets anybody open the administration, so it asks for itself, unless
    // the cashier's list lets a cashier in (it does not).
    m_authorized
        = CashierActions::isCashiers(CashierActions::entry("UserMenu", "Podesavanja")) || requestAdministrationLogin();
    if (m_authorized) {
        m_model->select();
    } else {
        qCritical() << objectName() << "Administracija korisnika: pristup odbijen";
        ui->groupBox->setTitle(tr("Pristup odbijen"));
        for (QWidget *w : {static_cast<QWidget *>(ui->Osvjezi), static_cast<QWidget *>(ui->Dodaj),
                           static_cast<QWidget *>(ui->Obrisi), static_cast<QWidget *>(ui->Sacuvaj),
                           static_cast<QWidget *>(ui->username), static_cast<QWidget *>(ui->password),
                           static_cast<QWidget *>(ui->flags), static_cast<QWidget *>(ui->visible),
                           static_cast<QWidget *>(ui->active)})
            w->setEnabled(false);
    }
    ui->TabelaKorisnici->setModel(m_model);
    for (int column = 2; column <= 9; ++column)
        ui->TabelaKorisnici->hideColumn(column);
    // The seeded accounts have no name: the login name tells them apart.
    ui->TabelaKorisnici->showColumn(m_model->fieldIndex(QStringLiteral("username")));
    hideSecretColumns();
    ui->TabelaKorisnici->resizeColumnsToContents();
    ui->TabelaKorisnici->horizontalHeader()->setStretchLastSection(true);
    connect(ui->TabelaKorisnici->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Korisnici::onSelekcija);
    connect(ui->password, &QLineEdit::textChanged, ui->poruka, &QLabel::clear);
}

Korisnici::~Korisnici()
{
    delete ui;
}

// The rights bits carry no names, and the seeded accounts get the default rights: so the
// accounts themselves are the administrators until a mask says who else is one.
bool Korisnici::mayAdminister(const Korisnik &user)
{
    if (user.username == QLatin1String("kelvora") || user.username == QLatin1String("admin"))
        return true;
    const quint64 mask = qApp ? qApp->property(requiredRightsProperty).toULongLong() : 0;
    return mask != 0 && (user.prava & mask) == mask;
}

bool Korisnici::requestAdministrationLogin()
{
    Prijava login;
    login.admits = &Korisnici::mayAdminister;
    login.makeCurrent = false;
    Baza::runDialog(&login);
    return login.prijavljen && login.korisnik.id != 0;
}

void Korisnici::hideSecretColumns()
{
    for (const char *name : secretColumns) {
        const int column = m_model->fieldIndex(QString::fromLatin1(name));
        if (column >= 0)
            ui->TabelaKorisnici->hideColumn(column);
    }
}

void Korisnici::onSelekcija(const QItemSelection &, const QItemSelection &)
{
    const int row = ui->TabelaKorisnici->currentIndex().row();
    if (row < 0)
        return;
    const QSqlRecord record = m_model->record(row);
    korisnik.username = record.value(QStringLiteral("username")).toString();
    korisnik.password = record.value(QStringLiteral("password_hash")).toString();
    korisnik.passwordHash = korisnik.password;
    korisnik.visible = record.value(QStringLiteral("visible")).toInt() != 0;
    korisnik.active = record.value(QStringLiteral("active")).toInt() != 0;
    korisnik.id = record.value(QStringLiteral("id")).toInt();
    korisnik.prava = Korisnik::rightsFromColumn(record.value(QStringLiteral("flags")).toInt());
    prikazi();
}

void Korisnici::prikazi()
{
    ui->poruka->clear();
    // The password editor starts empty: a stored hash is nobody's business, and an empty
    // editor on save keeps the stored password.
    ui->password->clear();
    if (korisnik.id == 0) {
        ui->username->clear();
        ui->flags->clear();
        ui->visible->setChecked(false);
        ui->active->setChecked(false);
        return;
    }
    ui->username->setText(korisnik.username);
    // The column holds 32 bits; shown unsigned, so bit 31 survives a save.
    ui->flags->setText(QString::number(quint32(Korisnik::rightsToColumn(korisnik.prava))));
    ui->visible->setChecked(korisnik.visible);
    ui->active->setChecked(korisnik.active);
}

void Korisnici::ucitaj()
{
    korisnik.username = ui->username->text();
    korisnik.password = ui->password->text();
    bool ok = false;
    const qlonglong flags = ui->flags->text().toLongLong(&ok);
    const bool fits = ok && flags >= std::numeric_limits<qint32>::min() && flags <= std::numeric_limits<quint32>::max();
    korisnik.prava = fits ? Korisnik::rightsFromColumn(qint32(quint32(flags))) : 0;
    korisnik.active = ui->active->isChecked();
    korisnik.visible = ui->visible->isChecked();
}

void Korisnici::on_Osvjezi_clicked()
{
    if (!m_authorized)
        return;
    m_model->select();
    korisnik.id = 0;
    prikazi();
}

// The password editor is emptied whenever a user is selected, so an empty one is the
// normal case here: refused, the editors keep what was typed.
void Korisnici::on_Dodaj_clicked()
{
    if (!m_authorized)
        return;
    if (ui->password->text().isEmpty()) {
        const QString message = tr("Novi korisnik mora imati lozinku");
        ui->poruka->setText(message);
        qWarning() << objectName() << message << ui->username->text();
        return;
    }
    ucitaj();
    korisnik.id = 0;
    korisnik.insert();
    // The running program finds shift users, sellers and printer operators in the loaded
    // user model: the new account joins it now, not at the next start.
    if (korisnik.id > 0 && UserModel::one && !UserModel::one->map.contains(korisnik.id)) {
        auto *added = new User;
        added->dbSelect(korisnik.id);
        if (added->id() == korisnik.id)
            UserModel::one->add(added);
        else
            delete added;
    }
    on_Osvjezi_clicked();
}

void Korisnici::on_Obrisi_clicked()
{
    if (!m_authorized)
        return;
    korisnik.remove();
    on_Osvjezi_clicked();
}

void Korisnici::on_Sacuvaj_clicked()
{
    if (!m_authorized)
        return;
    ucitaj();
    if (korisnik.password.isEmpty())
        korisnik.password = korisnik.passwordHash;
    korisnik.save();
    on_Osvjezi_clicked();
}

void Korisnici::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
