/*
 * Measures each operation's protocol floor by running it in-process against a simulated register
 * behind a fake platform, and dividing the platform's recorded sleeps, packets and bytes by the
 * number of repeats. MeasureFloors sets up the platform, peer and interface once, then calls
 * Prepare before any operation runs. For each operation, its warmup runs are cleared from the
 * records before the measured runs start.
 */
#include "floor.h"

#include <algorithm>
#include <cstdio>

#include "link/commands.h"
#include "support/fake_platform.h"
#include "support/sim_peer.h"
#include "varnolo.h"

namespace varnolo::bench {

// Whole seconds plus nanoseconds as one double, e.g. 2 s and 500000000 ns give 2.5.
double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void Prepare() {
  CheckItem item{1, 1, 0, 0, 1, 0};
  for (int i = 0; i < 7; ++i) CRCreateCheck(&item, 1, 0, 0, 0);
  CRCloseSwitch();
}

std::vector<Floor> MeasureFloors(const std::vector<Operation>& ops, int repeats, int warmups) {
  std::vector<Floor> floors;
  test::ScopedFakePlatform platform;
  int64_t now = 1772445600;
  sim::Register reg({3, 1, 1800}, [&now] { return now; });
  test::SimPeer peer(reg);
  platform->SetPeer(&peer);
  CRInitInterface(1, 0);
  Prepare();
  for (const Operation& op : ops) {
    for (int w = 0; w < warmups; ++w) op.run();
    // Clearing here leaves only the measured repeats in the platform's records.
    platform->ClearRecords();
    for (int r = 0; r < repeats; ++r) {
      if (op.run() != CR_OK) std::fprintf(stderr, "%s failed in-process\n", op.name);
    }
    size_t exchanges = 0;
    for (const Packet& p : platform->Packets())
      exchanges += p.header.command != cmd::kCallEndNotice ? 1 : 0;
    const auto perRun = static_cast<size_t>(repeats);
    // Every figure is a per-run mean, with counts truncated by integer division: 11 exchanges over
    // 5 repeats give 2. The exchange count is at least 1.
    floors.push_back({static_cast<double>(platform->TotalSleepMs()) / repeats,
                      std::max<size_t>(1, exchanges / perRun), platform->Sleeps().size() / perRun,
                      (platform->Written().size() + platform->BytesRead()) / perRun});
  }
  CRDestroyInterface();
  return floors;
}

}  // namespace varnolo::bench
