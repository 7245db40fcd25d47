// Message sending against plain C++ calls, in one run.
//
//   build/bin/bench-send [--benchmark_repetitions=5 ...]
//
// Sends are built without the debug type check (as a release product is).
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include "runtime/ClassDef.h"
#include "StandardFlags.h"
#include "substrate/Substrate.h"

namespace {

class Target : public NSObject {
  RT_DECLARE_CLASS(Target, NSObject)
 public:
  int value() { return value_; }
  Ref<NSObject> echo(id arg) { return arg; }
  int hooked() { return value_; }
  int value_ = 1;
};
RT_DEFINE_CLASS(Target) {
  b.method<&Target::value>("value");
  b.method<&Target::echo>("echo:");
  b.method<&Target::hooked>("hooked");
}

int (*origHooked)(id, SEL);
int hookHooked(id self, SEL cmd) { return origHooked(self, cmd) + 1; }

struct Base {
  virtual ~Base() = default;
  virtual int value() = 0;
};
struct Derived : Base {
  int v = 1;
  int value() override { return v; }
};
struct Other : Base {
  int value() override { return 2; }
};
// Which class the virtual call meets is decided at run time, so the compiler
// cannot turn the call into a direct one.
__attribute__((noinline)) Base* makeBase(bool other) {
  if (other) return new Other;
  return new Derived;
}
__attribute__((noinline)) int directCall(Derived* d) { return d->v; }

void BM_CppDirectCall(benchmark::State& state) {
  Derived d;
  for (auto _ : state) benchmark::DoNotOptimize(directCall(&d));
}
BENCHMARK(BM_CppDirectCall);

void BM_CppVirtualCall(benchmark::State& state) {
  Base* b = makeBase(state.max_iterations == 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(b->value());
  }
  delete b;
}
BENCHMARK(BM_CppVirtualCall);

void BM_CachedSend(benchmark::State& state) {
  auto t = make<Target>();
  SEL s = sel("value");
  NSObject* obj = t.get();
  for (auto _ : state) {
    benchmark::DoNotOptimize(obj);
    benchmark::DoNotOptimize(msg<int>(obj, s));
  }
}
BENCHMARK(BM_CachedSend);

void BM_SendObjectArgObjectResult(benchmark::State& state) {
  auto t = make<Target>();
  auto arg = make<NSObject>();
  SEL s = sel("echo:");
  for (auto _ : state) {
    auto r = msg<id>(t, s, arg);
    benchmark::DoNotOptimize(r.get());
  }
}
BENCHMARK(BM_SendObjectArgObjectResult);

void BM_HookedSendCallingOriginal(benchmark::State& state) {
  static bool hooked = MSHookMessageEx(Target::runtimeClass(), sel("hooked"), &hookHooked, &origHooked);
  auto t = make<Target>();
  SEL s = sel("hooked");
  if (!hooked || msg<int>(t, s) != 2) state.SkipWithError("hook not installed");
  for (auto _ : state) benchmark::DoNotOptimize(msg<int>(t, s));
}
BENCHMARK(BM_HookedSendCallingOriginal);

// Sends from N threads while one more thread keeps adding and hooking methods of
// another class: throughput per thread should stay flat (no global lock on sends).
std::atomic<bool> gHookerRunning{false};
std::thread gHooker;

int answerOne(id, SEL) { return 1; }

void BM_SendsWhileAnotherClassIsHooked(benchmark::State& state) {
  if (state.thread_index() == 0) {
    gHookerRunning = true;
    gHooker = std::thread([] {
      Class other = objc_allocateClassPair(NSObject::runtimeClass(), "HookedElsewhere", 0);
      objc_registerClassPair(other);
      for (long i = 0; gHookerRunning.load(std::memory_order_relaxed); ++i) {
        std::string name = "m" + std::to_string(i % 4096);
        IMP old = nullptr;
        if (!class_addMethod(other, sel(name.c_str()), reinterpret_cast<IMP>(&answerOne), "i@:"))
          MSHookMessageEx(other, sel(name.c_str()), reinterpret_cast<IMP>(&answerOne), &old);
      }
    });
  }
  auto t = make<Target>();
  SEL s = sel("value");
  NSObject* obj = t.get();
  for (auto _ : state) {
    benchmark::DoNotOptimize(obj);
    benchmark::DoNotOptimize(msg<int>(obj, s));
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    gHookerRunning = false;
    gHooker.join();
  }
}
BENCHMARK(BM_SendsWhileAnotherClassIsHooked)->Threads(1)->Threads(8)->UseRealTime();

constexpr const char* kUsage =
    "usage: bench-send [--benchmark_filter=REGEX] [--benchmark_repetitions=N] [--benchmark_format=console|json|csv] "
    "[--benchmark_...]\n"
    "Message sending against plain C++ calls. The flags are Google Benchmark's;\n"
    "--benchmark_list_tests=true lists the benchmarks.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto done = bench::answerHelpOrVersion(argc, argv, "bench-send", kUsage)) return *done;
  benchmark::Initialize(&argc, argv);
  if (argc > 1) return bench::usageError("bench-send", std::string("unknown argument ") + argv[1], kUsage);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
