// The token and the rate limit, without a network.
#include "access_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "support/param_name.h"

namespace varnolo::service {
namespace {

// Serves as the supervisor's token in the role test; the header cases build near misses by
// cutting, extending or altering it by one character.
const std::string kToken = "s3cret-token-0123456789";

// One header value and whether BearerMatches must accept it against kToken.
struct BearerCase {
  const char* name;
  std::string header;
  bool accepted;
};

class Bearer : public ::testing::TestWithParam<BearerCase> {};

// Each instance matches the whole header, so the cases test both the scheme word and the token's
// exact length and characters.
TEST_P(Bearer, AcceptsOnlyTheExactToken) {
  EXPECT_EQ(BearerMatches(GetParam().header, kToken), GetParam().accepted);
}

// Prefix and Longer differ from the token by one character of length and LastCharacterDiffers has
// the same length, so a match needs every character; a trailing blank is not trimmed, while the
// scheme word is matched without regard to case, as SchemeInLowerCase shows.
INSTANTIATE_TEST_SUITE_P(
    Headers, Bearer,
    ::testing::Values(BearerCase{"Exact", "Bearer " + kToken, true},
                      BearerCase{"Missing", "", false}, BearerCase{"SchemeOnly", "Bearer ", false},
                      BearerCase{"OtherScheme", "Basic " + kToken, false},
                      BearerCase{"Prefix", "Bearer " + kToken.substr(0, kToken.size() - 1), false},
                      BearerCase{"Longer", "Bearer " + kToken + "x", false},
                      BearerCase{"LastCharacterDiffers",
                                 "Bearer " + kToken.substr(0, kToken.size() - 1) + "8", false},
                      BearerCase{"TrailingBlank", "Bearer " + kToken + " ", false},
                      BearerCase{"SchemeInLowerCase", "bearer " + kToken, true}),
    test::ParamName());

// ReadTokenFile keeps the first line with surrounding blanks and the carriage return removed; an
// empty line fails with a "no token" error, the five-character "short" is refused as weak, and a
// missing file fails with an error naming its path.
TEST(TokenFile, TakesTheFirstLineWithoutBlanksAndRefusesWeakOnes) {
  // The process id keeps concurrent test runs from sharing one file.
  const std::string path = "/tmp/varnolo-token-" + std::to_string(getpid());
  std::string token, error;
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read; chmod 0600 then keeps the mode check from refusing it whatever the
  // umask gave.
  std::ofstream(path) << "  " << kToken << " \r\nsecond line\n";
  ::chmod(path.c_str(), 0600);
  EXPECT_TRUE(ReadTokenFile(path, token, error)) << error;
  EXPECT_EQ(token, kToken);
  // Opening again truncates the same file and keeps its 0600 mode, so only the contents change.
  std::ofstream(path) << "\n";
  EXPECT_FALSE(ReadTokenFile(path, token, error));
  EXPECT_NE(error.find("no token"), std::string::npos) << error;
  std::ofstream(path) << "short\n";
  EXPECT_FALSE(ReadTokenFile(path, token, error));
  std::remove(path.c_str());
  EXPECT_FALSE(ReadTokenFile(path, token, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

// Any write bit for group or others and any read bit for others is refused with a chmod 600 hint;
// a read bit for the group alone is allowed.
TEST(TokenFile, RefusesAFileOthersMayReadOrWrite) {
  const std::string path = "/tmp/varnolo-token-mode-" + std::to_string(getpid());
  std::ofstream(path) << kToken << "\n";
  // 0644 and 0604 let others read, 0602 lets others write, 0620 and 0660 let the group write;
  // 0640, accepted below, differs from 0660 only in the group's write bit.
  for (const mode_t mode : {0644, 0604, 0602, 0620, 0660}) {
    ::chmod(path.c_str(), mode);
    // Fresh in each pass, so a token left by one mode cannot spoil the empty check of the next.
    std::string token, error;
    EXPECT_FALSE(ReadTokenFile(path, token, error)) << std::oct << mode;
    EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
    EXPECT_TRUE(token.empty()) << "a refused file's token is not taken";
  }
  // 0440: how a systemd credential shows, read by the service's user through
  // an access list.
  for (const mode_t mode : {0600, 0400, 0440, 0640}) {
    ::chmod(path.c_str(), mode);
    std::string token, error;
    EXPECT_TRUE(ReadTokenFile(path, token, error)) << std::oct << mode << ": " << error;
  }
  std::remove(path.c_str());
}

// Tokens holds the supervisor's token first and the cashier's second; Authenticate returns the
// role whose token matches exactly, and nothing for a shortened token or an empty header.
TEST(Roles, EachTokenProvesItsOwnRoleAndNothingElse) {
  const Tokens both{kToken, "cashier-token-9876543210"};
  EXPECT_EQ(Authenticate("Bearer " + kToken, both), Role::kSupervisor);
  EXPECT_EQ(Authenticate("Bearer cashier-token-9876543210", both), Role::kCashier);
  EXPECT_EQ(Authenticate("Bearer cashier-token-987654321", both), std::nullopt);
  EXPECT_EQ(Authenticate("", both), std::nullopt);
  // An empty cashier token means no cashier role, so the scheme with nothing after it must still
  // fail.
  const Tokens supervisorOnly{kToken, ""};
  EXPECT_EQ(Authenticate("Bearer ", supervisorOnly), std::nullopt)
      << "no cashier's token configured is not an empty token that matches";
}

// needed is empty for requests that take no token.
struct NeedCase {
  const char* name;
  const char* method;
  const char* path;
  std::optional<Role> needed;
};

class Needs : public ::testing::TestWithParam<NeedCase> {};

TEST_P(Needs, TheRoleTable) {
  EXPECT_EQ(NeededRole(GetParam().method, GetParam().path), GetParam().needed);
}

// Method counts as well as path: GET and HEAD on the status page, status JSON and metrics need no
// token, but a POST to the status page needs a cashier, HEAD on the journal needs a supervisor
// like GET, and an unknown path still needs a cashier.
INSTANTIATE_TEST_SUITE_P(
    Requests, Needs,
    ::testing::Values(NeedCase{"StatusPage", "GET", "/", std::nullopt},
                      NeedCase{"StatusJson", "GET", "/status.json", std::nullopt},
                      NeedCase{"Metrics", "GET", "/metrics", std::nullopt},
                      NeedCase{"MetricsHead", "HEAD", "/metrics", std::nullopt},
                      NeedCase{"PostToTheStatusPage", "POST", "/", Role::kCashier},
                      NeedCase{"JournalHead", "HEAD", "/v1/journal", Role::kSupervisor},
                      NeedCase{"Receipt", "POST", "/v1/receipts", Role::kCashier},
                      NeedCase{"Annul", "POST", "/v1/annul", Role::kCashier},
                      NeedCase{"Decorated", "POST", "/v1/decorated", Role::kCashier},
                      NeedCase{"Pack", "POST", "/v1/pack", Role::kCashier},
                      NeedCase{"MoneyBack", "POST", "/v1/money-back", Role::kCashier},
                      NeedCase{"CashIn", "POST", "/v1/cash-in", Role::kCashier},
                      NeedCase{"CashOut", "POST", "/v1/cash-out", Role::kCashier},
                      NeedCase{"ReportX", "POST", "/v1/reports/x", Role::kCashier},
                      NeedCase{"Status", "GET", "/v1/status", Role::kCashier},
                      NeedCase{"Totals", "GET", "/v1/totals", Role::kCashier},
                      NeedCase{"ReportCashiers", "POST", "/v1/reports/cashiers", Role::kSupervisor},
                      NeedCase{"ReportSections", "POST", "/v1/reports/sections", Role::kSupervisor},
                      NeedCase{"ReportHourly", "POST", "/v1/reports/hourly", Role::kSupervisor},
                      NeedCase{"ReportGoods", "POST", "/v1/reports/goods", Role::kSupervisor},
                      NeedCase{"ShiftClose", "POST", "/v1/shift/close", Role::kSupervisor},
                      NeedCase{"Tape", "GET", "/v1/tape", Role::kSupervisor},
                      NeedCase{"Journal", "GET", "/v1/journal", Role::kSupervisor},
                      NeedCase{"UnknownPath", "GET", "/v1/nothing", Role::kCashier}),
    test::ParamName());

// RateLimiter allows 2 requests per second with a burst of 3, per client key: at t=100 three pass
// and the fourth is refused with retryAfter 1, since one request's worth takes 0.5 s; 60 s later
// the bucket holds 3, not 120.
TEST(RateLimit, ABurstThenTheRefillRatePerClient) {
  // The clock lambda reads this by reference, so moving it moves the limiter's time.
  double now = 100;
  RateLimiter limiter(2, 3, [&] { return now; });
  int retryAfter = 0;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Allow("10.0.0.1", &retryAfter)) << i;
  EXPECT_FALSE(limiter.Allow("10.0.0.1", &retryAfter));
  EXPECT_EQ(retryAfter, 1);
  EXPECT_TRUE(limiter.Allow("10.0.0.2", &retryAfter)) << "another client has its own bucket";
  now += 0.5;  // one request's worth at 2 per second
  EXPECT_TRUE(limiter.Allow("10.0.0.1", &retryAfter));
  EXPECT_FALSE(limiter.Allow("10.0.0.1", &retryAfter));
  now += 60;  // a long pause refills to the burst, no further
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Allow("10.0.0.1", &retryAfter)) << i;
  EXPECT_FALSE(limiter.Allow("10.0.0.1", &retryAfter));
}

}  // namespace
}  // namespace varnolo::service
