// The two kinds of caller: a cashier, whose till prints the day's documents,
// and the supervisor, who may do everything.
#pragma once

namespace varnolo::service {

enum class Role { kCashier, kSupervisor };

inline const char* RoleName(Role role) { return role == Role::kCashier ? "cashier" : "supervisor"; }

}  // namespace varnolo::service
