// The icons the program shows: every resource name the sources, forms and shipped scenarios
// use is mapped to a picture of the icon theme (or marked as a picture of the program's own)
// and is in the resource bundle, drawn.
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString sourceDir = QStringLiteral(KELVORA_SOURCE_DIR);

/// The icon table: resource name -> picture of the theme, or "own".
QMap<QString, QString> iconTable()
{
    QMap<QString, QString> table;
    QFile file(sourceDir + QStringLiteral("/resources/icons/icons.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return table;
    const QRegularExpression row(QStringLiteral("^(.*\\S)\\s+(\\S+)$"));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch())
            table.insert(m.captured(1), m.captured(2));
    }
    return table;
}

/// Every ":/RES/..." and ":/icon/..." name written in the program's sources, forms and
/// scenario scripts, with the first file that names it. Names made at run time from a
/// pattern ("RES/document/%1.png") are left out: their code falls back to a mapped icon.
QMap<QString, QString> usedNames()
{
    QMap<QString, QString> names;
    const QRegularExpression name(
        QStringLiteral(":/((?:RES|icon)/[^\"'<>\\\\\\n]*?\\.(?:png|ico|svg|jpg))"));
    const struct { QString folder; QStringList patterns; } trees[] = {
        { QStringLiteral("/src"), { QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui") } },
        { QStringLiteral("/resources/sql"), { QStringLiteral("*.sql") } },
    };
    for (const auto &tree : trees) {
        QDirIterator it(sourceDir + tree.folder, tree.patterns, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            auto matches = name.globalMatch(text);
            while (matches.hasNext()) {
                const QString found = matches.next().captured(1);
                if (!found.contains(QLatin1Char('%')) && !names.contains(found))
                    names.insert(found, path.mid(sourceDir.size() + 1));
            }
        }
    }
    return names;
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    void usedNamesAreMappedAndShipped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("usedIn");
        const QMap<QString, QString> names = usedNames();
        QVERIFY2(names.size() > 50, "the scan found the sources");
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
    }

    void usedNamesAreMappedAndShipped()
    {
        QFETCH(QString, name);
        QFETCH(QString, usedIn);
        QVERIFY2(iconTable().contains(name),
                 qPrintable(QStringLiteral("%1 (named in %2) is not in resources/icons/icons.txt").arg(name, usedIn)));
        QVERIFY2(QFile::exists(QStringLiteral(":/") + name),
                 qPrintable(QStringLiteral("%1 is not in the resource bundle").arg(name)));
    }

    void everyMappedIconIsDrawn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("picture");
        const QMap<QString, QString> table = iconTable();
        QVERIFY(!table.isEmpty());
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
    }

    void everyMappedIconIsDrawn()
    {
        QFETCH(QString, name);
        QFETCH(QString, picture);
        const QImage image(QStringLiteral(":/") + name);
        QVERIFY2(!image.isNull(), qPrintable(name));
        if (picture == QLatin1String("own"))
            return;
        QCOMPARE(image.size(), QSize(48, 48));
        // Drawn from the theme: not an empty square.
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 0;
        QVERIFY2(painted > 48 && painted < 48 * 48, qPrintable(name));
    }

    void noHandDrawnIconIsLeftInTheTree()
    {
        // The only pictures kept under resources/RES are the program's own ones.
        const QMap<QString, QString> table = iconTable();
        QDirIterator it(sourceDir + QStringLiteral("/resources/RES"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = it.next().mid(sourceDir.size() + QStringLiteral("/resources/").size());
            QVERIFY2(table.value(relative) == QLatin1String("own"),
                     qPrintable(relative + QStringLiteral(" is a picture of its own but not marked \"own\"")));
        }
    }
};

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
