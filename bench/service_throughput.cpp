// What the service adds to a receipt: the time from the HTTP request to its
// answer for a one-line receipt, beside the protocol's floor for what the
// service must ask the register (the tape count before, the check, the count
// after), and receipts per second with 8 clients at once, beside the rate the
// floor allows; then the same while slowhttptest holds 1000 connections that
// send their headers slowly and never finish. varnolo-service and varnolo-sim
// run as processes on a pseudo-terminal, as in production.
//
//   service_throughput [RECEIPTS]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "floor.h"
#include "service_e2e/service_fixture.h"
#include "varnolo.h"

namespace {

using namespace varnolo;
using namespace varnolo::bench;

int32_t ReceiptWithCounts() {
  uint16_t count = 0;
  CheckItem item{1, 10, 0, 0, 1, 0};
  int32_t code = CRGetNumOfShoppings(&count);
  if (code == CR_OK) code = CRCreateCheck(&item, 1, 0, 0, 0);
  if (code == CR_OK) code = CRGetNumOfShoppings(&count);
  return code;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct Figures {
  std::vector<double> latencyMs;  // one client, one receipt at a time
  double parallelPerSecond = 0;   // 8 clients at once
};

Figures Measure(test::ServiceAgainstSim& service, int receipts, const std::string& tag,
                int& failed) {
  Figures f;
  for (int i = 0; i < receipts; ++i) {
    const double t0 = Seconds(CLOCK_MONOTONIC);
    const auto r =
        service.Post("/v1/receipts", test::Receipt(10), tag + "-seq-" + std::to_string(i));
    f.latencyMs.push_back((Seconds(CLOCK_MONOTONIC) - t0) * 1e3);
    if (r.status != 200) {
      std::fprintf(stderr, "receipt %d: HTTP %d %s\n", i, r.status, r.body.dump().c_str());
      ++failed;
    }
  }
  constexpr int kClients = 8;
  std::atomic<int> next{0}, parallelFailed{0};
  const double t0 = Seconds(CLOCK_MONOTONIC);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      for (int i; (i = next++) < receipts;) {
        if (service.Post("/v1/receipts", test::Receipt(10), tag + "-par-" + std::to_string(i))
                .status != 200)
          ++parallelFailed;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  f.parallelPerSecond = receipts / (Seconds(CLOCK_MONOTONIC) - t0);
  failed += parallelFailed.load();
  return f;
}

void Print(const Figures& f, const Floor& floor, const char* when) {
  double sum = 0;
  for (double ms : f.latencyMs) sum += ms;
  const double mean = sum / static_cast<double>(f.latencyMs.size());
  std::printf(
      "  %sHTTP request to answer, one client: %7.1f ms mean, %.1f ms median, %.1f ms p95"
      " (ratio %.3f)\n",
      when, mean, Percentile(f.latencyMs, 0.5), Percentile(f.latencyMs, 0.95), mean / floor.ms);
  std::printf("  %s8 clients at once: %7.2f receipts/s (the floor allows %.2f; ratio %.3f)\n", when,
              f.parallelPerSecond, 1000.0 / floor.ms, f.parallelPerSecond * floor.ms / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int receipts = argc > 1 ? std::max(8, std::atoi(argv[1])) : 40;
  // The receipts below run one after another, in an open shift.
  const Floor floor =
      MeasureFloors({{"one-line receipt with counts", ReceiptWithCounts}}, 5, /*warmups=*/1)[0];

  // The same through the library alone, in this process, for comparison.
  double direct = 0;
  {
    test::SimProcess sim;
    sim.BecomeCom1();
    if (CRInitInterface(1, 0) != 1) return std::fprintf(stderr, "no simulated register\n"), 1;
    ReceiptWithCounts();  // the shift's first, which takes fewer exchanges
    const double d0 = Seconds(CLOCK_MONOTONIC);
    for (int i = 0; i < 10; ++i) ReceiptWithCounts();
    direct = (Seconds(CLOCK_MONOTONIC) - d0) * 1e3 / 10;
    CRDestroyInterface();
  }

  test::ServiceAgainstSim service({}, /*start=*/false);
  // Room for the 1000 slow connections beside the bench's own clients, all
  // from this host's one address.
  service.SetServiceArgs({"--max-connections", "1100", "--max-connections-per-client", "1100"});
  service.Start();
  if (service.Post("/v1/receipts", test::Receipt(10), "warm-up").status != 200) {
    std::fprintf(stderr, "the service printed no receipt\n");
    return 1;
  }
  int failed = 0;
  const Figures calm = Measure(service, receipts, "calm", failed);

  std::printf("one-line receipt through the service, %d receipts\n", receipts);
  std::printf("  protocol floor (count, check, count): %7.1f ms in %zu exchanges\n", floor.ms,
              floor.exchanges);
  std::printf("  the library alone, in-process:         %7.1f ms (ratio %.3f)\n", direct,
              direct / floor.ms);
  Print(calm, floor, "");

  if (::access("/usr/bin/slowhttptest", X_OK) == 0) {
    const pid_t attack =
        test::StartChild({"/usr/bin/slowhttptest", "-H", "-c", "1000", "-r", "500", "-i", "2", "-l",
                          "600", "-x", "8", "-p", "10", "-u",
                          "http://127.0.0.1:" + std::to_string(service.port()) + "/v1/status"},
                         service.sim().dir(), service.sim().File("slowhttptest.log"),
                         test::ChildErrors::kWithOutput);
    ::sleep(4);  // 1000 connections at 500 a second, then their first header lines
    const Figures slow = Measure(service, receipts, "slow", failed);
    test::StopChild(attack, SIGKILL);
    Print(slow, floor, "under 1000 slow connections, ");
  } else {
    std::printf("  (slowhttptest is not installed: no figures under slow connections)\n");
  }
  return failed == 0 ? 0 : 1;
}