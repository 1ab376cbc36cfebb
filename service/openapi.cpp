/*
 * Builds the service's OpenAPI 3.0.3 description as one nlohmann::json value. The fixed GET routes
 * are written out by hand. Each entry of DocumentPaths() adds one POST, whose body schema is
 * derived from its rule's number and text limits, so the published limits follow the rule tables.
 * Responses point by $ref at schemas declared once under components, and a global bearer
 * requirement covers every operation except those that clear it.
 */
#include "openapi.h"

#include <cctype>
#include <string>

#include "api_limits.h"
#include "document_requests.h"
#include "rulebook.h"

namespace varnolo::service {

using nlohmann::json;

namespace {

// Ref("Error") gives {"$ref": "#/components/schemas/Error"}. Any name passed here needs a matching
// key in the schemas that OpenApiDocument declares.
json Ref(const char* name) { return json{{"$ref", std::string("#/components/schemas/") + name}}; }

// A response object whose JSON body is the named component schema.
json Answer(const char* description, const char* schema) {
  return json{{"description", description},
              {"content", {{"application/json", {{"schema", Ref(schema)}}}}}};
}

// This set is shared by every document POST. 409, 422, 502 and 503 carry a DocumentResult rather
// than an Error, so a client can read registered and the other result fields even when nothing was
// printed.
json DocumentResponses() {
  return json{
      {"200", Answer("On the control tape (a replayed key answers what it answered first)",
                     "DocumentResult")},
      {"400", Answer("No Idempotency-Key, or the body is not JSON", "Error")},
      {"401", Answer("No or wrong bearer token", "Error")},
      {"403", Answer("The document needs the supervisor's token (role: supervisor)", "Error")},
      {"409", Answer("Refused by the register's state; nothing registered", "DocumentResult")},
      {"422",
       Answer("Arguments refused, or the key was used for another request", "DocumentResult")},
      {"429", Answer("Too many requests; see Retry-After", "Error")},
      {"502", Answer("Whether it was registered is unknown (registered: null)", "DocumentResult")},
      {"503", Answer("The register does not answer or the queue is full; nothing registered; "
                     "see Retry-After",
                     "DocumentResult")}};
}

// A rule with 0 decimals is published as an integer and any other as a number. low and high become
// the bounds, and RangeText supplies the human-readable range.
json NumberSchema(const rules::NumberRule& n) {
  return json{{"type", n.decimals == 0 ? "integer" : "number"},
              {"minimum", n.low},
              {"maximum", n.high},
              {"description", std::string(n.meaning) + ": " + rules::RangeText(n)}};
}

json TextSchema(const rules::TextRule& t) {
  // A digits-only rule allows exactly maxBytes digits or an empty string. With maxBytes 13, for
  // instance, the pattern is ^([0-9]{13})?$.
  if (t.digits)
    return json{{"type", "string"},
                {"pattern", "^([0-9]{" + std::to_string(t.maxBytes) + "})?$"},
                {"description", std::to_string(t.maxBytes) + " digits, or empty"}};
  return json{{"type", "string"},
              {"maxLength", t.maxBytes},
              {"description", "up to " + std::to_string(t.maxBytes) +
                                  " characters, each one the register can print (code page 866)"}};
}

// A document's body: exactly its rule's arguments, all required.
json BodySchema(const rules::DocumentRule& rule) {
  // A document without arguments returns null, and DocumentPost then leaves out requestBody
  // altogether.
  if (rule.numbers.empty() && rule.texts.empty()) return nullptr;
  json schema{{"type", "object"},
              {"additionalProperties", false},
              {"required", json::array()},
              {"properties", json::object()}};
  // The required list follows the rule's order, with number fields first and then text fields.
  // additionalProperties false rejects any field the rule does not name.
  for (const rules::NumberRule& n : rule.numbers) {
    schema["required"].push_back(n.field);
    schema["properties"][std::string(n.field)] = NumberSchema(n);
  }
  for (const rules::TextRule& t : rule.texts) {
    schema["required"].push_back(t.field);
    schema["properties"][std::string(t.field)] = TextSchema(t);
  }
  return schema;
}

// A receipt: the sale check's lines and payment, as `varnolo sell --file` reads them.
json ReceiptSchema() {
  using namespace rules;
  // The quantity's maximum comes from kLinePieces, and the description names both ranges. One
  // schema cannot make the bound depend on the pieces flag.
  json quantity = NumberSchema(kLineQuantity);
  quantity["maximum"] = kLinePieces.high;
  quantity["description"] = std::string(kLineQuantity.meaning) + ": " + RangeText(kLineQuantity) +
                            "; with pieces: " + RangeText(kLinePieces);
  // Only price is required on a line. Every other field may be left out, and unnamed fields are
  // rejected.
  const json line{{"type", "object"},
                  {"additionalProperties", false},
                  {"required", json::array({"price"})},
                  {"properties",
                   {{"quantity", quantity},
                    {"price", NumberSchema(kLinePrice)},
                    {"section", NumberSchema(kLineSection)},
                    {"tax", NumberSchema(kLineTax)},
                    {"discount", NumberSchema(kLineDiscount)},
                    {"raise", NumberSchema(kLineRaise)},
                    {"name", TextSchema(kLineName)},
                    {"barcode", TextSchema(kLineBarcode)},
                    {"pieces", {{"type", "boolean"}}}}}};
  // A receipt needs between 1 and kMaxCheckLines lines. paid and nonCash are optional.
  return json{
      {"type", "object"},
      {"additionalProperties", false},
      {"required", json::array({"lines"})},
      {"properties",
       {{"lines",
         {{"type", "array"}, {"minItems", 1}, {"maxItems", kMaxCheckLines}, {"items", line}}},
        {"paid", NumberSchema(kCheckPaid)},
        {"nonCash", {{"type", "boolean"}}}}}};
}

// "reports/x" -> "printReportsX": a name for generated clients.
std::string OperationId(const std::string& verb, const std::string& path) {
  // The verb is kept as given. Each path character after a separator, or at the start, is
  // upper-cased, and separators are dropped. For example, "print" with "reports/x" gives
  // "printReportsX", and "get" with "open-status" gives "getOpenStatus".
  std::string id = verb;
  bool upper = true;
  for (char c : path) {
    if (c == '/' || c == '-') {
      upper = true;
      continue;
    }
    id += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return id;
}

json DocumentPost(const std::string& path, const std::string& summary, const json& schema) {
  // Every document POST requires an Idempotency-Key header whose length is limited to
  // kMaxKeyBytes.
  json op{{"summary", summary},
          {"operationId", OperationId("print", path)},
          {"parameters",
           json::array({{{"name", "Idempotency-Key"},
                         {"in", "header"},
                         {"required", true},
                         {"schema", {{"type", "string"}, {"maxLength", kMaxKeyBytes}}}}})},
          {"responses", DocumentResponses()}};
  // The body is marked required only when the document has a schema.
  if (!schema.is_null())
    op["requestBody"] = {{"required", true},
                         {"content", {{"application/json", {{"schema", schema}}}}}};
  return json{{"post", op}};
}

// parameters defaults to an empty array, so routes without query parameters still list the key.
// Every GET advertises 401, 403 and 503 alike.
json Get(const char* path, const char* summary, const char* schema,
         json parameters = json::array()) {
  return json{{"get",
               {{"summary", summary},
                {"operationId", OperationId("get", path)},
                {"parameters", parameters},
                {"responses",
                 {{"200", Answer("The data", schema)},
                  {"401", Answer("No or wrong bearer token", "Error")},
                  {"403", Answer("Needs the supervisor's token (role: supervisor)", "Error")},
                  {"503", Answer("The register does not answer", "Error")}}}}}};
}

// A page anybody may read: counts, never a key or a document.
json OpenGet(const char* path, const char* summary, const char* mediaType, json schema) {
  // The empty security array overrides the document-wide bearer requirement, so these routes need
  // no token. Only 200 and 429 are listed.
  return json{
      {"get",
       {{"summary", summary},
        {"operationId", OperationId("get", path)},
        {"security", json::array()},
        {"responses",
         {{"200",
           {{"description", summary}, {"content", {{mediaType, {{"schema", std::move(schema)}}}}}}},
          {"429", Answer("Too many requests; see Retry-After", "Error")}}}}}};
}

// A query parameter typed as an integer. Ranges such as 1-8 appear only in the description text.
json Query(const char* name, const char* description) {
  return json{{"name", name},
              {"in", "query"},
              {"description", description},
              {"schema", {{"type", "integer"}}}};
}

// Every integer is int64. A nullable integer gets the 3.0-style nullable flag, not a type array.
json Integer(const char* description, bool nullable = false) {
  json j{{"type", "integer"}, {"format", "int64"}, {"description", description}};
  if (nullable) j["nullable"] = true;
  return j;
}

// The control tape as the register numbers it, with the service's name for the
// tape itself so that a reader's place survives the tape being closed.
json TapeSchema() {
  // next, closedTape and closedTapes are optional, so a plain page carries only the four required
  // fields.
  return json{
      {"type", "object"},
      {"required", json::array({"journal", "tape", "tapeCount", "entries"})},
      {"properties",
       {{"journal", Integer("the service journal's name (see /v1/journal)")},
        {"tape", Integer("the current tape's name: when the service first saw it, ms since 1970; "
                         "a closed tape is never named again")},
        {"tapeCount", Integer("entries on the current tape")},
        {"entries", {{"type", "array"}, {"items", {{"type", "object"}}}}},
        {"next", Integer("the next entry to ask for, when more are there")},
        {"closedTape",
         {{"type", "object"},
          {"description", "the tape asked for, closed since; its entries are gone"},
          {"properties",
           {{"tape", Integer("the closed tape")},
            {"lastCount", Integer("the most entries the service saw on it", true)}}}}},
        {"closedTapes",
         {{"type", "array"},
          {"description",
           "the tape asked for and every tape named after it and closed since, oldest first"},
          {"items",
           {{"type", "object"},
            {"properties",
             {{"tape", Integer("a closed tape")},
              {"lastCount", Integer("the most entries the service saw on it", true)}}}}}}}}}};
}

json JournalSchema() {
  // The journal schema lists no required fields. Each entry's nullable fields cover entries still
  // in flight that lack a result, a count after or a finish time.
  return json{
      {"type", "object"},
      {"properties",
       {{"journal",
         Integer("this journal's name: when it was made, ms since 1970; another name means a "
                 "journal started anew, whose seq starts again")},
        {"entries",
         {{"type", "array"},
          {"items",
           {{"type", "object"},
            {"properties",
             {{"seq", Integer("journal order; an entry still in flight may yet be dropped")},
              {"key", {{"type", "string"}}},
              {"document", {{"type", "string"}}},
              {"state", {{"type", "string"}, {"enum", json::array({"in flight", "answered"})}}},
              {"httpStatus", Integer("the answer's status")},
              {"result", Integer("the library's result", true)},
              {"registered", {{"type", "boolean"}, {"nullable", true}}},
              {"tape", Integer("the tape the counts are of (see /v1/tape)")},
              {"tapeCountBefore", Integer("entries before the document", true)},
              {"tapeCountAfter", Integer("entries after it", true)},
              {"startedMs", Integer("sent, ms since 1970")},
              {"finishedMs", Integer("answered, ms since 1970", true)},
              {"settledBy", {{"type", "string"}}},
              {"request", {{"type", "object"}}},
              {"response",
               {{"type", "object"},
                {"nullable", true},
                {"description", "the answer given"}}}}}}}}}}}};
}

}  // namespace

json OpenApiDocument(const char* version, const std::string& serverUrl) {
  // Each .c_str() points into a temporary string that lives until the end of the full expression,
  // which lasts until Get has copied it into the json.
  json paths{
      {"/v1/status",
       Get("status", "The register's line, the queue and the last documents", "Status")},
      {"/v1/totals", Get("totals", "The trade totals", "Totals",
                         json::array({Query("cashier", "one cashier's (1-8)"),
                                      Query("section", "one section's (1-16)")}))},
      {"/v1/tape",
       Get("tape",
           ("Control tape entries (at most " + std::to_string(kMaxTapeEntriesPerRequest) +
            " per request; supervisor)")
               .c_str(),
           "Tape",
           json::array({Query("tape",
                              "the tape the entries are asked of, as a former answer named it; "
                              "when it was closed since, the answer names it in closedTape and "
                              "starts the current tape from its first entry"),
                        Query("from", "first entry, from 1"), Query("to", "last entry")}))},
      {"/v1/journal",
       Get("journal", "The service's journal in journal order (supervisor)", "Journal",
           json::array(
               {Query("after", "entries after this seq"),
                Query("limit",
                      ("at most " + std::to_string(kMaxJournalEntriesPerRequest)).c_str())}))},
      {"/status.json",
       OpenGet("open-status", "The line, the queue and the last documents without their keys",
               "application/json", Ref("Status"))},
      {"/metrics", OpenGet("metrics", "Counts in the Prometheus text format", "text/plain",
                           json{{"type", "string"}})},
  };
  // The sale check's body comes from ReceiptSchema rather than from its rule's argument lists.
  // Every other document's body is built by BodySchema.
  for (const DocumentPath& d : DocumentPaths()) {
    std::string summary =
        "Print the " + std::string(d.rule->title) + " (" + std::string(d.rule->function) + ")";
    const json body =
        d.rule->id == rules::DocumentKind::kSaleCheck ? ReceiptSchema() : BodySchema(*d.rule);
    // Supervisor-only documents are marked only in the summary text; the security requirement
    // stays the same bearer scheme.
    if (d.role == Role::kSupervisor) summary += "; supervisor";
    paths["/v1/" + d.path] = DocumentPost(d.path, summary, body);
  }
  // Status and Totals are published as bare objects, with no property list.
  const json object{{"type", "object"}};
  // The top-level security entry makes bearer the default for every operation that does not set
  // its own.
  return json{
      {"openapi", "3.0.3"},
      {"info",
       {{"title", "varnolo-service"},
        {"version", version},
        {"description",
         "A fiscal register on the network. Every document request carries an Idempotency-Key: "
         "a key is printed at most once, and a repeated key is answered from the journal. "
         "A cashier's token may print the till's documents and the X report and read status "
         "and totals; the supervisor's may do everything."},
        {"license", {{"name", "MIT"}, {"url", "https://opensource.org/licenses/MIT"}}}}},
      {"servers", json::array({{{"url", serverUrl}, {"description", "this service"}}})},
      {"security", json::array({{{"bearer", json::array()}}})},
      {"paths", paths},
      {"components",
       {{"securitySchemes", {{"bearer", {{"type", "http"}, {"scheme", "bearer"}}}}},
        {"schemas",
         {{"Error", {{"type", "object"}, {"properties", {{"error", {{"type", "string"}}}}}}},
          {"DocumentResult",
           {{"type", "object"},
            {"properties",
             {{"document", {{"type", "string"}}},
              {"key", {{"type", "string"}}},
              {"result", {{"type", "integer"}, {"nullable", true}}},
              {"message", {{"type", "string"}}},
              {"registered", {{"type", "boolean"}, {"nullable", true}}},
              {"tapeCountBefore", {{"type", "integer"}, {"nullable", true}}},
              {"tapeCountAfter", {{"type", "integer"}, {"nullable", true}}},
              {"verdict", {{"type", "string"}}},
              {"settledBy", {{"type", "string"}}},
              {"replayed", {{"type", "boolean"}}}}}}},
          {"Status", object},
          {"Totals", object},
          {"Tape", TapeSchema()},
          {"Journal", JournalSchema()}}}}}};
}

}  // namespace varnolo::service
