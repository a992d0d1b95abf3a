#include "commandline.h"

#include "core/secretproperty.h"

#include <QDebug>
#include <QObject>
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

// Database settings are taken whole, like every other value: a password or a database
// name may hold letters beyond Latin-1 ("Kasa#Šifra7"), and the drivers send UTF-8.
void setValue(CommandLine &c, Opt opt, const QString &value)
{
    switch (opt) {
    case Opt::DbPort: c.dbPort = value; break;
    case Opt::DbType: c.dbType = value.toUpper(); break;
    case Opt::DbName: c.dbName = value; break;
    case Opt::DbHost: c.dbHost = value; break;
    case Opt::DbUsername: c.dbUsername = value; break;
    case Opt::DbPassword:
        c.dbPassword = value;
        c.dbPasswordGiven = true;
        break;
    case Opt::Qss: c.qss = value; break;
    case Opt::Active: c.active = value; break;
    default: break;
    }
}
} // namespace

namespace {
// Where the name ends: at the first ":", or at the first "=" when one comes before any
// ":" (the form a shell user writes by habit, "rootPassword=a:b"; a name holds neither);
// -1 when the word has neither.
int separatorOf(const QString &word)
{
    const int colon = word.indexOf(QLatin1Char(':'));
    const int equals = word.indexOf(QLatin1Char('='));
    return equals >= 0 && (colon < 0 || equals < colon) ? equals : colon;
}
} // namespace

QPair<QString, QString> CommandLine::parseProperty(const QString &word)
{
    const int separator = separatorOf(word);
    if (separator < 0)
        return { word, word };
    return { word.left(separator), word.mid(separator + 1) };
}

QString CommandLine::loggableProperty(const QString &word)
{
    const int separator = separatorOf(word);
    if (separator < 0)
        return word;
    const QString name = word.left(separator);
    return word.left(separator + 1) + SecretProperty::loggable(name, word.mid(separator + 1));
}

QStringList CommandLine::words(int argc, const char *const *argv)
{
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromUtf8(argv[i]);
    return words;
}

void CommandLine::applyProperties(QObject *target) const
{
    for (const auto &pair : properties) {
        target->setProperty(pair.first.toLatin1().constData(), pair.second);
        qCritical() << "Dinamicka osobina" << qMakePair(pair.first, SecretProperty::loggable(pair.first, pair.second));
    }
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
            say(loggableProperty(words.at(start + 1)));
            i = start + 2;
        } else {
            i = qMax(i, start) + 1;
        }
    }
    if (echo)
        echo->flush();
    return c;
}
