#pragma once

// How plicora-merge ends when asked to (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT).
//
// Offices run in sessions of their own, so they never see the signal: the
// handler kills them at once, which also makes a conversion under way fail
// at once. Until the run has temporary files the command then ends by the
// signal straight away. Once `deferEnding()` was called the handler only
// records the signal: the run notices it (see `requested()`), unwinds and
// removes what it made, and the command ends by the same signal through
// `endAsAsked()`, so a shell still sees 130 for Ctrl+C and 143 for SIGTERM.
// Should the unwinding hang, the command ends anyway after a few seconds; a
// second signal ends it at once.
//
// The signal is the one piece of state shared with the handler, so it lives
// here and nowhere else.
namespace BatchInterruption {

void install();
void deferEnding();

// The signal received, or 0.
int requested();

// Ends the process by the signal received. Only when `requested()` is set.
[[noreturn]] void endAsAsked();

} // namespace BatchInterruption
