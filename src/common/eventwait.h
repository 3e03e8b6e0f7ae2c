#pragma once
// Waiting without spinning: the thread's event loop runs (timers, repaints, clicks, keys) and
// the process sleeps while nothing happens.

// Runs the current thread's event loop for `milliseconds` (nothing when 0 or less), then
// returns. Events that arrive meanwhile are handled as they come. Without an application
// object (or an event loop of the thread) it simply sleeps.
void WaitOnEventLoop(int milliseconds);
