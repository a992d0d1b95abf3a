#pragma once

#include "db/record.h"

#include <QDateTime>
#include <QString>

/// One passage recorded at a checkpoint (a row of table `access`): who passed, when,
/// through which card and areas, and whether it was granted. A passage recorded against
/// a document (a presence document) belongs to that document's access rows. Besides the
/// columns it may carry keys without a column ("clock_source", "requirements"): they
/// travel in its JSON form but never reach the table. The decision message is held by
/// the object only. Shared like every record; on one thread at a time.
class Access : public Record
{
public:
    Access();
    ~Access() override;

    /// The entered area's code and name, joined by one blank; "" without one.
    QString name() const override;

    int enterAreaId() const;
    int leaveAreaId() const;
    int checkpointId() const;
    int subjectId() const;
    int choiceId() const;

    // 0 is written as NULL.
    void setAccessId(int id);
    void setSubjectId(int id);
    void setRemoteId(int id);
    void setDocumentId(int id);
    void setEnterAreaId(int id);
    void setLeaveAreaId(int id);
    void setCheckpointId(int id);
    void setCardId(int id);
    void setChoiceId(int id);
    void setClockSource(int source);
    // An empty text is written as NULL.
    void setCardType(const QString &type);
    void setCardCode(const QString &code);

    void setGranted(bool granted);
    /// A non-zero `granted`; an undecided record is neither granted nor denied.
    bool granted() const;
    bool denied() const;

    void setAccessTime(const QDateTime &time);
    /// The time of the event; a record that lacks it re-reads its row first.
    QDateTime accessTime();
    /// Seconds spent after this passage; 0 means up to now.
    void setDuration(int seconds);

    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message = message; }

    /// The holder's name, or "(NEPOZNAT SUBJEKAT)".
    QString subjectName() const;

    // A write that can change a holder's last granted row tells the access centres.
    bool dbInsert(SqlQuery *query = nullptr) override;
    bool dbUpdate() override;
    bool dbDelete() override;

    /// Told each holder whose last granted passage a write of an access row may have
    /// changed, so that whoever keeps that passage in memory reads it again. The access
    /// centres set it when the first of them is made; until then a write tells nobody.
    /// Called on the thread that writes the row, often a pool thread.
    using GrantedChanged = void (*)(int holder);
    /// May be called at any time, from any thread.
    static void setGrantedChanged(GrantedChanged hook);

private:
    int intValue(const char *key) const;
    void insertId(const char *key, int id);
    void insertText(const char *key, const QString &text);

    QString m_message;
};
