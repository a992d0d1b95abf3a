/*
 * Routes the calls for one legacy printer to the driver that carries them out, and creates the
 * tables that list printers. Text and paper operations pass through forward() and custom(), the
 * status check through camel(); both getters build a driver on first use if the kind matches and
 * none is set. `m_camel` and `m_custom` point to the driver in use, whoever owns it, while the
 * `m_own` pointers decide what is deleted and what follows the facade's port. Polling begins once
 * setCamel() receives a driver, either from outside or from camel().
 */
#include "fiscal/drivers/stampac.h"

#include "core/object.h"
#include "db/baza.h"
#include "db/sqlquery.h"
#include "fiscal/drivers/camel.h"
#include "fiscal/drivers/custom.h"
#include "io/legacy/cport.h"

#include <QDebug>
#include <QSqlError>

#include <functional>

Stampac::Stampac(QObject *parent)
    : Stampac(VrstaNull, parent)
{
}

Stampac::Stampac(EVrstaStampaca kind, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
{
    // Only the pace is set here; setCamel() starts the timer once there is a driver to poll.
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &Stampac::pollCamel);
}

Stampac::~Stampac()
{
    // These were made without a parent, so nothing else deletes them; drivers handed over are left
    // alone.
    delete m_ownCamel;
    delete m_ownCustom;
}

void Stampac::setKind(int kind)
{
    if (m_kind == kind)
        return;
    m_kind = EVrstaStampaca(kind);
    emit kindChanged(kind);
}

void Stampac::setPortPath(QString path)
{
    if (m_portPath == path)
        return;
    m_portPath = path;
    // The path is resolved only here, so the port has to exist by now. An unknown path is still
    // stored and announced, but leaves the facade without a port.
    auto *port = qobject_cast<CPort *>(Object::findObject(path));
    if (!port && !path.isEmpty())
        qWarning() << objectName() << "Nije pronadjen port" << path;
    setPort(port);
    emit portChanged(path);
}

void Stampac::setPort(CPort *port)
{
    m_port = port;
    // Only the facade's own drivers follow its port; one handed over keeps the port it came with.
    if (m_ownCamel)
        m_ownCamel->setPort(port);
    if (m_ownCustom)
        m_ownCustom->DodijeliPort(port);
}

void Stampac::setPassword(QString password)
{
    if (m_password == password)
        return;
    m_password = password;
    // Goes to the driver in use, handed over or not; before there is one, camel() passes the
    // stored password on.
    if (m_camel)
        m_camel->setPassword(password);
    emit passwordChanged(password);
}

void Stampac::setCamel(Camel *camel)
{
    if (m_camel == camel)
        return;
    // Without this, answers of the former driver would go on triggering polls of the new one.
    if (m_camel)
        m_camel->disconnect(this);
    m_camel = camel;
    if (!camel) {
        m_poll.stop();
        return;
    }
    // Answers come in bursts: the next pass right after one, a slower pace in between.
    connect(camel, &Camel::StigaoPaket, this, &Stampac::pollSoon);
    m_poll.start();
}

void Stampac::setCustom(Custom *custom)
{
    m_custom = custom;
}

Camel *Stampac::camel()
{
    // The check of `m_ownCamel` limits this to one creation: after setCamel(nullptr) the result
    // stays null instead of a second driver appearing.
    if (!m_camel && m_kind == VrstaCamel && !m_ownCamel) {
        m_ownCamel = new Camel();
        m_ownCamel->setPort(m_port);
        if (!m_password.isEmpty())
            m_ownCamel->setPassword(m_password);
        // Going through setCamel() gives the own driver the same connection and polling as one
        // handed over, after its port and password are set.
        setCamel(m_ownCamel);
    }
    return m_camel;
}

Custom *Stampac::custom()
{
    if (!m_custom && m_kind == VrstaCustom && !m_ownCustom) {
        m_ownCustom = new Custom();
        m_ownCustom->DodijeliPort(m_port);
        m_custom = m_ownCustom;
    }
    return m_custom;
}

void Stampac::pollCamel()
{
    // The pointer clears itself when a driver is destroyed elsewhere; the timer then runs on
    // without effect.
    if (m_camel)
        m_camel->Prozivka();
}

void Stampac::pollSoon()
{
    // The delay returns control to the event loop, so the handling of the current packet ends
    // before the next pass.
    QTimer::singleShot(1, this, &Stampac::pollCamel);
}

void Stampac::forward(const char *operation, const std::function<void(Custom *)> &call)
{
    // The call runs before forward() returns, which is why the callers' lambdas may capture their
    // arguments by reference.
    if (Custom *driver = custom())
        call(driver);
    else
        qWarning() << objectName() << "Stampac nema CUSTOM drajver," << operation << "se ne izvrsava";
}

void Stampac::Init()
{
    forward("Init", &Custom::Init);
}
void Stampac::Tekst(QString text)
{
    forward("Tekst", [&](Custom *c) { c->Tekst(text); });
}
void Stampac::BarKod(QString code)
{
    forward("BarKod", [&](Custom *c) { c->BarKod(code); });
}
void Stampac::FontNaslov()
{
    forward("FontNaslov", &Custom::FontWideBold);
}
void Stampac::FontNormal()
{
    forward("FontNormal", &Custom::FontNormal);
}
void Stampac::FontSmall()
{
    forward("FontSmall", &Custom::FontSmall);
}
void Stampac::PotpunoRezanje()
{
    forward("PotpunoRezanje", &Custom::PotpunoRezanje);
}
void Stampac::DjelimicnoRezanje()
{
    forward("DjelimicnoRezanje", &Custom::DjelimicnoRezanje);
}
void Stampac::PotvrdiStampu()
{
    forward("PotvrdiStampu", &Custom::PotvrdiStampu);
}

void Stampac::GetStatus()
{
    if (m_kind != VrstaCamel)
        return;
    if (Camel *c = camel())
        c->TestPort();
    else
        qWarning() << objectName() << "Stampac nema CAMEL drajver, GetStatus se ne izvrsava";
}

void Stampac::StatusStampaca(unsigned char status)
{
    // Bit 0x40 alone decides the general error. Each status also clears the busy and no-paper
    // flags, but leaves `m_maloPapira` as it was.
    m_opstaGreska = (status & 0x40) != 0;
    m_zauzet = false;
    m_nemaPapira = false;
}

void Stampac::NapraviTabele()
{
    const QSqlDatabase db = Baza::instance()->threadConnection();
    const auto create = [&db](const QString &statement, const QStringList &seeds) {
        SqlQuery query(db);
        // Creation fails when the table exists, and the early return then skips the seeds, so
        // existing rows stay untouched.
        if (!query.exec(statement)) {
            qWarning() << query.lastError().text();
            return;
        }
        for (const QString &seed : seeds) {
            if (!query.exec(seed))
                qWarning() << query.lastError().text();
        }
    };
    QStringList kinds;
    // The position becomes the ID, so the order must match EVrstaStampaca: "CUSTOM" at 3 is
    // VrstaCustom.
    const QStringList kindNames = { "NULL", "CAMEL", "DATECS", "CUSTOM", "EPSON" };
    for (int id = 0; id < kindNames.size(); ++id)
        kinds
            << QStringLiteral("Insert into StampaciVrste (Vrsta, ID)  values('%1', %2)").arg(kindNames.at(id)).arg(id);
    create(QStringLiteral("CREATE TABLE StampaciVrste(ID INTEGER PRIMARY KEY,Vrsta VARCHAR(30))"), kinds);

    struct Seed
    {
        const char *name;
        int id;
        int kind;
        int port;
    };
    // The third value is a kind ID from the table above: 3 is CUSTOM, 2 is DATECS.
    const Seed printers[] = { { "UStampac1", 0, 3, 0 },
                              { "VPort1", 1, 3, 0 },
                              { "Fiskalni", 2, 2, 0 },
                              { "UStampac2", 3, 3, 0 },
                              { "VPort2", 4, 3, 2 } };
    QStringList rows;
    for (const Seed &p : printers) {
        rows << QStringLiteral("Insert into Stampaci (Stampac, ID, VrstaID, PortID)  values('%1',     %2, %3, %4)")
                    .arg(QLatin1String(p.name))
                    .arg(p.id)
                    .arg(p.kind)
                    .arg(p.port);
    }
    create(QStringLiteral("CREATE TABLE Stampaci(ID INTEGER PRIMARY KEY,VrstaID INTEGER DEFAULT 0,PortID INTEGER "
                          "DEFAULT 0,Stampac VARCHAR(50))"),
           rows);
}
