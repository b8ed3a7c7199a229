/*
 * Limits how many pages are stored to kPages in any sliding kWindow. It keeps the times of the
 * pages let through and the time of the last refusal. MayStore wraps SpendOne and writes one
 * console line at the start of each run of refusals.
 */
#include "server/answers/store_budget.hpp"

#include <utility>

namespace leafpress {

StoreBudget::StoreBudget(Clock now) : now_(std::move(now)) {}

StoreBudget::Spend StoreBudget::SpendOne() {
  const TimePoint now = now_();
  while (!stored_.empty() && now - stored_.front() >= kWindow) stored_.pop_front();
  if (stored_.size() < kPages) {
    stored_.push_back(now);
    return Spend::kStore;
  }
  // Said once for a navigation loop however long it lasts: only a refusal
  // after a quiet window is news.
  const bool first = !last_refused_ || now - *last_refused_ >= kWindow;
  last_refused_ = now;
  return first ? Spend::kBoundReached : Spend::kNotStored;
}

bool StoreBudget::MayStore(std::ostream* console) {
  const Spend spend = SpendOne();
  if (spend == Spend::kBoundReached && console != nullptr) {
    *console << "More than " << kPages
             << " index pages a minute opened by other sites or asked for as images: "
                "they are answered, but no longer stored\n";
  }
  return spend == Spend::kStore;
}

bool StoreBudget_Covers(Isolation isolation, std::string_view fetch_dest) {
  return isolation == Isolation::kForeignNavigation || fetch_dest == "image";
}

}  // namespace leafpress
