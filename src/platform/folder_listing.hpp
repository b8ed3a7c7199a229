#pragma once
// A folder listing held compactly: every name in one buffer, in the units
// the system delivers (UTF-8 bytes on Linux, UTF-16 units on Windows), and
// per entry only where its name lies and what the listing tells of it. A
// folder of 100,000 entries takes some 25 bytes an entry, not a text and a
// heap block of its own for each name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_order.hpp"

namespace leafpress::platform {

#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativeName = std::basic_string_view<NativeChar>;

// A name as the system delivered it, as a text (on Linux bytes that are not
// UTF-8 become escaped bytes, see text/utf8.hpp).
std::wstring NameText(NativeName name);

// True when the name's units are ordered as its text's characters: UTF-8
// that decodes without an escaped byte; UTF-16 always.
//   "abc" => true    "\xC3\xA9" => true    "a\xFF" => false
bool NameOrderedAsUnits(NativeName name);

template <typename Facts>
class FolderListing {
 public:
  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }

  // The name of entry i as the system delivered it, and as a text.
  NativeName NativeNameOf(std::size_t i) const {
    return NativeName(names_).substr(slots_[i].span.begin, slots_[i].span.length);
  }
  std::wstring Name(std::size_t i) const { return NameText(NativeNameOf(i)); }
  const Facts& FactsOf(std::size_t i) const { return slots_[i].facts; }
  // The bytes its names and entries take, room to grow included.
  std::size_t HeldBytes() const {
    return names_.capacity() * sizeof(NativeChar) + slots_.capacity() * sizeof(Slot);
  }

  // For the backends: empties the listing, adds one entry (a name of more
  // than 65,535 units, which no file system gives, is left out), gives
  // back the room to grow, and puts the entries in the listing order.
  void Clear() {
    names_.clear();
    slots_.clear();
  }
  void Add(NativeName name, const Facts& facts) {
    if (name.size() > UINT16_MAX) return;
    const NameSpan span{static_cast<uint32_t>(names_.size()), static_cast<uint16_t>(name.size()),
                        NameOrderedAsUnits(name)};
    names_.append(name);
    slots_.push_back({span, facts});
  }
  // Lets go of the room to grow: each buffer taken anew at its size.
  void ShrinkToFit() {
    names_.shrink_to_fit();
    slots_.shrink_to_fit();
  }
  void Sort() {
    SortByName(slots_, NativeName(names_), [](NativeName name) { return NameText(name); });
  }

  // Keeps the entries for which keep(name, facts) is true, in their order.
  template <typename Keep>
  void KeepIf(Keep keep) {
    std::erase_if(slots_, [&](const Slot& slot) {
      return !keep(NativeName(names_).substr(slot.span.begin, slot.span.length), slot.facts);
    });
  }

 private:
  struct Slot {
    NameSpan span;
    Facts facts;
  };
  std::basic_string<NativeChar> names_;
  std::vector<Slot> slots_;
};

}  // namespace leafpress::platform
