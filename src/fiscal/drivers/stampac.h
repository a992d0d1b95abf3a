#pragma once

#include "fiscal/drivers/camel.h"
#include "fiscal/drivers/custom.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

/// Facade of one printer of the older generation on a legacy port: its text and paper
/// operations go to a CUSTOM receipt printer driver, its status check to a CAMEL fiscal
/// printer driver, and it keeps four status flags. Drivers may be handed to it; while none
/// was, it creates and owns the one its kind needs on the facade's port, and polls its
/// CAMEL driver (1 ms after each answer, every 10 ms otherwise). Also creates the two
/// tables that list printer kinds and printers. GUI thread.
class Stampac : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString port READ portPath WRITE setPortPath NOTIFY portChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)

public:
    enum EVrstaStampaca { VrstaNull = 0, VrstaCamel = 1, VrstaDatecs = 2, VrstaCustom = 3, VrstaEpson = 4 };
    Q_ENUM(EVrstaStampaca)

    /// The poll period of the CAMEL driver while no answer comes in.
    static constexpr int kPollMs = 10;

    Q_INVOKABLE explicit Stampac(QObject *parent = nullptr);
    explicit Stampac(EVrstaStampaca kind, QObject *parent = nullptr);
    ~Stampac() override;

    int kind() const { return m_kind; }
    QString portPath() const { return m_portPath; }
    QString password() const { return m_password; }
    CPort *port() const { return m_port; }
    /// The CAMEL driver: the one handed over, or the facade's own for a CAMEL printer.
    Camel *camel();
    /// The CUSTOM driver: the one handed over, or the facade's own for a CUSTOM printer.
    Custom *custom();

    bool opstaGreska() const { return m_opstaGreska; }
    bool zauzet() const { return m_zauzet; }
    bool nemaPapira() const { return m_nemaPapira; }
    bool maloPapira() const { return m_maloPapira; }
    void setOpstaGreska(bool on) { m_opstaGreska = on; }
    void setZauzet(bool on) { m_zauzet = on; }
    void setNemaPapira(bool on) { m_nemaPapira = on; }
    void setMaloPapira(bool on) { m_maloPapira = on; }

    void Init();
    void Tekst(QString text);
    void BarKod(QString code);
    void FontNaslov();
    void FontNormal();
    void FontSmall();
    void PotpunoRezanje();
    void DjelimicnoRezanje();
    void PotvrdiStampu();
    void GetStatus();
    /// Creates and seeds the tables StampaciVrste and Stampaci on the thread's connection;
    /// a table already there is left as it is.
    void NapraviTabele();

signals:
    void kindChanged(int kind);
    void portChanged(QString port);
    void passwordChanged(QString password);

public slots:
    void setKind(int kind);
    /// The port by its object path ("/Portovi/<id>").
    void setPortPath(QString path);
    void setPort(CPort *port);
    /// The CAMEL password (five digits); it never reaches the log.
    void setPassword(QString password);
    void setCamel(Camel *camel);
    void setCustom(Custom *custom);
    void StatusStampaca(unsigned char status);

private:
    /// Runs `call` on the CUSTOM driver; without one only a warning is logged.
    void forward(const char *operation, const std::function<void(Custom *)> &call);
    void pollCamel();
    void pollSoon();

    EVrstaStampaca m_kind = VrstaNull;
    QString m_portPath;
    QString m_password;
    QPointer<CPort> m_port;
    QPointer<Camel> m_camel;
    QPointer<Custom> m_custom;
    /// Drivers the facade made itself; it deletes them with itself.
    Camel *m_ownCamel = nullptr;
    Custom *m_ownCustom = nullptr;
    QTimer m_poll;
    bool m_opstaGreska = false;
    bool m_zauzet = false;
    bool m_nemaPapira = false;
    bool m_maloPapira = false;
};
