// Opening a large project: 200 screens of 100 elements, about 5 MB of text.
// Besides the time, the most heap a load held at once and the heap the
// project keeps, per MB of content, counted in one load of its own so that
// counting does not slow the timed loads. With and without every element
// class registered.
//   cmake --preset release && cmake --build build/release --target project_read_bench
//   build/release/bin/project_read_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "platform/folders.h"
#include "tools/cinmake/cinmake.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/globals.h"
#include "vistell/core/project_file.h"
#include "vistell/elements/register_elements.h"
#include "vistell/variants/register_list_variants.h"
#include "vistell/variants/register_variants.h"

namespace {

std::atomic<bool> g_counting{false};
// Signed: a block from before counting began may be freed while it runs.
std::atomic<long long> g_heapInUse{0};
std::atomic<long long> g_heapPeak{0};

void* CountedAlloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (!g_counting.load(std::memory_order_relaxed)) return p;
  const auto size = static_cast<long long>(malloc_usable_size(p));
  const long long now = g_heapInUse.fetch_add(size) + size;
  long long peak = g_heapPeak.load();
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void CountedFree(void* p) {
  if (!p) return;
  if (g_counting.load(std::memory_order_relaxed)) g_heapInUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

void* operator new(size_t n) { return CountedAlloc(n); }
void* operator new[](size_t n) { return CountedAlloc(n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }

namespace {

std::string LargeDescription() {
  std::string d = "@model B2A41001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n";
  for (int s = 1; s <= 200; ++s) {
    d += "[Screen]\nID=" + std::to_string(s) + "\nBgColor=65535\nOpenMacroLen=@zeros 64\n";
    for (int e = 0; e < 100; ++e) {
      const int type = 1 + e % 14;
      d += "[Element]\nType=" + std::to_string(type) + "\nSubType=1\nX=" + std::to_string(e * 10 % 1000) +
           "\nY=" + std::to_string(e * 7 % 700) +
           "\nWidth=60\nHeight=30\nStyle=2\nBorderColor=12345\nReadMemLen=2\nReadMemFmt=1\n"
           "ReadVar=0100A0" +
           std::to_string(1000 + e) + "\nWriteMemLen=2\nWriteVar=0100B0" + std::to_string(1000 + e) +
           "\nLevel=1\nFastRefresh=0\n";
      for (int st = 0; st < 1; ++st) {
        d += "[State]\nValue=" + std::to_string(st) +
             "\nFgColor=63488\nBgColor=31\nPictureOffset=-1\nTextOffset=-1\n";
      }
    }
  }
  return d;
}

void ReadLargeProject(benchmark::State& state) {
  cinmake::Project project;
  std::string error;
  if (!cinmake::BuildProject(LargeDescription(), project, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string dir = platform::MakePrivateTempFolder("bench");
  const std::string path = dir + "/large.cin";
  cinmake::WriteProject(project, path, error);
  // Only the load's own blocks count: it frees all it took but what the
  // project keeps. A first load builds what the program keeps for every
  // project (tables, the model database).
  long long peak = 0, kept = 0;
  for (int load = 0; load < 2; ++load) {
    ResetCoreGlobals();
    ResetProjectGlobals();
    g_heapInUse.store(0);
    g_heapPeak.store(0);
    g_counting.store(load == 1);
    {
      CProjectContent content;
      LoadProjectFile(path, {}, content);
      peak = g_heapPeak.load();
      kept = g_heapInUse.load();
    }
    g_counting.store(false);
  }
  for (auto _ : state) {
    ResetCoreGlobals();
    ResetProjectGlobals();
    CProjectContent content;
    const int result = LoadProjectFile(path, {}, content);
    if (result != kProjectLoaded || content.screens.size() != 200) state.SkipWithError(content.error.c_str());
    benchmark::DoNotOptimize(content.screens.data());
  }
  const double megabytes = static_cast<double>(project.content.size()) / (1024.0 * 1024.0);
  state.counters["content_bytes"] = static_cast<double>(project.content.size());
  state.counters["peak_MB_per_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0) / megabytes;
  state.counters["kept_MB_per_MB"] = static_cast<double>(kept) / (1024.0 * 1024.0) / megabytes;
  state.counters["ms_per_MB"] =
      benchmark::Counter(megabytes * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  platform::RemoveTree(dir);
}
// The elements as the factory's fallback makes them when no class is
// registered: the reading itself.
void BM_ReadLargeProject(benchmark::State& state) { ReadLargeProject(state); }
BENCHMARK(BM_ReadLargeProject)->Unit(benchmark::kMillisecond);

// With the element classes registered as the viewer registers them, so each
// element is made as its own class and reads its own keys.
void BM_ReadLargeProjectAsTheViewer(benchmark::State& state) {
  RegisterElementClasses();
  RegisterVariantClasses();
  RegisterListVariantClasses();
  ReadLargeProject(state);
  ClearElementClassRegistry();
}
BENCHMARK(BM_ReadLargeProjectAsTheViewer)->Unit(benchmark::kMillisecond);

}  // namespace
