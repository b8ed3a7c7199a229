#pragma once
// What each page loaded, and which open pages depend on each file: the pure
// state of live mode, with no sockets, no system calls and no clock of its
// own (the caller gives the times).
//
// A page, and everything it loaded, is known by its key: its path below the
// served folder, resolved (Target_RelativePath). A key may name a file (its
// resolved path) and, for an index page, the folder it lists. What a key
// loaded is an edge from it to the loaded key; a style sheet's own loads
// are edges from the sheet, so pages depend on what their sheets import.
//
// An open page (one with an event stream) depends on every key it reaches.
// That is kept up to date as edges are added and streams open and close (a
// reverse index), so that a request costs a lookup, never a walk of the
// graph; a walk happens only when a stream opens or closes, or an edge is
// new. The files and folders open pages depend on are reported as they
// become needed and as they stop being so, for the watcher.
//
// Memory is bounded by bytes: past kLiveRegistryBytes, keys no open page
// depends on are forgotten; if that is not enough, new ones are not kept.

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/live/live_limits.hpp"

namespace leafpress {

class LiveRegistry {
 public:
  using Clock = std::chrono::steady_clock;

  // Paths that became needed or stopped being so: files, and the folders
  // index pages list (`folder`).
  struct Need {
    std::wstring path;
    bool folder = false;
    bool needed = true;
    bool operator==(const Need&) const = default;
  };
  using Needs = std::vector<Need>;

  // What an open page is to be told about changed paths.
  struct Told {
    bool reload = false;
    std::set<std::wstring> sheets;  // keys of style sheets it links, to re-fetch
  };

  explicit LiveRegistry(std::size_t most_bytes = kLiveRegistryBytes,
                        std::size_t loads_per_key = kLiveLoadsPerPage);

  // A page was answered at `now`: its resolved file (empty for an index
  // page) and, for an index page, the folder it lists, resolved.
  Needs Served(const std::wstring& key, const std::wstring& file, const std::wstring& listed,
               Clock::time_point now);
  // `from` loaded `key`, whose resolved file is `file`; `stylesheet` when it
  // was asked for as a style sheet.
  Needs Loaded(const std::wstring& from, const std::wstring& key, const std::wstring& file,
               bool stylesheet);
  // A stream for page `key` opened, or closed.
  Needs Open(const std::wstring& key);
  Needs Close(const std::wstring& key);

  // The resolved file of a key, when known (saves resolving it again).
  const std::wstring* FileOf(const std::wstring& key) const;
  // When the page was last answered, when known.
  std::optional<Clock::time_point> ServedAt(const std::wstring& key) const;
  // The files an open page depends on (its own included), and the folders
  // its index pages list.
  std::vector<std::wstring> FilesOf(const std::wstring& page) const;

  // What open page `page` is to be told when `path` changed: a file it
  // depends on, or a name in (or the status of) a folder it lists.
  void Tell(const std::wstring& page, const std::wstring& path, Told& told) const;

  // The open pages that depend on a key (tests and numbers).
  std::set<std::wstring> OpenersOf(const std::wstring& key) const;
  std::size_t Bytes() const { return bytes_; }
  std::size_t Keys() const { return nodes_.size(); }

 private:
  struct Node {
    const std::wstring* key = nullptr;
    std::wstring file;
    std::wstring listed;
    bool stylesheet = false;
    std::optional<Clock::time_point> served_at;
    unsigned streams = 0;
    std::unordered_set<Node*> loads, loaded_by;
    std::unordered_set<Node*> openers;  // open pages that reach this one
  };

  Node* Find(const std::wstring& key) const;
  Node& Make(const std::wstring& key);
  std::size_t CostOfNew(const std::wstring& key) const;
  bool Room(std::size_t more);
  void Forget();
  void SetFile(Node& node, const std::wstring& file, Needs& needs);
  void SetListed(Node& node, const std::wstring& listed, Needs& needs);
  // Every node `from` reaches, itself included.
  std::vector<Node*> Reach(Node& from) const;
  void AddOpener(Node& node, Node& page, Needs& needs);
  void RemoveOpener(Node& node, Node& page, Needs& needs);
  void Index(Node& node, bool add);
  static void Report(const Node& node, bool needed, Needs& needs);
  static std::size_t CostOf(const std::wstring& text);

  std::size_t most_bytes_;
  std::size_t loads_per_key_;
  std::size_t bytes_ = 0;
  std::unordered_map<std::wstring, Node> nodes_;  // nodes stay where they are as it grows
  std::unordered_map<std::wstring, std::unordered_set<Node*>> by_file_;
  std::size_t bytes_after_forget_ = 0;  // forgetting again only once it grew
};

}  // namespace leafpress
