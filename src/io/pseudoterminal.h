#pragma once

#include <QString>

/// Helpers of the ports that stand in a new pseudo terminal for a Windows-style port
/// name: the program opens the master side and a device (or a test playing one) opens
/// the slave side, whose name the port logs. Thread-safe.
namespace PseudoTerminal {

/// The multiplexer every new master is opened from.
inline const char *multiplexer() { return "/dev/ptmx"; }

/// A path of its own that opens a new master like "/dev/ptmx" does. Qt's serial module
/// locks a device by its name for the whole machine, so two ports opening "/dev/ptmx"
/// itself could never be open at once; each port opens through a link of its own instead.
/// Falls back to "/dev/ptmx" when no link can be made.
QString newMasterLink();

/// Grants and unlocks the slave side of the master `masterFd` so another program can
/// open it; returns the slave's path (up to 19 characters), or empty when it has none.
QString unlockSlave(int masterFd);

} // namespace PseudoTerminal
