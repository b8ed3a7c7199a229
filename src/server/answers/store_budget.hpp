#pragma once
// How many index pages that another site chose the path of are stored. A
// page of another site may open ours by a link, and a link to a path that
// names no file is answered with an index page, built and stored; a page
// that keeps navigating a window of its own to made-up paths (or to a
// folder under ever new queries) would fill the work folder, by two pages
// a navigation: after each page it shows, the browser asks for
// /favicon.ico as an image of the page's own origin. Such pages are still
// answered, but at most kPages of them in any kWindow are stored. A person
// clicking links never comes near the bound.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>

#include "server/http/isolation.hpp"

namespace leafpress {

class StoreBudget {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  static constexpr std::size_t kPages = 10;
  static constexpr std::chrono::seconds kWindow{60};

  // What a page may do, asked for when it is about to be stored.
  enum class Spend {
    kStore,         // stored: fewer than kPages were stored in the last kWindow
    kBoundReached,  // not stored, and the first refused since a quiet kWindow
    kNotStored,     // not stored, like others just before it
  };

  // `now` (tests) stands in for the steady clock.
  explicit StoreBudget(Clock now = &std::chrono::steady_clock::now);

  // One page: counted when it may be stored. A run of refusals, each within
  // kWindow of the one before, starts with one kBoundReached.
  //   10 pages at once          => kStore x10
  //   the 11th, 12th at once    => kBoundReached, kNotStored
  //   one kWindow after the 1st => kStore
  Spend SpendOne();

  // SpendOne as a yes or no; the line on `console` (when given) once a run
  // of refusals starts.
  bool MayStore(std::ostream* console);

 private:
  Clock now_;
  std::deque<TimePoint> stored_;  // the last kPages times a page was let through
  std::optional<TimePoint> last_refused_;
};

// Whether the index page asked for so is stored only within the budget:
// another site's navigation, and an image (`Sec-Fetch-Dest`) of our own
// origin, which is how the browser asks for the icon of every page, those
// another site opened included. No index page is ever an image, so no page
// loses more than a stored copy nobody reads.
//   kForeignNavigation, "document" => true
//   kOurs, "image"                 => true
//   kOurs, "document", "", "empty" => false
bool StoreBudget_Covers(Isolation isolation, std::string_view fetch_dest);

}  // namespace leafpress
