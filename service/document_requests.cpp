/*
 * Turns a document request, a path and its JSON body, into a register call that can run later.
 * ParseDocumentRequest finds the path in a fixed route table and takes the rulebook's rule for
 * that kind. A receipt goes to the sale-check reader. Any other document has the rule's number and
 * text fields read in order, and unknown keys, wrong types and values the rulebook rejects are
 * refused. The route's builder then copies the read values into a closure that makes one library
 * call when run; a route with no builder runs the rule's report. DocumentPaths exposes the same
 * table with each path's rule and least role.
 */
#include "document_requests.h"

#include <algorithm>
#include <cstring>

#include "ansi_text.h"
#include "sale_check.h"
#include "varnolo.h"

namespace varnolo::service {
namespace {

using nlohmann::json;
using rules::DocumentKind;

// A document's arguments as read, in the order of its rule's fields.
struct Arguments {
  // One entry per NumberRule of the rule, in the rule's order; the builders below index them by
  // that position.
  std::vector<double> numbers;
  std::vector<std::string> texts;  // UTF-8
};

// Accepts a body only when every key names one of the rule's fields; missing fields are left to
// ReadArguments. A null body, as sent for an empty request, passes only for a rule with no fields
// at all. Example: for a rule with fields amount and text, the key "sum" gives: unknown key "sum"
// (known: amount, text).
bool OnlyKeys(const json& body, const rules::DocumentRule& rule, std::string& error) {
  if (body.is_null() && rule.numbers.empty() && rule.texts.empty()) return true;
  if (!body.is_object()) return error = "the body must be a JSON object", false;
  std::vector<std::string> known;
  for (const rules::NumberRule& n : rule.numbers) known.emplace_back(n.field);
  for (const rules::TextRule& t : rule.texts) known.emplace_back(t.field);
  for (const auto& item : body.items()) {
    if (std::find(known.begin(), known.end(), item.key()) != known.end()) continue;
    std::string list;
    for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
    error = "unknown key \"" + item.key() + "\"" + (list.empty() ? "" : " (known: " + list + ")");
    return false;
  }
  return true;
}

bool ReadArguments(const json& body, const rules::DocumentRule& rule, Arguments& args,
                   std::string& error) {
  if (!OnlyKeys(body, rule, error)) return false;
  for (const rules::NumberRule& n : rule.numbers) {
    const std::string key(n.field);
    const auto it = body.find(key);
    // Number fields are required, and the first missing or bad one ends the read, so the error
    // names just that key.
    if (it == body.end()) return error = "\"" + key + "\" is missing", false;
    if (!it->is_number()) return error = "\"" + key + "\" must be a number", false;
    const double value = it->get<double>();
    if (std::optional<std::string> fault = rules::CheckNumber(n, value))
      return error = *fault, false;
    args.numbers.push_back(value);
  }
  for (const rules::TextRule& t : rule.texts) {
    const std::string key(t.field);
    const auto it = body.find(key);
    // A missing text field and a non-string one get the same message.
    if (it == body.end() || !it->is_string())
      return error = "\"" + key + "\" must be a string", false;
    const std::string text = it->get<std::string>();
    if (std::optional<std::string> fault = rules::CheckText(t, text)) return error = *fault, false;
    args.texts.push_back(text);
  }
  return true;
}

using Call = std::function<int32_t()> (*)(const Arguments&);

// Builders copy what they need out of the arguments into the closure, so the closure does not
// depend on the Arguments it was made from. OneSum expects the rule's first number field to be the
// amount.
template <auto kCall>
std::function<int32_t()> OneSum(const Arguments& a) {
  return [amount = a.numbers[0]] { return kCall(amount); };
}

template <auto kCall>
std::function<int32_t()> SectionSum(const Arguments& a) {
  // The first number is truncated to a whole section number, e.g. 3.0 becomes 3; the second is the
  // amount.
  return [section = static_cast<uint32_t>(a.numbers[0]), amount = a.numbers[1]] {
    return kCall(section, amount);
  };
}

std::function<int32_t()> Decorated(const Arguments& a) {
  // The text is converted once, when the request is read, not each time the closure runs.
  return [amount = a.numbers[0], ansi = client::ToAnsi(a.texts[0])] {
    DecoratedCheck check{};
    check.amount = amount;
    // The zeroed struct and a copy of at most one byte fewer than the buffer keep the text
    // terminated; longer text is cut at that length.
    std::memcpy(check.text, ansi.data(), std::min(ansi.size(), sizeof check.text - 1));
    return CRCreateDecoratedCheck(&check);
  };
}

std::function<int32_t()> Annul(const Arguments&) {
  return [] { return CRAnnulCheck(); };
}
std::function<int32_t()> ShiftClose(const Arguments&) {
  return [] { return CRCloseSwitch(); };
}

struct Route {
  const char* path;
  DocumentKind id;
  Call call;  // null: a report, run as CRReport of the rule's kind
  Role role;
};

// Paths are what follows /v1/. The receipt entry has no builder because ParseDocumentRequest sends
// that kind to Receipt before the builder is looked at; the other entries without one are reports.
constexpr Route kRoutes[] = {
    {"receipts", DocumentKind::kSaleCheck, nullptr, Role::kCashier},
    {"cash-in", DocumentKind::kCashIn, OneSum<&CRCreateInputCheck>, Role::kCashier},
    {"cash-out", DocumentKind::kCashOut, OneSum<&CRCreateTakeoffCheck>, Role::kCashier},
    {"pack", DocumentKind::kPack, SectionSum<&CRCreatePackCheck>, Role::kCashier},
    {"money-back", DocumentKind::kMoneyBack, SectionSum<&CRCreateMoneyBackCheck>, Role::kCashier},
    {"decorated", DocumentKind::kDecoratedCheck, Decorated, Role::kCashier},
    {"annul", DocumentKind::kAnnul, Annul, Role::kCashier},
    {"reports/x", DocumentKind::kReportX, nullptr, Role::kCashier},
    {"reports/cashiers", DocumentKind::kReportCashiers, nullptr, Role::kSupervisor},
    {"reports/sections", DocumentKind::kReportSections, nullptr, Role::kSupervisor},
    {"reports/hourly", DocumentKind::kReportHourly, nullptr, Role::kSupervisor},
    {"reports/goods", DocumentKind::kReportGoods, nullptr, Role::kSupervisor},
    {"shift/close", DocumentKind::kShiftClose, ShiftClose, Role::kSupervisor},
};

// A receipt's timeout is computed from its parsed lines and replaces the rule's default that the
// caller has already set.
bool Receipt(const json& body, DocumentRequest& d, std::string& error) {
  client::SaleCheck check;
  if (!client::ParseSaleCheck(body, check, error)) return false;
  d.runTimeoutMs = client::SaleCheckRunTimeoutMs(check);
  d.run = [check] { return client::CreateSaleCheck(check); };
  return true;
}

}  // namespace

const std::vector<DocumentPath>& DocumentPaths() {
  // Built once, on the first call, from the route table and in its order.
  static const std::vector<DocumentPath> paths = [] {
    std::vector<DocumentPath> p;
    for (const Route& r : kRoutes) p.push_back({r.path, &rules::Document(r.id), r.role});
    return p;
  }();
  return paths;
}

bool ParseDocumentRequest(const std::string& path, const json& body, DocumentRequest& out,
                          std::string& error) {
  for (const Route& r : kRoutes) {
    if (path != r.path) continue;
    const rules::DocumentRule& rule = rules::Document(r.id);
    // Reset so that nothing from an earlier use of out survives into this request.
    out = DocumentRequest{};
    out.rule = &rule;
    out.runTimeoutMs = rules::RunTimeoutMs(rule);
    if (r.id == DocumentKind::kSaleCheck) return Receipt(body, out, error);
    Arguments args;
    if (!ReadArguments(body, rule, args, error)) return false;
    // Without a builder, the closure runs the report of the rule's reportKind.
    if (r.call != nullptr) {
      out.run = r.call(args);
    } else {
      out.run = [kind = rule.reportKind] { return CRReport(kind); };
    }
    return true;
  }
  error = "no such document: " + path;
  return false;
}

}  // namespace varnolo::service
