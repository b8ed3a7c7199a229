// Speed of the element tree: writing a page as text and searching a tree.
// The "per_link" and "per_element" counters give the time per element; they
// should stay level as the page grows (linear cost).

#include <benchmark/benchmark.h>

#include <string>

#include "html/htmout.hpp"
#include "html/xml_e.hpp"

namespace leafpress {
namespace {

// An index-like page: html(head(meta, title), body(a, br, a, br, ...)).
Xml_E PageWithLinks(int64_t links) {
  Xml_E head(L"head");
  head.AddChild(HtmOut::charset_UTF_8());
  head.AddChild(HtmOut::title(L"bench"));
  Xml_E body(L"body");
  body.AddChild(HtmOut::a_parent());
  for (int64_t i = 0; i < links; ++i) {
    body.AddChild(HtmOut::a(L"page_" + std::to_wstring(i) + L".htm"));
    body.AddChild(HtmOut::br());
  }
  Xml_E html = HtmOut::html();
  html.AddChild(head);
  html.AddChild(body);
  return html;
}

benchmark::Counter TimePer(int64_t count) {
  return benchmark::Counter(static_cast<double>(count),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PageToText(benchmark::State& state) {
  const int64_t links = state.range(0);
  const Xml_E page = PageWithLinks(links);
  std::size_t length = 0;
  for (auto _ : state) {
    const std::wstring text = page.ToText();
    length = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["per_link"] = TimePer(links);
  state.counters["chars"] = static_cast<double>(length);
}
BENCHMARK(BM_PageToText)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A tree of about `elements` elements, two levels below the root:
// root(g0(e, e, ...), g1(...), ...), 100 elements per group.
Xml_E TreeOf(int64_t elements) {
  Xml_E root(L"root");
  for (int64_t group = 0; group < elements / 100; ++group) {
    Xml_E g(L"g");
    for (int i = 0; i < 99; ++i) g.AddChild(Xml_E(L"e"));
    root.AddChild(g);
  }
  return root;
}

// The search costs the size times the depth, since every level copies its children.
void BM_GetElementMiss(benchmark::State& state) {
  const int64_t elements = state.range(0);
  const Xml_E tree = TreeOf(elements);
  for (auto _ : state) {
    Xml_E found = tree.GetElement(L"absent");
    benchmark::DoNotOptimize(found);
  }
  state.counters["per_element"] = TimePer(elements);
}
BENCHMARK(BM_GetElementMiss)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The last element of a flat body of 10,000 links.
void BM_GetElementLastOfFlat(benchmark::State& state) {
  const int64_t elements = state.range(0);
  Xml_E body(L"body");
  for (int64_t i = 1; i < elements; ++i) body.AddChild(Xml_E(L"a"));
  body.AddChild(Xml_E(L"last"));
  for (auto _ : state) {
    Xml_E found = body.GetElement(L"last");
    benchmark::DoNotOptimize(found);
  }
  state.counters["per_element"] = TimePer(elements);
}
BENCHMARK(BM_GetElementLastOfFlat)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace leafpress
