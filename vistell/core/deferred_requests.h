// Panel requests that may wait many seconds for their answer (a picture the
// panel renders waits up to 60 s). An element (or the desktop) asks for one
// while it refreshes, under the view lock; a thread of the session's own
// runs the queued requests, in the order they came, so that neither drawing,
// the web picture, recording and printing nor the refresh that shows the
// next poll's values waits for them; the element takes the answer at its
// next refresh, under the lock again.
#pragma once

#include <cstddef>
#include <functional>

// Queues a request; it runs on the thread that calls RunDeferredPanelRequests.
void DeferPanelRequest(std::function<void()> request);
// Runs the queued requests in the order they came; returns how many ran.
// Called outside the view lock. While a poll is under way (PollUnderWay),
// the next request waits for it to end: the requests come back to back on a
// slow link, and the poll, whose values every picture shows, must not wait
// behind them.
size_t RunDeferredPanelRequests();

// Held by the thread that polls the panel's values for the whole poll.
class PollUnderWay {
 public:
  PollUnderWay();
  ~PollUnderWay();
  PollUnderWay(const PollUnderWay&) = delete;
  PollUnderWay& operator=(const PollUnderWay&) = delete;
};
// Forgets the queued requests without running them (a session's end).
void DropDeferredPanelRequests();
