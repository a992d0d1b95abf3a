#pragma once

#include <QByteArray>
#include <QList>

/// The shared driver of the fuzz targets: each target is one small program made of this
/// driver's main() and a source that defines the three functions below. The driver feeds
/// the seeds as they are, then seeded mutations of them (bit flips, byte inserts and
/// deletes, splices of two seeds, repeats, truncation), for a fixed number of inputs (CI)
/// or for a time budget (scripts/fuzz.sh), or replays kept inputs. Before each input is fed
/// it is written to the file named by --current or $KELVORA_FUZZ_CURRENT, so the input that
/// made a sanitizer abort survives the abort.
///
///   fuzz_<target> [--inputs N] [--seed S] [--seconds T] [--max-len L] [--current FILE]
///   fuzz_<target> --replay FILE|DIR...   (a folder: its files named "<target>-*")
///   fuzz_<target> --write-seeds DIR      (the seeds as files, to look at or replay)
///
/// Everything runs in the main thread, under a QApplication on the offscreen platform, with
/// the program's log lines silenced.

/// The target's name, as in its files under tests/fuzz/found/.
extern const char *const kFuzzTargetName;
/// The inputs mutation starts from: what the simulators send in the tests' exchanges.
QList<QByteArray> fuzzSeeds();
/// Feeds one input to the class under test the way the program does. Must survive any
/// input and return within a fraction of a second.
void fuzzFeed(const QByteArray &input);

namespace Fuzz {
/// Pumps the event loop until `done` or `timeoutMs` have passed; true when done.
template<typename Done>
bool pumpUntil(Done done, int timeoutMs = 1000);
/// Runs the event loop's pending work once, without waiting.
void pump();
/// Milliseconds on a steady clock, for the harness's own waits.
qint64 steadyMs();
/// Several messages in one input, each after its length in two bytes (big-endian), for
/// targets that answer one request after another. `unpack` takes what a mutation left: a
/// length beyond the end takes the rest.
QByteArray pack(const QList<QByteArray> &records);
QList<QByteArray> unpack(const QByteArray &input);
} // namespace Fuzz

template<typename Done>
bool Fuzz::pumpUntil(Done done, int timeoutMs)
{
    const qint64 until = steadyMs() + timeoutMs;
    while (!done()) {
        if (steadyMs() > until)
            return false;
        pump();
    }
    return true;
}
