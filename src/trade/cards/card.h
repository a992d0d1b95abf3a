#pragma once

#include "db/record.h"

#include <QDateTime>
#include <QString>

class Subject;

/// One row of table "card": whatever a reader or an operator presents as a code (an RFID
/// or NFC tag, a UHF transponder, a printed barcode, a typed number), of a kind (`type`),
/// with an optional holder and vendor (subjects), a validity window and the columns of
/// server synchronisation. Type and code together are the card key (`uid`).
///
/// Cards held by the card model are owned through the observer list; `present` says that
/// a reader holds the card in range. Used on the thread that owns it, as a rule the GUI
/// thread; `dbFind` works on any thread over that thread's own connection.
class Card : public Record
{
public:
    Card();
    Card(const Card &) = default;
    Card &operator=(const Card &) = default;
    ~Card() override;

    int subjectId() const;
    int vendorId() const;
    QString code() const;
    QString type() const;
    QString pin() const;
    QDateTime validFrom() const;
    QDateTime validUntil() const;

    /// The card key: type, ":" and code.
    QString uid() const;
    /// Whether now lies within the validity window; both bounds inclusive, a missing bound
    /// open.
    bool active() const;
    /// The holder from the subject model; null without a holder or when it is not loaded.
    Subject *subject() const;
    Subject *vendor() const;
    /// The holder's name, or "?".
    QString subjectName() const;
    QString vendorName() const;

    /// An empty text removes the field altogether.
    void setCode(const QString &code);
    void setType(const QString &type);
    void setValidFrom(const QDateTime &validFrom);
    void setValidUntil(const QDateTime &validUntil);
    /// 0 stores NULL: no holder.
    void setSubjectId(int subjectId);
    void setVendorId(int vendorId);

    /// Loads the one row of this code and type (compared as the columns' collations
    /// compare, ignoring letter case); false, with the record untouched, when there is no
    /// such row or more than one.
    bool dbFind(const QString &code, const QString &type);

    bool present = false;
};

/// True when `a` is the same card as `b` (same id) and differs from it in version, name,
/// code, type, validity, PIN or holder: the server's copy `a` is then worth saving.
bool operator>(Card a, Card b);

Q_DECLARE_METATYPE(Card *)
