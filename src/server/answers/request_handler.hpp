#pragma once
// The request handler: a plain function from a request head to a reply,
// free of sockets, so all of it can be tested without a network.
//
// Order of decisions for one request:
//   1. the checks every request passes (server/answers/admission.hpp):
//      console lines, version, Host, the isolation policy, target form;
//   2. the target's path: query dropped, decoded, NUL refused (400), dot
//      segments resolved, rising above the served folder refused (404);
//   3. where the path leads (server/answers/locate.hpp): outside the served
//      folder is "not found" (404); nothing outside is ever opened or listed;
//   4. what answers it: a regular file is sent; a folder named without its
//      final slash is redirected (301); with --site, the routes of a built
//      site (server/answers/site_routes.hpp); everything else gets the
//      folder index page;
//   5. the conditional-request step (304, 206, 416) over the content chosen,
//      for files and index pages alike, and HEAD's head alone.
// A mode around the handler (live pages) takes part between steps 1 and 2
// (its own paths) and between 4 and 5 (changing the content chosen): see
// Request_Choose and Reply_Finish.

#include "server/answers/admission.hpp"
#include "server/answers/reply.hpp"
#include "server/answers/site.hpp"

namespace leafpress {

// Steps 2 to 4 for an admitted request.
Choice Request_Choose(const Request& request, Site& site, const Admitted& admitted);

// Step 5: the reply to send for a choice (with --cross-origin-isolated, its
// head carries COOP and COEP).
Reply Reply_Finish(const Request& request, const Site& site, Choice choice);

// The reply to one request: all the steps.
Reply Request_Handle(const Request& request, Site& site);

// The reply to a request that could not be read (malformed: 400; head too
// large: 431; body too large: 413). It closes the connection.
Reply Request_Refuse(http::status status);

}  // namespace leafpress
