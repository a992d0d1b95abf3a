#include "trade/documents/fiscalclosuremodel.h"

#include "core/object.h"
#include "core/systemclock.h"
#include "trade/partners/subject.h"

#include <algorithm>

FiscalClosureModel *FiscalClosureModel::one = nullptr;

FiscalClosureModel::FiscalClosureModel(QObject *parent)
    : SyncTableTemplate<FiscalClosure>(parent)
{
    setObjectName(QStringLiteral("FiscalClosureModel"));
}

FiscalClosureModel *FiscalClosureModel::instance()
{
    return SyncTable::singleton(one, [](FiscalClosureModel *model) {
        model->load();
        Object::registerObject(QStringLiteral("/fp-closure-model"), model);
    });
}

int FiscalClosureModel::columnCount(const QModelIndex &) const
{
    return 6;
}

QVariant FiscalClosureModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const FiscalClosure *period = at(index.row());
    if (!period)
        return QVariant();
    switch (index.column()) {
    case 0:
        return period->id();
    case 1:
        return period->description();
    case 2:
        return period->closure();
    case 3:
        return period->total();
    case 4:
        return period->startedAt();
    case 5:
        return period->closedAt();
    default:
        return QVariant();
    }
}

QVariant FiscalClosureModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char *const headers[] = { QT_TR_NOOP("id"), QT_TR_NOOP("opis"), QT_TR_NOOP("broj"),
                                           QT_TR_NOOP("iznos"), QT_TR_NOOP("od"), QT_TR_NOOP("do") };
    if (section < 0 || section >= int(sizeof headers / sizeof *headers))
        return QVariant();
    return tr(headers[section]);
}

Qt::ItemFlags FiscalClosureModel::flags(const QModelIndex &) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void FiscalClosureModel::load()
{
    QList<FiscalClosure *> periods;
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM fiscal_closure ORDER BY id desc LIMIT 500"),
                              "Učitavanje fiskalnih izvjestaja...", "Greska ucitavanja fiskalnih izvjestaja iz baze",
                              periods, SyncTable::FailureText::With))
        return;
    QList<FiscalClosure *> kept;
    for (FiscalClosure *period : qAsConst(periods)) {
        if (!period->startedAt().isValid()) {
            qWarning() << objectName() << "Fiskalni period bez pocetka, preskacem zapis" << period->id();
            delete period;
            continue;
        }
        const int id = period->id();
        if (minId == 0 || id < minId)
            minId = id;
        if (id > maxId)
            maxId = id;
        kept << period;
    }
    setMap(byId(kept));
    beginResetModel();
    std::reverse(rows.begin(), rows.end());
    endResetModel();
}

FiscalClosure *FiscalClosureModel::newest() const
{
    return rows.isEmpty() ? nullptr : static_cast<FiscalClosure *>(rows.first());
}

FiscalClosure *FiscalClosureModel::newestAsOf(const QDateTime &now)
{
    FiscalClosure *period = newest();
    if (!period || !period->closedAt().isValid() || period->closedAt() <= now)
        return period;
    // Closed at a moment that has not come yet: the clock ran ahead (set a day on by hand,
    // a time server's wrong answer) and is right again. That close was no close: left
    // standing, every sale would be refused and a deposit would only touch a closed day
    // until the clock caught up with it. The period is open again, and the cashier learns
    // once, in the critical lines, that the clock moved.
    const QString format = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    qCritical().noquote() << objectName()
                          << QString::fromUtf8("Sat je bio pomjeren unaprijed: fiskalni period %1 zatvoren u %2, "
                                               "a sada je %3; period je ponovo otvoren")
                                 .arg(period->id())
                                 .arg(period->closedAt().toString(format), now.toString(format));
    period->setClosedAt(QDateTime());
    if (!period->dbSave())
        qCritical() << objectName() << "Ponovo otvoren fiskalni period nije sacuvan" << period->id();
    emit dataChanged(index(0, 0), index(0, columnCount() - 1));
    return period;
}

FiscalClosure *FiscalClosureModel::current()
{
    const QDateTime now = SystemClock::now();
    FiscalClosure *period = newestAsOf(now);
    if (!period)
        return nullptr;
    const QDate today = now.toLocalTime().date();
    if (period->startedAt().date() == today)
        return period;
    if (period->closedAt().isValid())
        return period;
    // A period that starts after now is no earlier day's: the clock was set back (by hand,
    // by a time server). It stays open, and no period is ever closed before it began.
    if (period->startedAt() > now)
        return period;
    period->setClosedAt(SystemClock::now());
    period->dbSave();
    return nullptr;
}

int FiscalClosureModel::currentId()
{
    const FiscalClosure *period = newest();
    return period ? period->id() : 0;
}

FiscalClosure *FiscalClosureModel::nextPeriod(FiscalClosure *previous, const QDateTime &from) const
{
    auto *next = new FiscalClosure();
    if (previous)
        next->setResidual(previous->total() + previous->residual() - previous->withdrawal());
    next->setCompanyId(Subject::company_id);
    next->setSupplierId(Subject::supplier_id);
    next->setClosure(from.toString(QStringLiteral("yyyy-MM-dd")));
    return next;
}

void FiscalClosureModel::startPeriod(double deposit, QDateTime from)
{
    FiscalClosure *previous = newestAsOf(SystemClock::now());
    if (previous && previous->startedAt() > from) {
        // Closed at `from`, the period would end before it began.
        qCritical().noquote() << objectName()
                              << QString::fromUtf8("Sat je vraćen unazad: fiskalni period je počeo ")
                                     + previous->startedAt().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        return;
    }
    if (previous && previous->startedAt().date() == from.toLocalTime().date()) {
        qWarning() << objectName() << "Fiskalni period nije otvoren, ažuriram postojeći zapis " << from;
        previous->setDeposit(deposit);
        previous->dbSave();
        return;
    }
    if (previous) {
        previous->setClosedAt(from);
        previous->dbSave();
    }
    FiscalClosure *next = nextPeriod(previous, from);
    next->setStartedAt(from);
    next->setTotal(0);
    next->setDeposit(deposit);
    if (!next->dbSave())
        qCritical() << objectName() << "tekuci fiskalni izvjestaj nije sacuvan 1";
    next->dbSelect(next->id());
    add(next, true);
}

void FiscalClosureModel::stopPeriod(double withdraw, QDateTime from)
{
    FiscalClosure *previous = newestAsOf(SystemClock::now());
    if (!previous) {
        qWarning() << objectName() << "Nema fiskalnog perioda, isplata nije upisana" << withdraw;
        return;
    }
    if (previous->closedAt().isValid()) {
        FiscalClosure *next = nextPeriod(previous, from);
        next->setStartedAt(previous->closedAt());
        next->setDeposit(previous->deposit());
        next->dbSave();
        add(next, true);
    }
    beginResetModel();
    FiscalClosure *period = newest();
    // By the amount, in the database: another till may book on the same period.
    if (!period->addToStored(QStringLiteral("withdrawal"), withdraw))
        qCritical() << objectName() << "Isplata nije upisana" << period->id() << withdraw;
    endResetModel();
}

QString FiscalClosureModel::reportingPrinter() const
{
    const QObject *printer = sender();
    return printer ? printer->objectName() : QString();
}

double FiscalClosureModel::printerTotal(const QString &printer) const
{
    return m_printerTotals.value(printer);
}

// The X and Z totals are one printer's own figure: with several tills on one period the
// period's total is the sum of every till's sales, each added by its amount in the
// database. Written over it, one printer's figure would wipe the other tills' turnover,
// and added to it, it would count the sales twice. So a report's total is kept per
// printer, beside the period, and logged with the period's own for comparison.
void FiscalClosureModel::updateCurrent(double amount)
{
    FiscalClosure *period = newest();
    if (!period) {
        qWarning() << objectName() << "Nema fiskalnog perioda, iznos X izvjestaja nije upisan" << amount;
        return;
    }
    const QString printer = reportingPrinter();
    m_printerTotals.insert(printer, amount);
    qInfo() << objectName() << "X izvjestaj" << printer << "ukupno" << amount << "promet perioda" << period->total();
    emit dataChanged(index(0, 0), index(0, columnCount() - 1));
}

void FiscalClosureModel::closeCurrent(double total, int number)
{
    FiscalClosure *period = newest();
    if (!period) {
        qCritical() << objectName() << "Nema fiskalnog perioda, Z izvjestaj nije upisan, ukupno" << total << "broj"
                    << number;
        return;
    }
    const QString printer = reportingPrinter();
    m_printerTotals.insert(printer, total);
    qInfo() << objectName() << "Z izvjestaj" << printer << "ukupno" << total << "promet perioda" << period->total();
    period->insert(QStringLiteral("closure"), number);
    // With the clock set back the report still closes the period, at its start at the
    // earliest: no period ends before it began.
    period->setClosedAt(std::max(SystemClock::now(), period->startedAt()));
    emit dataChanged(index(0, 0), index(0, columnCount() - 1));
    if (!period->dbSave()) {
        qCritical() << objectName() << "Greska cuvanja fiskalnog izvjestaja";
        return;
    }
    map.insert(period->id(), period);
    auto *next = new FiscalClosure();
    next->setStartedAt(period->closedAt());
    if (!next->dbSave())
        qCritical() << objectName() << "Greska cuvanja fiskalnog izvjestaja 3";
    add(next, true);
}
