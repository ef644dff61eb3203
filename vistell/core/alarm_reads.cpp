/*
 * Queues at most one alarm table read among the deferred panel requests and keeps whether it
 * changed anything shown.
 */
#include "vistell/core/alarm_reads.h"

#include "vistell/core/alarm_service.h"
#include "vistell/core/deferred_requests.h"

AlarmReads::AlarmReads() : AlarmReads([](const std::function<void()>& changed) { PollAlarms(changed); }) {}

void AlarmReads::Queue() {
  if (queued_.exchange(true)) return;
  DeferPanelRequest([this] {
    read_([this] { changed_ = true; });
    queued_ = false;
  });
}
