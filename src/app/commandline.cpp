#include "commandline.h"

#include <QTextStream>

namespace {
// The options in the order each word is compared with them. A value-taking option moves the
// scan to its value, which the later options of the same step are then compared with.
enum class Opt {
    Help,
    DbInit,
    Single,
    Multiple,
    NoGui,
    DbPort,
    DbType,
    DbName,
    DbHost,
    DbUsername,
    DbPassword,
    Qss,
    Active
};

struct Option
{
    const char *name;
    Opt opt;
    bool takesValue;
};

const Option kOptions[] = {
    { "--help", Opt::Help, false },
    { "--db-init", Opt::DbInit, false },
    { "--single", Opt::Single, false },
    { "--multiple", Opt::Multiple, false },
    { "--no-gui", Opt::NoGui, false },
    { "--db-port", Opt::DbPort, true },
    { "--db-type", Opt::DbType, true },
    { "--db-name", Opt::DbName, true },
    { "--db-host", Opt::DbHost, true },
    { "--db-username", Opt::DbUsername, true },
    { "--db-password", Opt::DbPassword, true },
    { "--qss", Opt::Qss, true },
    { "--active", Opt::Active, true },
};

void setValue(CommandLine &c, Opt opt, const QString &value)
{
    // Database settings are Latin-1 in the connection layer.
    const QString latin1 = QString::fromLatin1(value.toLatin1());
    switch (opt) {
    case Opt::DbPort: c.dbPort = latin1; break;
    case Opt::DbType: c.dbType = latin1.toUpper(); break;
    case Opt::DbName: c.dbName = latin1; break;
    case Opt::DbHost: c.dbHost = latin1; break;
    case Opt::DbUsername: c.dbUsername = latin1; break;
    case Opt::DbPassword:
        c.dbPassword = latin1;
        c.dbPasswordGiven = true;
        break;
    case Opt::Qss: c.qss = value; break;
    case Opt::Active: c.active = value; break;
    default: break;
    }
}
} // namespace

QPair<QString, QString> CommandLine::parseProperty(const QString &word)
{
    const QStringList pieces = word.split(QLatin1Char(':'));
    return { pieces.first(), pieces.last() };
}

CommandLine CommandLine::parse(const QStringList &words, QTextStream *echo)
{
    CommandLine c;
    bool maskNext = false;
    auto say = [&](const QString &word) {
        if (echo)
            *echo << (maskNext ? QStringLiteral("********") : word) << '\n';
        maskNext = false;
    };

    int i = 0;
    while (i < words.size()) {
        const int start = i;
        say(words.at(i));
        if (words.at(i) == QLatin1String("--help")) {
            c.help = true;
            return c;
        }
        for (const Option &o : kOptions) {
            if (i >= words.size() || words.at(i) != QLatin1String(o.name))
                continue;
            switch (o.opt) {
            case Opt::Single: c.single = true; break;
            case Opt::Multiple: c.single = false; break;
            case Opt::NoGui: c.noGui = true; break;
            default: break;
            }
            if (o.takesValue && i + 1 < words.size()) {
                ++i;
                maskNext = o.opt == Opt::DbPassword;
                say(words.at(i));
                setValue(c, o.opt, words.at(i));
            }
        }
        if (words.at(start) == QLatin1String("--property") && start + 1 < words.size()) {
            c.properties.append(parseProperty(words.at(start + 1)));
            say(words.at(start + 1));
            i = start + 2;
        } else {
            i = qMax(i, start) + 1;
        }
    }
    if (echo)
        echo->flush();
    return c;
}
