#pragma once

#include "io/legacy/cport.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>

/// Driver of the older CAMEL fiscal printers on a legacy port. It keeps a ring of printer
/// commands and, while a batch is open (`PotvrdiRacun`), sends them one at a time from
/// `Prozivka`, each framed (STX, bytes, ETX, XOR check) or as a bare control byte, and
/// waits for the printer's answer before the next. Every good answer frame is acknowledged
/// at once. A printer that reports itself closed is opened and the cashier logged in again
/// ahead of the waiting commands. The batch ends with `StampacZauzet` (false).
///
/// Created in code by its owner, which sets the port and calls `Prozivka` from a timer
/// (often compared with the 5-second answer limit). Not thread-safe: everything runs on
/// the owner's thread; the port's bytes arrive by queued connection.
class Camel : public QObject
{
    Q_OBJECT

public:
    static constexpr int kQueueSize = 128;
    static constexpr int kRxSize = 256;

    explicit Camel(QObject *parent = nullptr);

    void setPort(CPort *port);
    CPort *port() const { return m_port; }

    /// The printer's five-digit password; anything else is refused (the commands carry it
    /// unescaped inside a frame).
    bool setPassword(const QString &password);

    unsigned long receiptNumber() const { return m_receiptNumber; }
    void setReceiptNumber(unsigned long number) { m_receiptNumber = number; }

    /// Queues a copy of the command; false when the ring is full (127 waiting).
    bool DodajKomandu(const QByteArray &command);
    void IdiNaSledecuKomandu();
    /// Sends at once, bypassing the queue.
    void PosaljiKomandu(const QByteArray &command);
    void PotvrdiRacun();
    void PonistiRacun();

    void askStatus1();
    void askStatus2();
    void askInfo1();
    void askInfo2();
    void askInfo3();
    void askX();
    void askZ();
    void askArtikli();
    void OtvoriStampac(int id, const QString &pass);
    void ZatvoriStampac();
    void PrijaviKasira(const QString &pass);
    void OdjaviKasira();
    void PonistiGreske();
    void DodajArtikal(unsigned long id, float kolicina);
    void PotvrdiPlacanje(char c);

    bool TestPort();

    // State, as the test window and the receipt printer facade show it.
    int writeIndex() const { return m_writeIndex; }
    int readIndex() const { return m_readIndex; }
    int queuedCount() const { return (m_writeIndex - m_readIndex + kQueueSize) % kQueueSize; }
    QByteArray currentCommand() const { return m_queue[m_readIndex]; }
    bool isBusy() const { return m_busy; }
    int nakCount() const { return m_nakCount; }
    QByteArray lastFrame() const { return m_lastFrame; }
    QByteArray answerText() const { return m_answerText; }
    QDateTime lastSent() const { return m_lastSent; }
    QDateTime lastAnswer() const { return m_lastAnswer; }
    bool dsrReady() const { return m_dsrReady; }
    bool ctsReady() const { return m_ctsReady; }

    bool otvorenFiskalni() const { return m_otvorenFiskalni; }
    bool otvorenNefiskalni() const { return m_otvorenNefiskalni; }
    bool bufferPun() const { return m_bufferPun; }
    bool memorijaPuna() const { return m_memorijaPuna; }
    bool memorijaPriKraju() const { return m_memorijaPriKraju; }
    bool fiskalniMod() const { return m_fiskalniMod; }
    bool errOpstaGreska() const { return m_errOpstaGreska; }
    bool errPapir() const { return m_errPapir; }
    bool errDisplej() const { return m_errDisplej; }
    bool errFiskalnaGreska() const { return m_errFiskalnaGreska; }
    bool errGreskaMemorije() const { return m_errGreskaMemorije; }
    bool errMemorijaPuna() const { return m_errMemorijaPuna; }
    bool errIznos() const { return m_errIznos; }
    bool errPorez() const { return m_errPorez; }
    bool errKorisnik() const { return m_errKorisnik; }
    bool errKomanda() const { return m_errKomanda; }
    bool fpOtvoren() const { return m_fpOtvoren; }
    bool senzorFioke() const { return m_senzorFioke; }
    bool nemaFirme() const { return m_nemaFirme; }

signals:
    void StigaoPaket(QByteArray paket);
    void PoslatPaket(QByteArray paket);
    void StampaRacuna(unsigned long receiptNumber, bool printed);
    void StampacZauzet(bool busy);

public slots:
    void PrimiZnak(unsigned char c);
    void PrimiPaket(const QByteArray &bytes);
    void Prozivka();

private:
    void ObradiPaket(const unsigned char *data, int length);
    void answerToFrame(unsigned char first);
    void decodeStatus(unsigned char status, unsigned char error);
    void decodeStatus2(unsigned char status2);
    void reopenPrinter();
    void resetReceiver();
    void markAnswer();
    bool answerAwaited() const;

    QPointer<CPort> m_port;
    QByteArray m_queue[kQueueSize];
    int m_writeIndex = 0;
    int m_readIndex = 0;
    bool m_busy = false;
    int m_nakCount = 0;
    unsigned long m_receiptNumber = 0;
    QDateTime m_lastSent;
    bool m_sentSinceAnswer = false;
    QDateTime m_lastAnswer;
    QDateTime m_lastPoll;
    QByteArray m_lastFrame;
    QByteArray m_answerText;
    unsigned char m_rxBuffer[kRxSize] = {};
    int m_rxCount = 0;
    bool m_inPacket = false;
    bool m_etxSeen = false;
    bool m_dsrReady = false;
    bool m_ctsReady = false;
    QByteArray m_password;

    bool m_otvorenFiskalni = false;
    bool m_otvorenNefiskalni = false;
    bool m_bufferPun = false;
    bool m_memorijaPuna = false;
    bool m_memorijaPriKraju = false;
    bool m_fiskalniMod = false;
    bool m_errOpstaGreska = false;
    bool m_errPapir = false;
    bool m_errDisplej = false;
    bool m_errFiskalnaGreska = false;
    bool m_errGreskaMemorije = false;
    bool m_errMemorijaPuna = false;
    bool m_errIznos = false;
    bool m_errPorez = false;
    bool m_errKorisnik = false;
    bool m_errKomanda = false;
    bool m_fpOtvoren = false;
    bool m_senzorFioke = false;
    bool m_nemaFirme = false;
};
