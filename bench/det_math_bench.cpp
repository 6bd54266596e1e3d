// The deterministic maths functions next to the C library's, over arguments
// in the ranges the simulation uses. Figures only: nothing here is a test.
#include "core/det_math.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Each benchmark runs one function over the same 4096 pseudo-random arguments, filled in before
// the timed loop so that making them is not measured. The macros wrap our function and the C
// library's in lambdas and hand them to RunUnary or RunBinary, which both draw their input from
// Arguments. The two benchmarks of a pair therefore see identical values and can be compared
// directly. One iteration is a whole pass: 8192 ns an iteration would be 2 ns a call.
constexpr int kArgumentCount = 4096;

// The seed is fixed, so equal bounds give equal arguments in every run.
template <typename T> std::vector<T> Arguments(double low, double high) {
    std::vector<T> arguments;
    uint64_t state = 0x5EED;
    for (int i = 0; i < kArgumentCount; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits, as many as a double's significand holds, scaled into [0, 1). Between
        // -10 and 10 a unit of 0.25 becomes -5. Rounding to T can still land on high itself.
        double unit = static_cast<double>(state >> 11) * 0x1p-53;
        arguments.push_back(static_cast<T>(low + (high - low) * unit));
    }
    return arguments;
}

template <typename T, typename Function>
void RunUnary(benchmark::State& state, Function function, double low, double high) {
    std::vector<T> arguments = Arguments<T>(low, high);
    for (auto _ : state)
        for (T x : arguments) benchmark::DoNotOptimize(function(x));
    // Counts calls, not passes, so the reported rate is calls per second.
    state.SetItemsProcessed(state.iterations() * kArgumentCount);
}

template <typename T, typename Function>
void RunBinary(benchmark::State& state, Function function, double low, double high) {
    std::vector<T> xs = Arguments<T>(low, high);
    // The second operand ignores low and spans -high to high. Both vectors start from the same
    // seed, so equal indices hold the same unit value; reading ys from its end keeps atan2 from
    // getting x equal to y in each pair.
    std::vector<T> ys = Arguments<T>(-high, high);
    for (auto _ : state)
        for (int i = 0; i < kArgumentCount; ++i)
            benchmark::DoNotOptimize(function(xs[i], ys[kArgumentCount - 1 - i]));
    state.SetItemsProcessed(state.iterations() * kArgumentCount);
}

// One pair of benchmarks (ours, the C library's) per function and type.
#define QV_UNARY_BENCH(name, stdName, type, low, high)                                                       \
    void BM_##name##_##type##_dmath(benchmark::State& state) {                                               \
        RunUnary<type>(                                                                                      \
            state, [](type x) { return qv::dmath::name(x); }, low, high);                                    \
    }                                                                                                        \
    void BM_##name##_##type##_std(benchmark::State& state) {                                                 \
        RunUnary<type>(                                                                                      \
            state, [](type x) { return std::stdName(x); }, low, high);                                       \
    }                                                                                                        \
    BENCHMARK(BM_##name##_##type##_dmath);                                                                   \
    BENCHMARK(BM_##name##_##type##_std)

// The type is pasted into the function names, so it must be a single word such as float. The last
// BENCHMARK has no semicolon; the line using the macro supplies it.
#define QV_BINARY_BENCH(name, stdName, type, low, high)                                                      \
    void BM_##name##_##type##_dmath(benchmark::State& state) {                                               \
        RunBinary<type>(                                                                                     \
            state, [](type x, type y) { return qv::dmath::name(x, y); }, low, high);                         \
    }                                                                                                        \
    void BM_##name##_##type##_std(benchmark::State& state) {                                                 \
        RunBinary<type>(                                                                                     \
            state, [](type x, type y) { return std::stdName(x, y); }, low, high);                            \
    }                                                                                                        \
    BENCHMARK(BM_##name##_##type##_dmath);                                                                   \
    BENCHMARK(BM_##name##_##type##_std)

QV_UNARY_BENCH(Sin, sin, float, -10.0, 10.0);
QV_UNARY_BENCH(Sin, sin, double, -10.0, 10.0);
QV_UNARY_BENCH(Cos, cos, float, -10.0, 10.0);
QV_UNARY_BENCH(Cos, cos, double, -10.0, 10.0);
// Stays short of the poles at about 1.5708 either side of zero; tan(1.5) is about 14.1.
QV_UNARY_BENCH(Tan, tan, float, -1.5, 1.5);
QV_UNARY_BENCH(Tan, tan, double, -1.5, 1.5);
QV_UNARY_BENCH(Asin, asin, float, -1.0, 1.0);
QV_UNARY_BENCH(Asin, asin, double, -1.0, 1.0);
QV_UNARY_BENCH(Acos, acos, float, -1.0, 1.0);
QV_UNARY_BENCH(Acos, acos, double, -1.0, 1.0);
QV_UNARY_BENCH(Atan, atan, float, -10.0, 10.0);
QV_UNARY_BENCH(Atan, atan, double, -10.0, 10.0);
// Results run from about 2e-9 to 4.9e8, well inside float's normal range.
QV_UNARY_BENCH(Exp, exp, float, -20.0, 20.0);
QV_UNARY_BENCH(Exp, exp, double, -20.0, 20.0);
// Starts above zero, where the logarithm is finite. The spread is even, so only about one argument
// in a thousand is below 1.
QV_UNARY_BENCH(Log, log, float, 0.001, 1000.0);
QV_UNARY_BENCH(Log, log, double, 0.001, 1000.0);
QV_BINARY_BENCH(Atan2, atan2, float, -10.0, 10.0);
QV_BINARY_BENCH(Atan2, atan2, double, -10.0, 10.0);
// Positive bases keep fractional exponents defined. The largest possible result, 0.01 to the power
// -10, is 1e20 and still fits a float.
QV_BINARY_BENCH(Pow, pow, float, 0.01, 10.0);
QV_BINARY_BENCH(Pow, pow, double, 0.01, 10.0);

} // namespace
