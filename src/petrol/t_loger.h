#pragma once

#include "core/object.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <initializer_list>

class KomKon;
class ValueLogger;
struct T_Aparat;

/// One fuelling as the pump controller reported it; copied by value from a nozzle to its
/// display.
struct T_Tocenje
{
    QDateTime start;
    QDateTime end;
    double quantity = 0.0;
    double total = 0.0;
    double previousTotal = 0.0;
    double price = 0.0;
    quint8 recordNumber = 0;
    quint8 recordX = 0;
    quint8 recordB = 0;
    quint8 rxAfter = 0;
    int itemId = 0;
    int nozzleId = 0;
    qint64 documentId = 0;
};

/// One nozzle of a pump display, owned by its display.
struct T_Pistolj
{
    /// What became of a fuelling handed to `UpisiTocenje`.
    enum Outcome {
        Written, ///< saved as a fuel document (or it had one already)
        NoItem, ///< its tank has no catalogue item: nothing to sell
        NotSaved ///< the document could not be saved; nothing of it stays
    };

    /// Writes `current` as a fuel document in one save: type 11, status "ok", numbered,
    /// with its one line; then lists it in the POS engine's fuel documents.
    Outcome UpisiTocenje();

    int id = 0;
    quint8 address = 0;
    int tank = 0;
    double factor = 0.0;
    QString name;
    int itemId = 0;
    T_Aparat *display = nullptr;
    T_Tocenje current;
    bool flagA = false;
    bool flagB = false;
    bool flagC = false;
};

/// One pump display of a logger, owned by its logger; owns its nozzles.
struct T_Aparat
{
    T_Aparat() = default;
    T_Aparat(const T_Aparat &) = delete;
    T_Aparat &operator=(const T_Aparat &) = delete;
    ~T_Aparat() { qDeleteAll(nozzles); }

    QString name;
    int loggerIndex = 0;
    T_Tocenje last;
    QList<T_Pistolj *> nozzles;
};

/// The station's side of one pump controller (a logger) on the multi-drop line: builds its
/// requests, follows the poll states and takes its answers. Its owner `KomKon` sends the
/// frames and hands over the answers; only loggers the owner built from the station file
/// are in `list` and polled. Owns its displays and their nozzles. GUI thread only.
class T_Loger : public Object
{
    Q_OBJECT

public:
    /// Poll states: not initialised, ready, waiting for the answer, answer being handled,
    /// a fuelling taken from the answer, done (answered or timed out).
    enum State { NotInitialised = 0, Ready = 1, Waiting = 2, Answering = 3, RecordTaken = 4, Done = 5 };
    /// What a poll asks for.
    enum Mode { RecordRequest = 1, StatusRequest = 2, LiveRequest = 3 };

    static constexpr int kNozzleSlots = 12;
    static constexpr int kAnswerTimeoutMs = 2000;
    /// The first wait before a fuelling that could not be saved is asked for again; every
    /// further failure doubles it, up to `kRetryMaxMs`.
    static constexpr int kRetryFirstMs = 2000;
    static constexpr int kRetryMaxMs = 60000;

    Q_INVOKABLE explicit T_Loger(QObject *parent = nullptr);
    ~T_Loger() override;

    /// Every logger built from the station file, in its order; shared by all links.
    static QList<T_Loger *> list;
    /// The position of the next logger to poll in `list`.
    static int pollPosition;

    quint8 address() const { return m_address; }
    void setAddress(int address) { m_address = quint8(address); }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    int top() const { return m_top; }
    void setTop(int top) { m_top = top; }
    int left() const { return m_left; }
    void setLeft(int left) { m_left = left; }
    int bufferSize() const { return m_bufferSize; }
    void setBufferSize(int bufferSize) { m_bufferSize = bufferSize; }
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    bool answered() const { return m_answered; }
    quint8 head() const { return m_head; }
    void setHead(quint8 head) { m_head = head; }
    quint8 packetCounter() const { return m_packetCounter; }
    quint8 liveIndex() const { return m_liveIndex; }
    QDateTime lastAnswer() const { return m_lastAnswer; }
    QDateTime lastRequest() const { return m_lastRequest; }
    KomKon *owner() const { return m_owner; }
    void setOwner(KomKon *owner) { m_owner = owner; }
    ValueLogger *rxIndex() const { return m_rxIndex; }
    ValueLogger *totalLogger() const { return m_totalLogger; }

    QList<T_Aparat *> displays() const { return m_displays; }
    /// Takes ownership.
    void addDisplay(T_Aparat *display) { m_displays << display; }
    /// The nozzle in slot `address`, or null.
    T_Pistolj *nozzle(int address) const;
    /// False, storing nothing, for an address the controller has no slot for.
    bool setNozzle(int address, T_Pistolj *nozzle);

    /// One poll step by `state`: sends a request when ready, times out a silent controller.
    /// While a fuelling that could not be saved waits for its retry, the turn passes
    /// without a request.
    void Prozivka();
    /// When the record that could not be saved is asked for again; invalid when none waits.
    QDateTime retryAt() const { return m_retryAt; }
    /// Takes a good answer; `p` points at the frame's length byte, followed by as many bytes
    /// as it counts.
    void ObradiPaket(unsigned char *p);
    /// Decodes one sub-command of an answer.
    void ObradiKomandu(unsigned char *sub);

    /// Records waiting in the controller: from the rx index up to its write index.
    int BrojTocenja() const;

    void PocniPaket();
    void TraziBrojac();
    void TraziStanje();
    void TraziBrojacUzivo();
    void PosaljiPaket();

signals:
    void addressChanged(int address);

private:
    void append(std::initializer_list<quint8> subCommand);
    void takeRecord(const unsigned char *sub);
    void takeStatus(const unsigned char *sub);
    /// Moves the rx index to `index` and stores it.
    void storeRxIndex(int index);
    int rxValue() const;

    quint8 m_address = 0;
    QString m_name;
    int m_top = 0;
    int m_left = 0;
    int m_bufferSize = 16;
    int m_state = NotInitialised;
    int m_mode = RecordRequest;
    bool m_answered = false;
    quint8 m_packetCounter = 0;
    quint8 m_liveIndex = 0;
    quint8 m_head = 0;
    unsigned char m_txFrame[16] = {};
    int m_txLength = 0;
    QDateTime m_lastAnswer;
    QDateTime m_lastRequest;
    QDateTime m_retryAt;
    int m_retryDelayMs = 0;
    bool m_storeChecked = false;
    KomKon *m_owner = nullptr;
    ValueLogger *m_rxIndex = nullptr;
    ValueLogger *m_totalLogger = nullptr;
    T_Pistolj *m_nozzles[kNozzleSlots] = {};
    QList<T_Aparat *> m_displays;
};
