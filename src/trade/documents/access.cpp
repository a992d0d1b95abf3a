/*
 * Keeps a passage's fields in the record under their column names and resolves subject ids through
 * the shared subject model. Each write override runs the base write and then, where a holder's
 * last granted passage may be affected, calls the installed hook, whether or not the write
 * succeeded. The hook is one pointer for the whole process, so it is atomic.
 */
#include "trade/documents/access.h"

#include "core/systemclock.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"

#include <QDebug>
#include <QLoggingCategory>

#include <atomic>

namespace {
// Rows are written on pool threads while the first access centre may just be made.
std::atomic<Access::GrantedChanged> s_grantedChanged { nullptr };

void grantedChanged(int holder)
{
    // The pointer is loaded once, so the one tested is the one called even if another thread
    // replaces it in between.
    if (const Access::GrantedChanged hook = s_grantedChanged.load())
        hook(holder);
}

const Subject *knownSubject(int id)
{
    // An absent or null id reads as 0, so it means no subject; an id the model does not hold gives
    // null as well.
    if (id == 0)
        return nullptr;
    return static_cast<const Subject *>(SubjectModel::instance()->map.value(id));
}
} // namespace

Access::Access()
{
    table = QStringLiteral("access");
}

Access::~Access() = default;

void Access::setGrantedChanged(GrantedChanged hook)
{
    s_grantedChanged.store(hook);
}

int Access::intValue(const char *key) const
{
    // An absent or null field converts to 0, the mirror of `insertId`, which stores 0 as null.
    return value(QLatin1String(key)).toInt();
}

void Access::insertId(const char *key, int id)
{
    insert(QLatin1String(key), id == 0 ? QVariant() : QVariant(id));
}

void Access::insertText(const char *key, const QString &text)
{
    insert(QLatin1String(key), text.isEmpty() ? QVariant() : QVariant(text));
}

QString Access::name() const
{
    const Subject *area = knownSubject(enterAreaId());
    return area ? area->code() + QLatin1Char(' ') + area->name() : QString();
}

int Access::enterAreaId() const { return intValue("enter_area_id"); }
int Access::leaveAreaId() const { return intValue("leave_area_id"); }
int Access::checkpointId() const { return intValue("checkpoint_id"); }
int Access::subjectId() const { return intValue("subject_id"); }
int Access::choiceId() const { return intValue("choice_id"); }

void Access::setAccessId(int id) { insertId("access_id", id); }
void Access::setSubjectId(int id) { insertId("subject_id", id); }
void Access::setRemoteId(int id) { insertId("remote_id", id); }
void Access::setDocumentId(int id) { insertId("document_id", id); }
void Access::setEnterAreaId(int id) { insertId("enter_area_id", id); }
void Access::setLeaveAreaId(int id) { insertId("leave_area_id", id); }
void Access::setCheckpointId(int id) { insertId("checkpoint_id", id); }
void Access::setCardId(int id) { insertId("card_id", id); }
void Access::setChoiceId(int id) { insertId("choice_id", id); }
void Access::setClockSource(int source) { insertId("clock_source", source); }
void Access::setCardType(const QString &type) { insertText("card_type", type); }
void Access::setCardCode(const QString &code) { insertText("card_code", code); }

void Access::setGranted(bool granted)
{
    insert(QStringLiteral("granted"), granted ? 1 : 0);
}

bool Access::granted() const
{
    const QVariant granted = value(QStringLiteral("granted"));
    return !granted.isNull() && granted.toInt() != 0;
}

bool Access::denied() const
{
    // Null must be ruled out first: toInt() turns it into 0, and an undecided passage would count
    // as denied.
    const QVariant granted = value(QStringLiteral("granted"));
    return !granted.isNull() && granted.toInt() == 0;
}

void Access::setAccessTime(const QDateTime &time)
{
    insert(QStringLiteral("access_time"), time);
}

QDateTime Access::accessTime()
{
    // Only a missing key causes a read, and only for a record with an id; a key that is present
    // but null gives an invalid time.
    const QString key = QStringLiteral("access_time");
    if (!contains(key) && id() != 0)
        dbSelect(id());
    const QVariant raw = value(key);
    // Formatting the time costs more than reading it: only when debug lines are written.
    if (QLoggingCategory::defaultCategory()->isDebugEnabled())
        qDebug() << "access_time" << raw;
    return raw.toDateTime();
}

void Access::setDuration(int seconds)
{
    if (seconds != 0) {
        insert(QStringLiteral("duration"), seconds);
        return;
    }
    // A passage at 12:00:00 with the clock at 12:05:30 stores 330. Without a valid time 0 is
    // stored, and a time ahead of the clock gives a negative number.
    const QDateTime from = accessTime();
    const qint64 spent = from.isValid() ? from.secsTo(SystemClock::now()) : 0;
    insert(QStringLiteral("duration"), spent);
}

QString Access::subjectName() const
{
    const Subject *holder = knownSubject(subjectId());
    return holder ? holder->name() : QStringLiteral("(NEPOZNAT SUBJEKAT)");
}

bool Access::dbInsert(SqlQuery *query)
{
    const bool inserted = Record::dbInsert(query);
    // A denied row never is anyone's last granted one.
    if (granted())
        grantedChanged(subjectId());
    return inserted;
}

bool Access::dbUpdate()
{
    // Read before the base update, while `changes` still lists the pending edits and `values`
    // still has the stored holder.
    const bool touchesLastGranted = changes.contains(QStringLiteral("granted"))
        || changes.contains(QStringLiteral("enter_area_id")) || changes.contains(QStringLiteral("subject_id"));
    const int storedHolder = values.value(QStringLiteral("subject_id")).toInt();
    const bool updated = Record::dbUpdate();
    if (touchesLastGranted) {
        // Moving a passage from subject 7 to subject 9 can change the last granted row of both, so
        // both are told. With the holder unchanged the two calls name the same subject.
        grantedChanged(storedHolder);
        grantedChanged(subjectId());
    }
    return updated;
}

bool Access::dbDelete()
{
    // Taken before the delete, so the right holder is told whatever the base call does to the
    // fields.
    const int holder = subjectId();
    const bool deleted = Record::dbDelete();
    grantedChanged(holder);
    return deleted;
}
