/*
 * Shows the tax rows as a read-only looking table of five columns and derives from them the rate
 * of each fiscal group. The first use of the singleton loads the table and then starts following
 * edits; a load that yields rows also rebuilds the map. Server rows come through `update`, which
 * changes the rows only, so the map needs its own `generateFiscalMap` call afterwards.
 */
#include "trade/catalogue/taxmodel.h"

TaxModel *TaxModel::one = nullptr;

TaxModel::TaxModel(QObject *parent)
    : SyncTableTemplate<Tax>(parent)
{
    setObjectName(QStringLiteral("TaxModel"));
}

TaxModel::~TaxModel() = default;

TaxModel *TaxModel::instance()
{
    return SyncTable::singleton(one, [](TaxModel *model) {
        model->load();
        model->followEdits(QStringLiteral("tax"));
    });
}

int TaxModel::columnCount(const QModelIndex &) const
{
    // Must agree with the cases in `data` and the titles in `headerData`: a column added here
    // alone shows blank cells without a title.
    return 5;
}

QVariant TaxModel::data(const QModelIndex &index, int role) const
{
    const Tax *tax = at(index.row());
    if (!tax)
        return QVariant();
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case 0:
        case 2:
        case 4:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case 3:
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0:
        return tax->id();
    case 1:
        return tax->name();
    case 2:
        return tax->value(QStringLiteral("percent"));
    case 3:
        // One 8-bit character: a tax without a group shows '@', a negative group whatever
        // character lies below it.
        return QString(QChar(uchar(char('A' + tax->fiscalId()))));
    case 4:
        return tax->value(QStringLiteral("version"));
    default:
        return QVariant();
    }
}

QVariant TaxModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    // The titles are only marked for translation here and translated by tr() at each call, so the
    // static array is tied to no language.
    static const char *const headers[] = { QT_TR_NOOP("id"), QT_TR_NOOP("porez"), QT_TR_NOOP("procenat"),
                                           QT_TR_NOOP("grupa"), QT_TR_NOOP("verzija") };
    if (section < 0 || section >= int(std::size(headers)))
        return QVariant();
    return tr(headers[section]);
}

void TaxModel::load()
{
    QList<Tax *> taxes;
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM tax"), "Učitavanje poreza...",
                              "Greska ucitavanja poreza iz baze", taxes))
        return;
    setMap(byId(taxes));
    // An empty table skips the rebuild: no warning is logged and `fiscalMap` stays as it was.
    if (!rows.isEmpty() && !generateFiscalMap())
        qWarning() << objectName() << "Porezi na racunaru nisu ispravno mapirani sa fiskalnim stopama";
}

void TaxModel::update(QJsonArray array, bool replace)
{
    // The held rows are read here too, so the whole merge runs on the model's thread.
    if (handedOver([&] { update(array, replace); }))
        return;
    QMap<int, Record *> incoming = jsonRecords(array);
    // Only ids already held are completed; a new id goes into the merge with just the columns the
    // server sent.
    for (Record *record : qAsConst(incoming)) {
        // A server row that omits columns must not clear them.
        if (Record *held = map.value(record->id())) {
            record->addMissingFields(held);
            // Set after the missing fields are filled in, so the row enters the merge as Saved
            // whatever state the filling left.
            record->setSaveState(Record::Saved);
        }
    }
    mergeMap(incoming, replace);
}

bool TaxModel::generateFiscalMap()
{
    fiscalMap.clear();
    bool conflict = false;
    for (Record *record : qAsConst(rows)) {
        const Tax *tax = static_cast<Tax *>(record);
        const int group = tax->fiscalId();
        if (group < 0) {
            qDebug() << objectName() << tax->name() << "Nema mapiranu poresku stopu na fiskalnom";
            continue;
        }
        auto held = fiscalMap.constFind(group);
        // The first row of a group sets its rate and later ones are only compared with it. Rates
        // 17.001 and 17.004 both read 17.00 and agree; 17.00 against 17.01 is a conflict.
        if (held == fiscalMap.constEnd()) {
            fiscalMap.insert(group, tax->percent());
            continue;
        }
        // Printers take rates with two decimals: only a difference there is a conflict.
        if (QString::number(held.value(), 'f', 2) != QString::number(tax->percent(), 'f', 2)) {
            qWarning() << objectName() << tax->name()
                       << "Nije ispravna fiskalna grupa jer sa istom oznakom postoji druga vrijednost poreza";
            // The loop goes on, so every clashing row is logged in one pass.
            conflict = true;
        }
    }
    // One conflict empties the whole map, including the groups that agree.
    if (conflict)
        fiscalMap.clear();
    return !conflict;
}
