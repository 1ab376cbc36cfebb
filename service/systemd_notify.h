// Telling systemd how the service is doing, by its notification protocol: a
// datagram of NAME=value lines to the socket named in NOTIFY_SOCKET. Outside
// systemd (no NOTIFY_SOCKET) nothing is sent and nothing fails.
#pragma once

#include <cstdint>
#include <string>

namespace varnolo::service {

// Sends "READY=1", "WATCHDOG=1", "STOPPING=1", "STATUS=..." and the like;
// false when systemd asked for notifications and the datagram could not go.
bool NotifySystemd(const std::string& state);

// The watchdog's period when systemd keeps one for this process
// (WATCHDOG_USEC, and WATCHDOG_PID when set names this process), else 0.
uint64_t WatchdogPeriodUs();

}  // namespace varnolo::service
