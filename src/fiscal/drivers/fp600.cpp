#include "fiscal/drivers/fp600.h"

#include "io/textfallback.h"

#include <QStringList>
#include <QTextCodec>

#include <cmath>

namespace {
// The printer's Cyrillic font shows these letters where the local Latin ones are missing.
const QString kLatin = QString::fromUtf8("ĐŽĆČŠđžćčš");
const QString kCyrillic = QString::fromUtf8("ЪЫЬЭЮъыьэю");

QString swapLetters(QString text, const QString &from, const QString &to)
{
    for (int i = 0; i < text.size(); ++i) {
        const int at = from.indexOf(text.at(i));
        if (at >= 0)
            text[i] = to.at(at);
    }
    return text;
}
} // namespace

FP600::FP600(QObject *parent)
    : FP550(parent)
{
    setCountry(QStringLiteral("RS"));
}

QString FP600::taxLabels()
{
    return QString::fromUtf8("A\u0413\u0414\u0402E\u0416\u0418JK");
}

QTextCodec *FP600::codec()
{
    QTextCodec *found = QTextCodec::codecForName("Windows-1251");
    if (!found) {
        QStringList names;
        for (const QByteArray &name : QTextCodec::availableCodecs())
            names << QString::fromLatin1(name);
        qCritical() << objectName() << "Nije prepoznat textEncoding Windows-1251" << ", Odabrati jedan od: " << names;
    }
    return found;
}

QByteArray FP600::translateToPrinter(QString text)
{
    QTextCodec *cp = codec();
    if (!cp)
        return text.toUtf8();
    // What the code page lacks goes in its stand-in, never as the codec's substitute. Control
    // characters here are the command's own separators: a text field has none left.
    const TextFallback::Table holds = TextFallback::tableOf(cp);
    const QString fitted
        = TextFallback::fit(swapLetters(text.normalized(QString::NormalizationForm_C), kLatin, kCyrillic),
                            [&holds](char32_t c) { return TextFallback::isControl(c) || holds(c); });
    return cp->fromUnicode(fitted);
}

QString FP600::translateFromPrinter(QByteArray data)
{
    const int end = data.indexOf('\0');
    if (end >= 0)
        data.truncate(end);
    QTextCodec *cp = codec();
    if (!cp)
        return QString::fromUtf8(data);
    return swapLetters(cp->toUnicode(data), kCyrillic, kLatin);
}

void FP600::setItem(FPItem item)
{
    const QString label = taxLabels().mid(item.tax, 1);
    const QString price = amount(item.price == 0 ? 1.0 : item.price);
    queue('k', ("p" + label + QString::number(item.id) + ',' + price + ',' + field(item.name, true).left(itemSize()))
                   .toUtf8());
}

void FP600::openReceipt(int rid)
{
    if (rid != 0)
        qWarning() << objectName() << " Poslat broj storno blok-a, fiskalni ne podržava storniranje " << rid;
    queue('0', (QString::number(operatorNumber()) + ';' + password() + ",1").toUtf8());
}

void FP600::registerSale(int item, double qty, double price, double discountPrice, double discountPercent)
{
    double net = price;
    if (discountPercent != 0)
        net = price * (100 - discountPercent) / 100;
    else if (discountPrice != 0 && qty != 0)
        net = (price * qty - discountPrice) / qty;
    const QString data = QStringLiteral("S") + (qty > 0 ? '+' : '-') + QString::number(item) + '*'
        + quantity(std::fabs(qty)) + '#' + amount(net);
    queue('4', data.toUtf8());
}

// Commas separate the fields of the item answer, so the name holds none.
FPItem FP600::fpItem(Item *item)
{
    FPItem fp = FP550::fpItem(item);
    fp.name.replace('/', ' ').replace(',', ' ');
    return fp;
}

FPItem FP600::decodeItem(QByteArray data)
{
    FPItem item;
    const QStringList fields = translateFromPrinter(data).split(',');
    const QString kind = fields.value(0);
    if (kind == QLatin1String("N") || kind == QLatin1String("F")) {
        qWarning() << "Artikal nije pronadjen";
        return item;
    }
    if (kind != QLatin1String("P"))
        return item;
    qDebug().noquote() << "(" + fields.join(", ") + ")" << "uspjesno procitan artikal";
    item.id = fields.value(1).trimmed().toUInt();
    item.price = fields.value(3).trimmed().toDouble();
    item.name = fields.size() > 6 ? fields.at(6) : fields.value(5);
    const QString letter = fields.value(2);
    item.tax = letter.size() == 1 ? taxLabels().indexOf(letter) : -1;
    if (item.tax < 0) {
        qWarning() << objectName() << "Nije prepoznat porez " << letter << taxLabels();
        item.tax = 0;
    }
    return item;
}
