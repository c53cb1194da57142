// IEEE 754 single and double precision arithmetic in integer operations, for
// a build on a processor without a floating-point unit: every result is the
// one an x86-64 processor's SSE unit gives (rounding to nearest, exact
// halves to even, subnormals kept), bit for bit. Values are their bit
// patterns. A NaN operand gives that NaN, made quiet (the first one where
// both are); an invalid operation (infinity less infinity, zero times
// infinity, zero by zero, infinity by infinity) gives the processor's
// default NaN, negative and quiet.
#pragma once

#include <cstdint>

namespace last10ca::softfloat {

using Single = std::uint32_t;
using Double = std::uint64_t;

Single add(Single a, Single b);
Single subtract(Single a, Single b);
Single multiply(Single a, Single b);
Single divide(Single a, Single b);

Double add(Double a, Double b);
Double subtract(Double a, Double b);
Double multiply(Double a, Double b);
Double divide(Double a, Double b);

enum class Order { less, equal, greater, unordered };
// Zeros of either sign are equal; a NaN is unordered with everything.
Order compare(Single a, Single b);
Order compare(Double a, Double b);

Double widen(Single value);   // exact
Single narrow(Double value);  // rounded

Single single_of(std::int32_t value);
Single single_of(std::uint32_t value);
Single single_of(std::int64_t value);
Single single_of(std::uint64_t value);
Double double_of(std::int32_t value);
Double double_of(std::uint32_t value);
Double double_of(std::int64_t value);
Double double_of(std::uint64_t value);

// Toward zero; a NaN or a value beyond the type's range gives its smallest
// value (0x80000000, 0x8000000000000000), as the processor's conversion does.
std::int32_t int32_of(Single value);
std::int64_t int64_of(Single value);
std::int32_t int32_of(Double value);
std::int64_t int64_of(Double value);

// The C library's floorf, ceilf, fmodf and lroundf, exact as theirs: the
// largest whole number not above the value, the smallest not below it; the
// remainder of a division toward
// zero, with the sign of `value`; the nearest whole number, halves away
// from zero (toward the type's smallest value where it does not fit).
Single floor(Single value);
Single ceil(Single value);
Single fmod(Single value, Single divisor);
std::int32_t lround(Single value);

}  // namespace last10ca::softfloat
