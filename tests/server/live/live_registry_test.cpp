// What pages loaded and which open pages depend on each file: the reverse
// index against a walk of the graph, the needs it reports, its byte bound.

#include "server/live/live_registry.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace leafpress {
namespace {

using Needs = LiveRegistry::Needs;
const auto kNow = std::chrono::steady_clock::now();

std::wstring FileOf(const std::wstring& key) { return L"/srv/" + key; }

// The graph as it was walked before the index: from each open page, what it
// loaded and what those loaded in turn.
struct Walk {
  std::map<std::wstring, std::set<std::wstring>> loads;
  std::set<std::wstring> open;

  // For each key, the open pages that reach it.
  std::map<std::wstring, std::set<std::wstring>> Openers() const {
    std::map<std::wstring, std::set<std::wstring>> openers;
    for (const std::wstring& page : open) {
      std::vector<std::wstring> todo{page};
      std::set<std::wstring> seen{page};
      while (!todo.empty()) {
        const std::wstring next = todo.back();
        todo.pop_back();
        openers[next].insert(page);
        const auto found = loads.find(next);
        if (found == loads.end()) continue;
        for (const std::wstring& loaded : found->second) {
          if (seen.insert(loaded).second) todo.push_back(loaded);
        }
      }
    }
    return openers;
  }
};

TEST(LiveRegistry, TellsTheSamePagesAsAWalkOfTheGraph) {
  std::mt19937 random(7);
  const auto key = [&](int count) { return L"k" + std::to_wstring(random() % count) + L".htm"; };
  LiveRegistry registry;
  Walk walk;
  std::set<std::wstring> keys;
  // Loads, streams opening and closing, in a random order, cycles included.
  for (int step = 0; step < 3000; ++step) {
    const int what = static_cast<int>(random() % 10);
    if (what < 7) {
      const std::wstring from = key(60), loaded = key(60);
      if (from == loaded) continue;
      registry.Served(from, FileOf(from), {}, kNow);
      registry.Loaded(from, loaded, FileOf(loaded), false);
      walk.loads[from].insert(loaded);
      keys.insert(from);
      keys.insert(loaded);
    } else if (what < 9) {
      const std::wstring page = key(60);
      if (walk.open.insert(page).second) registry.Open(page);
      keys.insert(page);
    } else if (!walk.open.empty()) {
      const std::wstring page = *walk.open.begin();
      walk.open.erase(page);
      registry.Close(page);
    }
    if (step % 100 != 0) continue;
    const auto openers = walk.Openers();
    for (const std::wstring& known : keys) {
      SCOPED_TRACE(std::string(known.begin(), known.end()) + " at step " + std::to_string(step));
      const auto found = openers.find(known);
      EXPECT_EQ(registry.OpenersOf(known), found == openers.end() ? std::set<std::wstring>{} : found->second);
    }
  }
}

TEST(LiveRegistry, NeedsFollowOpenPages) {
  LiveRegistry registry;
  registry.Served(L"page.htm", FileOf(L"page.htm"), {}, kNow);
  EXPECT_EQ(registry.Loaded(L"page.htm", L"a.css", FileOf(L"a.css"), true), Needs{});  // nobody listens
  EXPECT_EQ(registry.Open(L"page.htm"),
            (Needs{{FileOf(L"page.htm"), false, true}, {FileOf(L"a.css"), false, true}}));
  EXPECT_EQ(registry.Open(L"page.htm"), Needs{});  // a second tab
  // A sheet's import, learnt while the page listens.
  EXPECT_EQ(registry.Loaded(L"a.css", L"b.css", FileOf(L"b.css"), true),
            (Needs{{FileOf(L"b.css"), false, true}}));
  EXPECT_EQ(registry.Loaded(L"a.css", L"b.css", FileOf(L"b.css"), true), Needs{});  // known
  EXPECT_EQ(registry.Close(L"page.htm"), Needs{});
  const Needs released = registry.Close(L"page.htm");
  EXPECT_EQ(std::set<std::wstring>({released[0].path, released[1].path, released[2].path}),
            (std::set<std::wstring>{FileOf(L"page.htm"), FileOf(L"a.css"), FileOf(L"b.css")}));
  for (const auto& need : released) EXPECT_FALSE(need.needed);

  // An index page needs the folder it lists.
  registry.Served(L"docs/", {}, L"/srv/docs", kNow);
  EXPECT_EQ(registry.Open(L"docs/"), (Needs{{L"/srv/docs", true, true}}));
}

TEST(LiveRegistry, WhatAPageIsTold) {
  LiveRegistry registry;
  registry.Served(L"page.htm", FileOf(L"page.htm"), {}, kNow);
  registry.Loaded(L"page.htm", L"a.css", FileOf(L"a.css"), true);
  registry.Loaded(L"a.css", L"b.css", FileOf(L"b.css"), true);
  registry.Loaded(L"page.htm", L"app.js", FileOf(L"app.js"), false);
  registry.Served(L"docs/", {}, L"/srv/docs", kNow);
  registry.Open(L"page.htm");
  registry.Open(L"docs/");
  struct Row {
    const wchar_t* page;
    std::vector<std::wstring> changed;
    bool reload;
    std::set<std::wstring> sheets;
  };
  const Row rows[] = {
      {L"page.htm", {FileOf(L"a.css")}, false, {L"a.css"}},
      {L"page.htm", {FileOf(L"b.css"), FileOf(L"a.css")}, false, {L"a.css", L"b.css"}},
      {L"page.htm", {FileOf(L"app.js")}, true, {}},
      {L"page.htm", {FileOf(L"page.htm")}, true, {}},
      {L"page.htm", {FileOf(L"other.css"), L"/srv/docs/new.htm"}, false, {}},
      {L"docs/", {L"/srv/docs/new.htm"}, true, {}},
      {L"docs/", {L"/srv/docs"}, true, {}},                // the folder itself (polled, gone)
      {L"docs/", {L"/srv/docs/sub/deeper.htm"}, false, {}},  // not a name in it
      {L"docs/", {FileOf(L"a.css")}, false, {}},
  };
  for (const Row& row : rows) {
    LiveRegistry::Told told;
    for (const std::wstring& path : row.changed) registry.Tell(row.page, path, told);
    EXPECT_EQ(told.reload, row.reload) << row.page << L" " << row.changed[0];
    EXPECT_EQ(told.sheets, row.sheets);
  }
}

// A page can ask for anything with any Referer of ours: what is kept stays
// within its bytes, and what open pages need stays.
TEST(LiveRegistry, BytesStayBounded) {
  constexpr std::size_t kMost = 1 << 20;
  LiveRegistry registry(kMost);
  registry.Served(L"open.htm", FileOf(L"open.htm"), {}, kNow);
  registry.Loaded(L"open.htm", L"kept.css", FileOf(L"kept.css"), true);
  registry.Open(L"open.htm");
  // Each load costs some 16 KB: unbounded, the registry would hold 160 MB.
  const std::wstring long_name(2000, L'x');
  for (int page = 0; page < 100; ++page) {
    const std::wstring from = L"p" + std::to_wstring(page) + L".htm";
    registry.Served(from, FileOf(from), {}, kNow);
    for (int load = 0; load < 100; ++load) {
      const std::wstring key = long_name + std::to_wstring(load);
      registry.Loaded(from, key, FileOf(key), false);
    }
    ASSERT_LE(registry.Bytes(), kMost);
  }
  EXPECT_EQ(registry.OpenersOf(L"kept.css"), std::set<std::wstring>{L"open.htm"});
  registry.Close(L"open.htm");
}

}  // namespace
}  // namespace leafpress
