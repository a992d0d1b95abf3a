/*
 * Runs one fuzz target from the command line: main() reads the options, then replays kept inputs,
 * writes the seeds out as files, or feeds the seeds followed by mutants until a limit is reached.
 * In the feeding modes an input first goes through CurrentInput::keep and then feedOne, so the
 * file on disk holds the bytes being worked on when the process dies. Mutator draws on its seeds,
 * its pool and its random state alone and learns nothing from how the target behaved. Exit code 1
 * means an unreadable replay file and 2 a usage error or a target without seeds; a failed check
 * shows as an abort.
 */
#include "fuzzdriver.h"

#include "db/baza.h"
#include "gui/modaldialog.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Installed as Qt's message handler, it takes the place of Qt's own output, so the text of a fatal
// message has to be printed here before the abort.
void silent(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // A fatal message ends the run as the program would end; everything else is noise here.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "fatal: %s\n", qPrintable(message));
        std::abort();
    }
}

struct Options
{
    // Negative means no limit on the count, as `seconds` of 0 means no time budget and `maxLength`
    // of 0 means a length derived from the seeds.
    qint64 inputs = -1;
    quint32 seed = 1;
    double seconds = 0;
    int maxLength = 0;
    QString current;
    QStringList replay;
    QString writeSeeds;
};

// An unset variable reads as an empty string, which does not convert, so it gives the fallback
// just as malformed text does.
qint64 envNumber(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

// The environment is read first and the arguments after it, so an argument wins over its variable.
// An option that lacks its value matches no branch but the last, which prints the usage and makes
// main() return 2.
bool parse(int argc, char **argv, Options &options)
{
    options.inputs = envNumber("KELVORA_FUZZ_INPUTS", -1);
    options.seed = quint32(envNumber("KELVORA_FUZZ_SEED", 1));
    options.seconds = double(envNumber("KELVORA_FUZZ_SECONDS", 0));
    options.current = qEnvironmentVariable("KELVORA_FUZZ_CURRENT");
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--inputs" && hasValue)
            options.inputs = QByteArray(argv[++i]).toLongLong();
        else if (arg == "--seed" && hasValue)
            options.seed = QByteArray(argv[++i]).toUInt();
        else if (arg == "--seconds" && hasValue)
            options.seconds = QByteArray(argv[++i]).toDouble();
        else if (arg == "--max-len" && hasValue)
            options.maxLength = QByteArray(argv[++i]).toInt();
        else if (arg == "--current" && hasValue)
            options.current = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--write-seeds" && hasValue)
            options.writeSeeds = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--replay") {
            // Takes every following argument up to the next one that starts with a dash, so other
            // options may come after the paths.
            while (i + 1 < argc && argv[i + 1][0] != '-')
                options.replay << QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--inputs N] [--seed S] [--seconds T] [--max-len L] [--current FILE]\n"
                         "       %s --replay FILE|DIR...\n"
                         "       %s --write-seeds DIR\n",
                         argv[0], argv[0], argv[0]);
            return false;
        }
    }
    // With neither limit set the loop in main() would never end. A time budget alone leaves the
    // count at -1, that is unlimited.
    if (options.inputs < 0 && options.seconds <= 0)
        options.inputs = 1000;
    return true;
}

/// The file the input about to be fed is written to; one descriptor, rewritten in place.
class CurrentInput
{
public:
    // The file is made at the first input, not before: a target that fails while its seeds
    // are recorded leaves no file, so the runner does not keep an empty "input" for it.
    explicit CurrentInput(const QString &path)
        : m_path(path)
    {
    }
    ~CurrentInput()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Uses bare system calls rather than a buffered file: bytes handed to the kernel outlive an
    // abort, while a buffer in the process would be lost. Failures are passed over silently, since
    // the run can go on without the file.
    void keep(const QByteArray &input)
    {
        if (m_fd < 0 && !m_path.isEmpty()) {
            m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Clearing the path makes this a single attempt: if the open failed, later inputs do
            // not try again.
            m_path.clear();
        }
        if (m_fd < 0)
            return;
        // Both calls are needed. Truncation leaves the file offset where the last write ended, and
        // writing there would put a run of zero bytes in front of a new input.
        if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
            return;
        // write() may take fewer bytes than asked, so the loop carries on from where it stopped.
        for (qint64 done = 0; done < input.size();) {
            const ssize_t n = ::write(m_fd, input.constData() + done, size_t(input.size() - done));
            if (n <= 0)
                return;
            done += n;
        }
    }

private:
    QString m_path;
    int m_fd = -1;
};

/// Seeded mutations. Several are stacked on one input, so a single run reaches both small
/// damage (one flipped bit in a check byte) and heavy damage (half a frame spliced into
/// another).
class Mutator
{
public:
    Mutator(quint32 seed, const QList<QByteArray> &seeds, int maxLength)
        : m_random(seed)
        , m_seeds(seeds)
        , m_maxLength(maxLength)
    {
        for (const QByteArray &s : seeds)
            for (const char byte : s)
                m_seedBytes.insert(byte);
        // interestingByte() picks an index below the size of this list, so it must hold at least
        // one byte even when all seeds are empty.
        if (m_seedBytes.isEmpty())
            m_seedBytes.insert('\0');
        m_bytes = m_seedBytes.values();
        // The iteration order of a QSet can differ from one process to the next. Sorting ties an
        // index to the same byte each time, so a run can be repeated from its seed number.
        std::sort(m_bytes.begin(), m_bytes.end());
    }

    QByteArray next()
    {
        QByteArray input = pick();
        // The inner draw chooses the range: half of the mutants get 1 to 3 rounds, the other half
        // 1 to 8, so light damage is the more common.
        const int rounds = 1 + int(m_random.bounded(m_random.bounded(2) ? 3 : 8));
        for (int i = 0; i < rounds; ++i)
            mutate(input);
        // The limit is applied after all rounds, so an input may grow past it in between, but
        // neither the result nor a pool entry does.
        if (input.size() > m_maxLength)
            input.truncate(m_maxLength);
        // Mutants that stay near a seed are kept as starting points too, so damage adds up
        // over the run; the pool stays small.
        if (m_random.bounded(8) == 0) {
            if (m_pool.size() < 256)
                m_pool << input;
            else
                m_pool[int(m_random.bounded(256))] = input;
        }
        return input;
    }

private:
    QByteArray pick()
    {
        if (!m_pool.isEmpty() && m_random.bounded(4) == 0)
            return m_pool.at(int(m_random.bounded(m_pool.size())));
        return m_seeds.at(int(m_random.bounded(m_seeds.size())));
    }
    // Gives an index from 0 to size + extra - 1, so the sum must be at least 1. With `extra` 1 the
    // end of the input counts too, which suits inserting but not reading or overwriting a byte.
    int position(const QByteArray &input, int extra = 0)
    {
        return int(m_random.bounded(input.size() + extra));
    }
    // One draw in three gives an edge value. The others give a byte seen in the seeds, each
    // distinct value equally likely however often it occurs there.
    char interestingByte()
    {
        static const char kEdges[] = {'\0', '\x01', '\x7f', '\x80', '\xff', '\r', '\n', '~', '%', '{', '}', '"'};
        if (m_random.bounded(3) == 0)
            return kEdges[m_random.bounded(int(sizeof kEdges))];
        return m_bytes.at(int(m_random.bounded(m_bytes.size())));
    }

    void mutate(QByteArray &input)
    {
        const QByteArray &other = m_seeds.at(int(m_random.bounded(m_seeds.size())));
        // An empty input can only be inserted into, since the other cases need an existing byte to
        // index. A truncation or deletion in an earlier round can leave it empty.
        switch (input.isEmpty() ? 2 : m_random.bounded(11)) {
        case 0: { // bit flip
            const int at = position(input);
            input[at] = char(input.at(at) ^ (1 << m_random.bounded(8)));
            break;
        }
        case 1: // random byte
            input[position(input)] = char(m_random.bounded(256));
            break;
        case 2: // insert bytes: random or ones the protocol uses
            for (int n = 1 + int(m_random.bounded(4)); n > 0; --n)
                input.insert(position(input, 1), m_random.bounded(2) ? interestingByte() : char(m_random.bounded(256)));
            break;
        case 3: { // delete a range
            const int at = position(input);
            // `at` lies inside the input, so at least one byte remains and the bound is never 0.
            // With 5 bytes left, 1 to 5 of them go.
            input.remove(at, 1 + int(m_random.bounded(qMin(16, input.size() - at))));
            break;
        }
        case 4: { // splice: the head of this input, the tail of another seed
            if (other.isEmpty())
                break;
            input = input.left(position(input, 1)) + other.mid(position(other));
            break;
        }
        case 5: // truncate
            input.truncate(position(input));
            break;
        case 6: { // repeat a range, up to many times: long runs find unbounded buffers
            const int at = position(input);
            const QByteArray piece = input.mid(at, 1 + int(m_random.bounded(qMin(32, input.size() - at))));
            // One time in eight the count may run up to what fills the maximum length: with 4096
            // and a 32-byte piece, 0 to 128 copies. Otherwise it is 1 to 4.
            const int times = m_random.bounded(8) == 0 ? int(m_random.bounded(m_maxLength / qMax(1, piece.size()) + 1))
                                                        : 1 + int(m_random.bounded(4));
            input.insert(at, piece.repeated(times));
            break;
        }
        case 7: { // small arithmetic on a byte: lengths and counts one off
            const int at = position(input);
            // Adds -4 to +4 and wraps within the byte, so a length of 2 can become 0xFE as well as
            // 1 or 3.
            input[at] = char(quint8(input.at(at)) + int(m_random.bounded(9)) - 4);
            break;
        }
        case 8: // another seed after or before this one: several frames in one read
            if (m_random.bounded(2))
                input += other;
            else
                input.prepend(other);
            break;
        case 9: { // overwrite with a protocol byte
            input[position(input)] = interestingByte();
            break;
        }
        default: { // copy a piece of another seed over this input
            if (other.isEmpty())
                break;
            const int from = position(other);
            const QByteArray piece = other.mid(from, 1 + int(m_random.bounded(qMin(16, other.size() - from))));
            // Near the end fewer bytes are replaced than put in, so the input can grow: a 4-byte
            // piece at index 9 of 10 bytes gives 13.
            input.replace(position(input), piece.size(), piece);
            break;
        }
        }
    }

    QRandomGenerator m_random;
    QList<QByteArray> m_seeds;
    QList<QByteArray> m_pool;
    QSet<char> m_seedBytes;
    QList<char> m_bytes;
    int m_maxLength;
};

void feedOne(const QByteArray &input)
{
    fuzzFeed(input);
    // Objects a target let go with deleteLater must go now, not pile up until the end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Reads the high-water mark of resident memory that Linux keeps for the process, in kB; 0 means it
// could not be read. A line "VmHWM:   20480 kB" gives 20480, which main() prints as 20 MB.
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Runs without fuzzSeeds() having been called, so a target's fuzzFeed() must not rely on anything
// set up there. Files found in a folder are filtered by the target's name and taken in name order.
int replay(const QStringList &paths, CurrentInput &current)
{
    const QString prefix = QString::fromLatin1(kFuzzTargetName) + QLatin1Char('-');
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // A path named directly is taken whatever its name. One that does not exist also lands
        // here and ends the replay when it cannot be opened.
        if (!info.isDir()) {
            files << path;
            continue;
        }
        const QDir dir(path);
        for (const QString &name : dir.entryList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
    }
    for (const QString &file : files) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "fuzz %s: cannot read %s\n", kFuzzTargetName, qPrintable(file));
            return 1;
        }
        const QByteArray input = in.readAll();
        std::printf("fuzz %s: replaying %s (%d bytes)\n", kFuzzTargetName, qPrintable(file), int(input.size()));
        // An abort does not flush stdout, so without this the name of the file that caused it
        // could be lost.
        std::fflush(stdout);
        current.keep(input);
        feedOne(input);
    }
    std::printf("fuzz %s: %d kept inputs replayed\n", kFuzzTargetName, int(files.size()));
    return 0;
}

} // namespace

void Fuzz::pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

qint64 Fuzz::steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QByteArray Fuzz::pack(const QList<QByteArray> &records)
{
    QByteArray out;
    for (const QByteArray &r : records) {
        // Two bytes hold at most 65535, so a longer record is cut there to keep length and data in
        // step. A size of 300 is written as 0x01 0x2C.
        const int size = qMin(int(r.size()), 0xFFFF);
        out.append(char(size >> 8)).append(char(size & 0xFF)).append(r.constData(), size);
    }
    return out;
}

// Each turn moves on by at least the two length bytes, so any input ends the loop. The bytes 00 05
// 41 42 give one record "AB", and a single byte left at the end is dropped.
QList<QByteArray> Fuzz::unpack(const QByteArray &input)
{
    QList<QByteArray> records;
    for (int pos = 0; pos + 2 <= input.size();) {
        // The casts keep bytes from 0x80 up from turning negative where char is signed.
        const int size = quint8(input.at(pos)) << 8 | quint8(input.at(pos + 1));
        records << input.mid(pos + 2, size);
        pos += 2 + size;
    }
    return records;
}

int main(int argc, char **argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return 2;
    // QApplication picks its platform plugin while it is constructed, so the variable must be set
    // before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(&silent);
    QApplication app(argc, argv);
    // A dialog a peer's bytes bring up is answered at once, as an absent operator would.
    const auto reject = [](QDialog *) { return int(QDialog::Rejected); };
    Baza::setDialogRunner(reject);
    ModalDialog::setRunner(reject);
    CurrentInput current(options.current);
    if (!options.replay.isEmpty())
        return replay(options.replay, current);

    const QList<QByteArray> seeds = fuzzSeeds();
    if (seeds.isEmpty()) {
        std::fprintf(stderr, "fuzz %s: no seeds\n", kFuzzTargetName);
        return 2;
    }
    if (!options.writeSeeds.isEmpty()) {
        QDir().mkpath(options.writeSeeds);
        for (int i = 0; i < seeds.size(); ++i) {
            // The name starts with the target's name and a dash, the prefix replay() looks for in
            // a folder, so the written folder can be replayed as it is.
            QFile out(QDir(options.writeSeeds).filePath(QStringLiteral("%1-seed-%2").arg(QLatin1String(kFuzzTargetName)).arg(i)));
            if (out.open(QIODevice::WriteOnly))
                out.write(seeds.at(i));
        }
        std::printf("fuzz %s: %d seeds written to %s\n", kFuzzTargetName, int(seeds.size()), qPrintable(options.writeSeeds));
        return 0;
    }
    int longest = 0;
    for (const QByteArray &s : seeds)
        longest = qMax(longest, int(s.size()));
    // Leaves room for several frames in one input: a longest seed of 300 bytes gives 4096, one of
    // 2000 gives 8000. Seeds themselves are fed uncut even if --max-len is smaller.
    const int maxLength = options.maxLength > 0 ? options.maxLength : qMax(4096, 4 * longest);

    QElapsedTimer clock;
    clock.start();
    qint64 count = 0;
    // All seeds are fed whatever the limits say, and they count towards them: with 6 seeds and a
    // limit of 1000, 994 mutants follow.
    for (const QByteArray &s : seeds) {
        current.keep(s);
        feedOne(s);
        ++count;
    }
    Mutator mutator(options.seed, seeds, maxLength);
    const qint64 budgetMs = qint64(options.seconds * 1000);
    for (;;) {
        if (options.inputs >= 0 && count >= options.inputs)
            break;
        // The clock started before the seeds, so their time counts too. It is looked at between
        // inputs only, so a slow input can overrun the budget.
        if (budgetMs > 0 && clock.elapsed() >= budgetMs)
            break;
        const QByteArray input = mutator.next();
        current.keep(input);
        feedOne(input);
        ++count;
    }
    std::printf("fuzz %s: %lld inputs in %.1f s (seed %u, %d seeds), peak resident %ld MB\n", kFuzzTargetName,
                count, clock.elapsed() / 1000.0, options.seed, int(seeds.size()), peakRssKb() / 1024);
    return 0;
}
