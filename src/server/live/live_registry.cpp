/*
 * Keeps a graph of what live mode has served: one node per key, holding the file it came from or
 * the folder it lists, the nodes it loaded and those that loaded it, and the open pages that reach
 * it. Served and Loaded add what is learned, while Open and Close count a page's event streams and
 * spread that page as an opener over everything it reaches through loads. Each change returns
 * Needs, which name a file or listed folder that has gained its first opener or lost its last. A
 * running byte estimate caps growth, and Forget drops only nodes with neither openers nor streams.
 * Tell turns a changed path into a reload or a sheet swap for one open page.
 */
#include "server/live/live_registry.hpp"

namespace leafpress {

namespace {

// What one entry costs, beyond its text: a node of the map and its sets, an
// element of a set (an edge each way, an opener).
constexpr std::size_t kNodeCost = 320;
// Each edge is stored twice, in `loads` of one node and in `loaded_by` of the other, so it costs
// two set elements.
constexpr std::size_t kEdgeCost = 2 * 48;
constexpr std::size_t kOpenerCost = 48;

// Everything before the last '/', or empty when there is none: L"a/b/c" gives L"a/b".
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

LiveRegistry::LiveRegistry(std::size_t most_bytes, std::size_t loads_per_key)
    : most_bytes_(most_bytes), loads_per_key_(loads_per_key) {}

std::size_t LiveRegistry::CostOf(const std::wstring& text) { return text.size() * sizeof(wchar_t); }

LiveRegistry::Node* LiveRegistry::Find(const std::wstring& key) const {
  const auto found = nodes_.find(key);
  return found == nodes_.end() ? nullptr : const_cast<Node*>(&found->second);
}

std::size_t LiveRegistry::CostOfNew(const std::wstring& key) const {
  // A known key adds nothing; a new one adds the same sum that Make adds and Forget takes back.
  return Find(key) != nullptr ? 0 : kNodeCost + 2 * CostOf(key);
}

LiveRegistry::Node& LiveRegistry::Make(const std::wstring& key) {
  if (Node* known = Find(key)) return *known;
  const auto made = nodes_.try_emplace(key).first;
  // The node points at its own key inside the map, so Tell and OpenersOf can name a node without
  // storing the key a second time.
  made->second.key = &made->first;
  bytes_ += kNodeCost + 2 * CostOf(key);
  return made->second;
}

bool LiveRegistry::Room(std::size_t more) {
  if (bytes_ + more <= most_bytes_) return true;
  // Forget runs only once bytes have grown by a quarter of the cap since the last Forget, or when
  // the baseline is 0 (before any Forget, or after a Close). With a 16 MiB cap and 10 MiB left
  // after the last Forget, the next one waits until 14 MiB.
  if (bytes_ >= bytes_after_forget_ + most_bytes_ / 4 || bytes_after_forget_ == 0) Forget();
  return bytes_ + more <= most_bytes_;
}

// Keys no open page depends on are cheap to learn again: they go, and with
// them the edges kept keys had to them.
void LiveRegistry::Forget() {
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    Node& node = it->second;
    // A node that an open page reaches, or that has streams of its own, is kept.
    if (!node.openers.empty() || node.streams != 0) {
      ++it;
      continue;
    }
    // Both ends of each edge are removed, so no kept node holds a pointer to the node erased
    // below.
    for (Node* loaded : node.loads) loaded->loaded_by.erase(&node);
    for (Node* from : node.loaded_by) from->loads.erase(&node);
    bytes_ -= (node.loads.size() + node.loaded_by.size()) * kEdgeCost;
    Index(node, false);
    // A forgotten node has no openers, so no opener cost is taken back here.
    bytes_ -= kNodeCost + 2 * CostOf(it->first) + CostOf(node.file) + CostOf(node.listed);
    it = nodes_.erase(it);
  }
  // The baseline against which Room measures growth.
  bytes_after_forget_ = bytes_;
}

void LiveRegistry::Index(Node& node, bool add) {
  if (node.file.empty()) return;
  if (add) {
    by_file_[node.file].insert(&node);
    return;
  }
  const auto found = by_file_.find(node.file);
  if (found == by_file_.end()) return;
  found->second.erase(&node);
  // Empty sets are removed, so by_file_ keeps only files that some node still has.
  if (found->second.empty()) by_file_.erase(found);
}

void LiveRegistry::Report(const Node& node, bool needed, Needs& needs) {
  if (!node.file.empty()) needs.push_back({node.file, false, needed});
  if (!node.listed.empty()) needs.push_back({node.listed, true, needed});
}

void LiveRegistry::SetFile(Node& node, const std::wstring& file, Needs& needs) {
  if (node.file == file) return;
  const bool open = !node.openers.empty();
  // For a node that an open page reaches, the old file stops being needed and the new one becomes
  // needed; an unchanged file changes nothing.
  if (open && !node.file.empty()) needs.push_back({node.file, false, false});
  Index(node, false);
  bytes_ += CostOf(file);
  bytes_ -= CostOf(node.file);
  node.file = file;
  Index(node, true);
  if (open && !file.empty()) needs.push_back({file, false, true});
}

void LiveRegistry::SetListed(Node& node, const std::wstring& listed, Needs& needs) {
  if (node.listed == listed) return;
  const bool open = !node.openers.empty();
  if (open && !node.listed.empty()) needs.push_back({node.listed, true, false});
  bytes_ += CostOf(listed);
  bytes_ -= CostOf(node.listed);
  node.listed = listed;
  if (open && !listed.empty()) needs.push_back({listed, true, true});
}

std::vector<LiveRegistry::Node*> LiveRegistry::Reach(Node& from) const {
  std::vector<Node*> reached{&from};
  // A breadth-first walk over `loads` that includes `from`. `seen` stops cycles, such as two pages
  // that load each other, from looping.
  std::unordered_set<Node*> seen{&from};
  for (std::size_t next = 0; next < reached.size(); ++next) {
    for (Node* loaded : reached[next]->loads) {
      if (seen.insert(loaded).second) reached.push_back(loaded);
    }
  }
  return reached;
}

void LiveRegistry::AddOpener(Node& node, Node& page, Needs& needs) {
  if (!node.openers.insert(&page).second) return;
  bytes_ += kOpenerCost;
  // Only a node's first opener makes its file and folder needed, and only the last one to leave
  // makes them unneeded.
  if (node.openers.size() == 1) Report(node, true, needs);
}

void LiveRegistry::RemoveOpener(Node& node, Node& page, Needs& needs) {
  if (node.openers.erase(&page) == 0) return;
  bytes_ -= kOpenerCost;
  if (node.openers.empty()) Report(node, false, needs);
}

LiveRegistry::Needs LiveRegistry::Served(const std::wstring& key, const std::wstring& file,
                                         const std::wstring& listed, Clock::time_point now) {
  Needs needs;
  // Room first: forgetting moves no node, but removes those it forgets.
  if (!Room(CostOfNew(key) + CostOf(file) + CostOf(listed))) {
    if (Node* known = Find(key)) known->served_at = now;
    return needs;
  }
  Node& node = Make(key);
  node.served_at = now;
  // An empty file leaves the node's file as it was, while `listed` is always set, and an empty
  // value clears it.
  if (!file.empty()) SetFile(node, file, needs);
  SetListed(node, listed, needs);
  return needs;
}

LiveRegistry::Needs LiveRegistry::Loaded(const std::wstring& from, const std::wstring& key,
                                         const std::wstring& file, bool stylesheet) {
  Needs needs;
  if (from == key) return needs;
  // What a page asks for again is known: a lookup, no walk.
  Node* page = Find(from);
  Node* known = Find(key);
  // A load already recorded with the same file only refreshes whether it is a style sheet.
  if (page != nullptr && known != nullptr && known->file == file && page->loads.contains(known)) {
    known->stylesheet = stylesheet;
    return needs;
  }
  // A page at its limit learns no new loads; loads it already has still refresh above.
  if (page != nullptr && page->loads.size() >= loads_per_key_) return needs;
  if (!Room(CostOfNew(from) + CostOfNew(key) + CostOf(file) + kEdgeCost)) return needs;
  Node& referrer = Make(from);
  Node& loaded = Make(key);
  loaded.stylesheet = stylesheet;
  SetFile(loaded, file, needs);
  if (!referrer.loads.insert(&loaded).second) return needs;
  loaded.loaded_by.insert(&referrer);
  bytes_ += kEdgeCost;
  if (referrer.openers.empty()) return needs;
  const std::vector<Node*> reached = Reach(loaded);
  // Every opener of the referrer now also reaches all that the loaded node reaches. The openers
  // are copied first because, in a cycle, AddOpener can insert into `referrer.openers` itself.
  for (Node* opener : std::vector<Node*>(referrer.openers.begin(), referrer.openers.end())) {
    for (Node* node : reached) AddOpener(*node, *opener, needs);
  }
  return needs;
}

LiveRegistry::Needs LiveRegistry::Open(const std::wstring& key) {
  Needs needs;
  // Streams are few (kLiveStreams): their pages are kept whatever the bytes.
  Node* page = &Make(key);
  // Only a page's first stream spreads it as an opener; later streams only count.
  if (++page->streams > 1) return needs;
  for (Node* node : Reach(*page)) AddOpener(*node, *page, needs);
  return needs;
}

LiveRegistry::Needs LiveRegistry::Close(const std::wstring& key) {
  Needs needs;
  Node* page = Find(key);
  // An unknown page, or one with no streams, changes nothing; only the last stream to close
  // removes the page as an opener.
  if (page == nullptr || page->streams == 0 || --page->streams > 0) return needs;
  for (Node* node : Reach(*page)) RemoveOpener(*node, *page, needs);
  bytes_after_forget_ = 0;  // what it held may go now
  return needs;
}

const std::wstring* LiveRegistry::FileOf(const std::wstring& key) const {
  const Node* node = Find(key);
  return node != nullptr && !node->file.empty() ? &node->file : nullptr;
}

std::optional<LiveRegistry::Clock::time_point> LiveRegistry::ServedAt(const std::wstring& key) const {
  const Node* node = Find(key);
  return node != nullptr ? node->served_at : std::nullopt;
}

std::vector<std::wstring> LiveRegistry::FilesOf(const std::wstring& page) const {
  std::vector<std::wstring> files;
  Node* node = Find(page);
  if (node == nullptr) return files;
  for (const Node* reached : Reach(*node)) {
    if (!reached->file.empty()) files.push_back(reached->file);
    if (!reached->listed.empty()) files.push_back(reached->listed);
  }
  return files;
}

void LiveRegistry::Tell(const std::wstring& page, const std::wstring& path, Told& told) const {
  Node* open = Find(page);
  if (open == nullptr) return;
  if (const auto found = by_file_.find(path); found != by_file_.end()) {
    for (const Node* node : found->second) {
      if (!node->openers.contains(open)) continue;
      // A style sheet other than the page itself is swapped by its key; a change to the page
      // itself, or to any other file, reloads it.
      if (node->stylesheet && node != open) {
        told.sheets.insert(*node->key);
      } else {
        told.reload = true;
      }
    }
  }
  // An index page: a name made or removed in its folder, or the folder's
  // own change (polled, or gone), which stands for its names.
  if (!open->listed.empty() && (path == open->listed || FolderOf(path) == open->listed)) {
    told.reload = true;
  }
}

std::set<std::wstring> LiveRegistry::OpenersOf(const std::wstring& key) const {
  std::set<std::wstring> keys;
  if (const Node* node = Find(key)) {
    for (const Node* opener : node->openers) keys.insert(*opener->key);
  }
  return keys;
}

}  // namespace leafpress
