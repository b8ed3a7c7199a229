#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <string>

#include "fs/path_text.hpp"
#include "text/strings.hpp"

namespace leafpress {
namespace {

// glibc hands blocks above 32 MiB straight back to the kernel, so every
// iteration of the 1,000,000-text join would pay for faulting in a fresh
// 40 MiB mapping. Keeping freed memory in the heap makes every size measure
// the same thing: the join itself.
#if defined(__GLIBC__)
const bool kHeapKept = [] {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();
#endif

// Time per element, so sizes compare directly.
void CountPerElement(benchmark::State& state, int64_t elements) {
  state.SetItemsProcessed(state.iterations() * elements);
  state.counters["per_element"] = benchmark::Counter(
      static_cast<double>(elements), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

StringList ShortTexts(int64_t count) {
  StringList texts;
  texts.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) texts.push_back(L"item" + std::to_wstring(i % 1000));
  return texts;
}

void BM_StringJoin(benchmark::State& state) {
  const StringList texts = ShortTexts(state.range(0));
  for (auto _ : state) {
    std::wstring joined = String_Join(texts, L", ");
    benchmark::DoNotOptimize(joined);
  }
  CountPerElement(state, state.range(0));
}
BENCHMARK(BM_StringJoin)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// A long path with mixed and doubled separators and a final one.
std::wstring LongPath(int64_t components) {
  std::wstring path = L"C:";
  for (int64_t i = 0; i < components; ++i) path += (i % 3 == 0 ? L"\\\\dir" : L"/dir") + std::to_wstring(i % 100);
  return path + L"\\";
}

void BM_PathNormalize(benchmark::State& state) {
  const std::wstring path = LongPath(state.range(0));
  for (auto _ : state) {
    std::wstring tidy = Path_Normalize(path, L'\\');
    benchmark::DoNotOptimize(tidy);
  }
  CountPerElement(state, state.range(0));
}
BENCHMARK(BM_PathNormalize)->Arg(64)->Arg(4'096)->Arg(65'536)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace leafpress
