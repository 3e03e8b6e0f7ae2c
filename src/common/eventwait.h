#pragma once
// Waiting without spinning: the thread's event loop runs (timers, repaints, clicks, keys) and
// the process sleeps while nothing happens. Both keep taking events after the application was
// told to exit, when a new event loop would not start at all.
#include <functional>

// Runs the current thread's event loop for `milliseconds` (nothing when 0 or less), then
// returns. Events that arrive meanwhile are handled as they come. Without an application
// object (or an event loop of the thread) it simply sleeps.
void WaitOnEventLoop(int milliseconds);

// Runs the current thread's event loop until `done` answers true; it is asked after each batch
// of events, so whoever makes it true then wakes the loop (a queued call, a posted event). Needs an
// event dispatcher on the thread.
void RunEventLoopUntil(const std::function<bool()> &done);
