#include "builtinmigrations.h"

BuiltInMigrations::Source BuiltInMigrations::Version::source(const QString &driver) const
{
    return driver == QLatin1String("QSQLITE") ? sqlite : mysql;
}

QString BuiltInMigrations::Version::script(const QString &driver) const
{
    if (source(driver) != Source::Carried)
        return QString();
    return driver == QLatin1String("QSQLITE") ? sqliteScript : mysqlScript;
}

namespace {

using Source = BuiltInMigrations::Source;
using Step = BuiltInMigrations::Step;
using Version = BuiltInMigrations::Version;

Version carried(const char *version, const char *script, Step step = Step::None)
{
    return {QLatin1String(version), step, Source::Carried, Source::Carried, QString::fromUtf8(script),
            QString::fromUtf8(script)};
}

/// A version whose SQLite text differs; an empty one runs nothing under SQLite.
Version carried(const char *version, const QString &mysql, const QString &sqlite, Step step)
{
    return {QLatin1String(version), step, Source::Carried, sqlite.isEmpty() ? Source::Nothing : Source::Carried,
            mysql, sqlite};
}

Version resource(const char *version, Step step = Step::None)
{
    return {QLatin1String(version), step, Source::Resource, Source::Resource, QString(), QString()};
}

Version byName(const char *version)
{
    return {QLatin1String(version), Step::None, Source::Nothing, Source::Nothing, QString(), QString()};
}

// The update service moved from the old host's "/update/" folder to a host of its own.
const char *const kUpdaterHost =
    "UPDATE `object` SET `config` = REPLACE(`config`, 'http://kelvora.example/update/', "
    "'https://update.kelvora.example/') WHERE `class` = 'Updater';";

// The configuration strings have moved into object_property by now.
const char *const kDropObjectConfig =
    "ALTER TABLE `object` DROP COLUMN `config`;\n"
    "DELETE FROM `object_property` WHERE `object_id` NOT IN (SELECT `id` FROM `object`);\n";
// SQLite cannot add a constraint to an existing table; its object_property declares the
// key to object in the table itself.
const char *const kObjectPropertyKey =
    "ALTER TABLE `object_property` ADD CONSTRAINT `object_property_object_id_fk` FOREIGN KEY (`object_id`) "
    "REFERENCES `object` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;\n";
const char *const kStoreIdProperty =
    "UPDATE `object_property` SET `name` = 'storeId' WHERE `name` = 'subjectId' "
    "AND `object_id` IN (SELECT `id` FROM `object` WHERE `class` = 'PosSync');";

} // namespace

// Kept by name (recorded as applied without running anything): the steps that brought
// databases of 2017 to 2020 up to the schema resources, whose scripts this program no
// longer carries: every version up to 20201208191931 written with byName below. Every
// database created from the schema resources lists them as applied already, so only an
// installation older than those resources meets them.
//
// The SQLite patches of 20210409230732 and 20210723163736 are empty: the column types
// they change under MySQL are declared differently in the SQLite schema and stay as they
// are. Under SQLite, 20210901200439 runs nothing: its "commit;" fails there when no
// transaction is open, and the script runner never leaves one open.
const QVector<BuiltInMigrations::Version> &BuiltInMigrations::list()
{
    static const QVector<Version> versions = {
        byName("20170710170324"),
        byName("20170712150328"),
        byName("20170801181533"),
        byName("20170810152241"),
        byName("20170922104144"),
        byName("20170926154146"),
        byName("20171011123847"),
        byName("20171025104951"),
        byName("20180201170909"),
        byName("20180206153811"),
        byName("20180218025313"),
        byName("20180321173515"),
        byName("20180322154317"),
        byName("20180418155221"),
        byName("20180419023823"),
        byName("20180419124325"),
        byName("20180423153727"),
        byName("20180524140629"),
        byName("20180813131313"),
        byName("20180824160715"),
        byName("20180905174217"),
        byName("20180918123519"),
        byName("20180919130221"),
        carried("20180920121929", kUpdaterHost, Step::DeleteOldReports),
        byName("20181005124031"),
        byName("20181022140233"),
        byName("20181128164739"),
        byName("20181204134140"),
        byName("20181215183641"),
        byName("20181217154341"),
        carried("20181228111643", QLatin1String(kDropObjectConfig) + kObjectPropertyKey + kStoreIdProperty,
                QLatin1String(kDropObjectConfig) + kStoreIdProperty, Step::MoveObjectConfig),
        byName("20190108141643"),
        byName("20190112151744"),
        byName("20190114192545"),
        resource("20190228162649", Step::DeleteOldReports),
        byName("20190404175252"),
        byName("20190512182354"),
        byName("20190607135055"),
        byName("20190614055457"),
        byName("20190621104158"),
        byName("20190625125059"),
        byName("20190630123800"),
        byName("20190803193201"),
        byName("20200108014201"),
        resource("20200113095802"),
        byName("20200202222002"),
        byName("20200214002003"),
        byName("20200219131000"),
        byName("20200225130000"),
        byName("20200226191513"),
        byName("20200226191514"),
        byName("20200226191515"),
        byName("20200226191516"),
        byName("20200304023415"),
        byName("20200305165516"),
        byName("20200310132517"),
        byName("20200316150018"),
        byName("20200428125719"),
        byName("20200518010320"),
        byName("20200520091521"),
        byName("20200520143021"),
        byName("20200610094722"),
        byName("20200611003923"),
        byName("20200619215825"),
        byName("20200629131126"),
        byName("20200701232127"),
        byName("20200729153827"),
        byName("20200908151128"),
        byName("20200925154129"),
        byName("20201020162330"),
        byName("20201208191931"),
        resource("20210409230732"),
        resource("20210527120533"),
        resource("20210621020934"),
        resource("20210715200235"),
        resource("20210723163736"),
        resource("20210804214437"),
        resource("20210830141938"),
        carried("20210901200439", QStringLiteral("commit;"), QString(), Step::None),
        carried("20210917133940", "update payment_type set `change` = 1 where id = 6;"),
        resource("20210923203540"),
        resource("20210923203541", Step::DeleteReports),
        resource("20211221123943"),
        resource("20220208160546"),
    };
    return versions;
}
