// The interface's own limits, held by the handlers and told by the OpenAPI
// description from the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnolo::service {

constexpr size_t kMaxKeyBytes = 200;  // an Idempotency-Key, printable ASCII
constexpr int32_t kMaxTapeEntriesPerRequest = 200;
constexpr size_t kMaxJournalEntriesPerRequest = 500;

}  // namespace varnolo::service
