// The service's HTTP interface described as OpenAPI 3, served at
// /v1/openapi.json.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace varnolo::service {

// `serverUrl`: where this service answers, e.g. "https://192.168.1.20:8700".
nlohmann::json OpenApiDocument(const char* version,
                               const std::string& serverUrl = "http://127.0.0.1:8700");

}  // namespace varnolo::service
