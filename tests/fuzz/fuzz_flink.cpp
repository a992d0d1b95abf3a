// The answer files of the outside FLink program: the lines of each ".in$" file the program
// writes beside a command file, for a roll call, a receipt, reports, the journal read, tax
// rates and items. Seeds are the FLink simulator's answers; the feed puts each record of an
// input (`Fuzz::pack`) in place as the answer to the command the driver wrote.
#include "fiscalexchange.h"

#include "fiscal/drivers/flink.h"
#include "sim/flinkprogram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

const char *const kFuzzTargetName = "flink";

namespace {
const QList<FiscalOperation<FLink>> &operations()
{
    static const QList<FiscalOperation<FLink>> ops = FiscalExchange::commonOperations<FLink>();
    return ops;
}

std::unique_ptr<FLink> make(const QString &folder)
{
    auto fp = std::make_unique<FLink>();
    fp->setObjectName(QStringLiteral("flink"));
    fp->setExchangeDir(folder);
    fp->setPaused(false);
    return fp;
}
} // namespace

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    for (int i = 0; i < operations().size(); ++i) {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("Printed"));
        FLinkProgram program(dir.path());
        program.setItem(7, "Hljeb", 1.2, 1);
        program.setReport(12550, 100, 3);
        auto fp = make(dir.path());
        operations().at(i).run(*fp);
        for (int round = 0; round < 100 && (round == 0 || !FiscalExchange::idle(*fp)); ++round) {
            fp->onTimer();
            // The program answers a command it took before the next step, however busy the
            // machine is: a step that finds no answer yet counts towards the driver's
            // giving up on the program.
            const QString answer = dir.filePath(fp->pendingName() + QStringLiteral(".in$"));
            if (!fp->pendingName().isEmpty())
                Fuzz::pumpUntil([&] { return QFile::exists(answer); }, 1000);
            const qint64 until = Fuzz::steadyMs() + 15;
            Fuzz::pumpUntil([&] { return Fuzz::steadyMs() > until; });
        }
        seeds << char(i) + Fuzz::pack(program.answers());
    }
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    static QTemporaryDir dir;
    if (input.isEmpty())
        return;
    QDir folder(dir.path());
    folder.removeRecursively();
    folder.mkpath(QStringLiteral("Printed"));
    auto fp = make(dir.path());
    operations().at(quint8(input.at(0)) % operations().size()).run(*fp);
    for (const QByteArray &answer : Fuzz::unpack(input.mid(1))) {
        fp->onTimer();
        if (fp->pendingName().isEmpty())
            break;
        QFile file(folder.filePath(fp->pendingName() + QStringLiteral(".in$")));
        if (file.open(QIODevice::WriteOnly))
            file.write(answer);
        file.close();
        fp->onTimer();
    }
}
