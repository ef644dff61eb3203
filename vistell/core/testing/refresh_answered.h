// A refresh that waits for the reads it asks of the panel, as the session's
// threads give it: the refresh asks, the deferred requests run (as the
// requests' thread runs them), and the next refresh takes their answers.
// A read that is asked at every refresh leaves the next one queued: a test
// drops it at its end (DropDeferredPanelRequests).
#pragma once

#include "vistell/core/deferred_requests.h"

template <typename View>
void RefreshAnswered(View& view) {
  view.Refresh();
  RunDeferredPanelRequests();
  view.Refresh();
}
