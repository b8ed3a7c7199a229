#pragma once
// The checks every request passes before anything is resolved, opened,
// built or stored, in this order:
//   1. the raw target and the mapped path are written to the console;
//   2. HTTP version (1.0 and 1.1 only: else 505), Host (127.0.0.1:port or
//      localhost:port: else 400), the resource isolation policy
//      (server/http/isolation.hpp: a WebSocket handshake, a foreign Origin,
//      and anything from another site but a top-level GET or HEAD
//      navigation get 403), target form (else 400).

#include <optional>
#include <string_view>

#include "server/answers/reply.hpp"
#include "server/answers/site.hpp"
#include "server/http/isolation.hpp"

namespace leafpress {

// Beast (1.74) hands out its own string_view.
inline std::string_view View(boost::beast::string_view text) { return {text.data(), text.size()}; }

// A field's value, when the request has it.
std::optional<std::string_view> Request_Field(const Request& request, http::field name);

bool Request_IsGetOrHead(const Request& request);

// A request let in: its target's resolved forms (remembered by the site)
// and its origin form, "/path?query".
struct Admitted {
  Admitted() = default;
  Admitted(const Admitted&) = delete;  // `target` may point into `fresh`
  Admitted& operator=(const Admitted&) = delete;
  const ResolvedTarget* target = nullptr;
  std::string_view origin;
  Isolation isolation = Isolation::kOurs;  // ours, or another site's navigation
  ResolvedTarget fresh;  // holds a target too long to be remembered
};

// The refusal of a request that fails a check, or nothing when it passes;
// `admitted` then tells its target.
std::optional<Reply> Request_Admit(const Request& request, Site& site, Admitted& admitted);

}  // namespace leafpress
