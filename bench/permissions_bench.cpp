/*
 * Times resolve_access for a local origin on one shared permission set: two commands asked from
 * the label "main", then the first of them again from "main2".
 */
#include <benchmark/benchmark.h>

#include <string_view>

#include "permissions/access.hpp"

namespace {

using namespace kelvo::permissions;

const PermissionSet& shipped() {
  // Built on the first call, which comes before the timed loop, so building it is not measured.
  // The dereference requires make_permission_set to have succeeded.
  static const PermissionSet set = *make_permission_set();
  return set;
}

void resolve(benchmark::State& state, std::string_view identifier) {
  const PermissionSet& set = shipped();
  const OriginClass local = OriginClass::local();
  for (auto _ : state) {
    KeptEntries kept = resolve_access(set, identifier, "main", "main", local);
    // Keeps the compiler from dropping a result that nothing reads.
    benchmark::DoNotOptimize(kept);
  }
}

void BM_AccessAdmitted(benchmark::State& state) { resolve(state, "plugin:window|set_theme"); }
void BM_AccessRefusedUnlisted(benchmark::State& state) { resolve(state, "plugin:window|set_title"); }

void BM_AccessRefusedLabel(benchmark::State& state) {
  const PermissionSet& set = shipped();
  const OriginClass local = OriginClass::local();
  for (auto _ : state) {
    KeptEntries kept = resolve_access(set, "plugin:window|set_theme", "main2", "main2", local);
    benchmark::DoNotOptimize(kept);
  }
}

BENCHMARK(BM_AccessAdmitted);
BENCHMARK(BM_AccessRefusedUnlisted);
BENCHMARK(BM_AccessRefusedLabel);

}  // namespace

BENCHMARK_MAIN();
