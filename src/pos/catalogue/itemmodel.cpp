#include "pos/catalogue/itemmodel.h"

#include "pos/catalogue/selectrecords.h"

#include <QIcon>
#include <QPixmap>

ItemModel *ItemModel::one = nullptr;

ItemModel::ItemModel(QObject *parent)
    : SyncTableTemplate<Item>(parent)
{
    setObjectName(QStringLiteral("ItemModel"));
    m_codeIndex = new RecordFieldIndex(this, rows, QStringLiteral("code"), Item::keyEdits, true);
    m_partNumberIndex = new RecordFieldIndex(this, rows, QStringLiteral("part_number"), Item::keyEdits, true);
}

Item *ItemModel::findFirst(const QString &field, const QString &text)
{
    if (field == QLatin1String("code"))
        return static_cast<Item *>(m_codeIndex->find(text));
    if (field == QLatin1String("part_number"))
        return static_cast<Item *>(m_partNumberIndex->find(text));
    return findUnique(field, text);
}

ItemModel::~ItemModel()
{
    clear();
}

ItemModel *ItemModel::instance()
{
    if (!one) {
        one = new ItemModel();
        one->loadTable();
    }
    return one;
}

void ItemModel::loadTable()
{
    // A plain read of the MySQL SET gives its member names, which read as 0: the number
    // comes last and wins.
    QList<Item *> items;
    int reported = -1;
    if (!Catalogue::selectRecords(QStringLiteral("SELECT *, flags+0 as flags FROM item where type_id <> 0"), items,
                                  reported)) {
        qCritical() << objectName() << "Greska ucitavanja artikala iz baze";
        return;
    }
    qDebug() << objectName() << "Učitavanje artikala... " << reported;
    setMap(byId(items));

    // Collections count too: a number once given to any row is never given again.
    SqlQuery query(Baza::instance()->threadConnection());
    if (query.exec(QStringLiteral("SELECT MAX(fiscal_id) FROM item")) && query.next()) {
        lastFiscalId = query.value(0).toInt();
        qDebug() << objectName() << "Max fiscal id" << lastFiscalId;
    }
}

int ItemModel::nextFiscalId()
{
    // Read at every draw: a merge may have brought higher numbers the server gave other
    // items since the load, and a number must never be handed out twice.
    SqlQuery query(Baza::instance()->threadConnection());
    if (query.exec(QStringLiteral("SELECT MAX(fiscal_id) FROM item")) && query.next())
        lastFiscalId = qMax(lastFiscalId, query.value(0).toInt());
    else
        qCritical() << objectName() << "Greska citanja najveceg fiskalnog id" << query.lastError().text();
    return ++lastFiscalId;
}

void ItemModel::resetFiscalId()
{
    lastFiscalId = 1;
}

int ItemModel::columnCount(const QModelIndex &) const
{
    return 12;
}

QVariant ItemModel::data(const QModelIndex &index, int role) const
{
    Item *item = at(index.row());
    if (!item)
        return QVariant();
    auto stored = [item](const char *key) { return item->value(QLatin1String(key)); };
    const QString price = QString::number(item->price(), 'f', 2);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return item->fiscalName() + QStringLiteral("\r\n") + price;
        case 1:
            return item->id();
        case 2:
            return item->name();
        case 3:
            return stored("code");
        case 4:
            return stored("part_number");
        case 5:
            return stored("tax_id");
        case 6:
            return stored("measure");
        case 7:
            return stored("price");
        case 8:
            return stored("icon");
        case 9:
            return stored("version");
        case 10:
            // Showing the number hands one out, as a sale would.
            return item->fiscalId();
        case 11:
            return stored("fiscal_name");
        default:
            return QVariant();
        }
    case Qt::DecorationRole:
        return index.column() == 0 ? decoration(item) : QVariant();
    case Qt::ToolTipRole:
        return QStringLiteral("<img src='") + item->imagePath() + QStringLiteral("'><br/>") + item->name()
            + QStringLiteral("<br/>") + price + QStringLiteral("<br/>") + item->description();
    case Qt::SizeHintRole: {
        const QString path = item->imagePath();
        return path.isEmpty() ? QVariant() : QVariant(QPixmap(path).size());
    }
    default:
        return QVariant();
    }
}

QVariant ItemModel::decoration(const Item *item) const
{
    const QString path = item->imagePath();
    if (!path.isEmpty())
        return QIcon(QPixmap(path));
    const QVariant iconFile = item->value(QStringLiteral("icon"));
    QIcon icon;
    if (iconFile.isValid() && !iconFile.toString().isEmpty())
        icon = QIcon(iconFile.toString());
    else if (item->value(QStringLiteral("discount_id")).toInt() != 0)
        icon = QIcon(QStringLiteral(":/RES/DiscountItem.png"));
    else
        icon = QIcon(QStringLiteral(":/RES/Item.png"));
    // Items without a price show greyed.
    if (item->value(QStringLiteral("price")).toDouble() <= 0) {
        const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
        if (!sizes.isEmpty())
            icon = QIcon(icon.pixmap(sizes.first(), QIcon::Disabled, QIcon::Off));
    }
    return icon;
}

QVariant ItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char *const headers[] = { "opis",   "id",     "naziv", "šifra",   "kataloški\nbroj", "poreska\ngrupa",
                                           "mjera",  "cijena", "ikona", "verzija", "fiskalni\nid",    "fiskalni\naziv" };
    if (section < 0 || section >= int(std::size(headers)))
        return QVariant();
    return QString::fromUtf8(headers[section]);
}

void ItemModel::loadJson(QJsonArray array, bool replace)
{
    mergeMap(jsonRecords(array), replace);
}
