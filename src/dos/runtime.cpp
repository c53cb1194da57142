// The runtime of the DOS build, in place of a C library: the memory
// functions, DOS's output, and the helpers that g++ calls in code built
// with -msoft-float and for 64-bit division, each the one of libgcc's names
// and conventions, the arithmetic from softfloat/.
#include "dos/runtime.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "softfloat/softfloat.h"

namespace sf = last10ca::softfloat;

namespace {

// Values pass through these entry points without keeping any state between calls. A float or
// double is reinterpreted as its raw bits, handed to the softfloat routines as an integer pattern,
// and its result reinterpreted back; comparisons go through one mapping to a signed int. All the
// 64-bit divisions and remainders end in one unsigned bit-by-bit routine, with signs taken off
// before it and put back after. The DOS calls at the end load registers for interrupt 0x21 or read
// through a segment register.
sf::Single bits(float value) {
  return std::bit_cast<sf::Single>(value);
}
sf::Double bits(double value) {
  return std::bit_cast<sf::Double>(value);
}
float single(sf::Single value) {
  return std::bit_cast<float>(value);
}
double twice(sf::Double value) {
  return std::bit_cast<double>(value);
}

// libgcc's comparisons: 0 for equal, below 0 for less, above 0 for greater,
// and for unordered the answer that makes the comparison false.
int ordering(sf::Order order, int unordered) {
  switch (order) {
    case sf::Order::less:
      return -1;
    case sf::Order::equal:
      return 0;
    case sf::Order::greater:
      return 1;
    // Reached for Order::unordered, when an operand is a NaN; each caller passes the value that
    // suits its own test against 0.
    default:
      return unordered;
  }
}

// The negation is done unsigned because the lowest int64 has no positive counterpart: -2^63 gives
// 2^63 here, where a signed negation would overflow.
std::uint64_t magnitude(std::int64_t value) {
  return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

}  // namespace

extern "C" {

// --- memory -------------------------------------------------------------------

void* memcpy(void* to, const void* from, std::size_t size) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  while (size-- != 0) *out++ = *in++;
  return to;
}

void* memmove(void* to, const void* from, std::size_t size) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  // An ascending copy is right when the target lies below the source, as each byte is read before
  // it is overwritten. This relies on the memcpy above going upward, so a change of its direction
  // would break overlapping moves. Otherwise the loop below copies from the last byte down.
  if (out < in) return memcpy(to, from, size);
  while (size-- != 0) out[size] = in[size];
  return to;
}

void* memset(void* to, int byte, std::size_t size) {
  auto* out = static_cast<unsigned char*>(to);
  while (size-- != 0) *out++ = static_cast<unsigned char>(byte);
  return to;
}

int memcmp(const void* a, const void* b, std::size_t size) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (; size != 0; --size, ++x, ++y) {
    // Bytes compare as unsigned, so 0x80 ranks above 0x7f whatever the signedness of char.
    if (*x != *y) return *x < *y ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* text, int byte, std::size_t size) {
  const auto* at = static_cast<const unsigned char*>(text);
  for (; size != 0; --size, ++at) {
    // The sought value is cut to a byte first, so a negative char passed as an int still matches.
    if (*at == static_cast<unsigned char>(byte)) return const_cast<unsigned char*>(at);
  }
  return nullptr;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// --- soft-float -----------------------------------------------------------------

float __addsf3(float a, float b) {
  return single(sf::add(bits(a), bits(b)));
}
float __subsf3(float a, float b) {
  return single(sf::subtract(bits(a), bits(b)));
}
float __mulsf3(float a, float b) {
  return single(sf::multiply(bits(a), bits(b)));
}
float __divsf3(float a, float b) {
  return single(sf::divide(bits(a), bits(b)));
}
float __negsf2(float a) {
  // Only the sign bit flips. Subtracting from 0 would turn 0 into +0 instead of -0.
  return single(bits(a) ^ 0x80000000u);
}
double __adddf3(double a, double b) {
  return twice(sf::add(bits(a), bits(b)));
}
double __subdf3(double a, double b) {
  return twice(sf::subtract(bits(a), bits(b)));
}
double __muldf3(double a, double b) {
  return twice(sf::multiply(bits(a), bits(b)));
}
double __divdf3(double a, double b) {
  return twice(sf::divide(bits(a), bits(b)));
}
double __negdf2(double a) {
  return twice(bits(a) ^ 0x8000000000000000u);
}

int __eqsf2(float a, float b) {
  return ordering(sf::compare(bits(a), bits(b)), 1);
}
// The caller tests for a result other than 0, so the 1 for unordered makes a NaN unequal to
// everything, itself included.
int __nesf2(float a, float b) {
  return ordering(sf::compare(bits(a), bits(b)), 1);
}
// The caller tests for a result below 0, so unordered must give a positive number.
int __ltsf2(float a, float b) {
  return ordering(sf::compare(bits(a), bits(b)), 1);
}
int __lesf2(float a, float b) {
  return ordering(sf::compare(bits(a), bits(b)), 1);
}
// The caller tests for a result above 0, so unordered must be negative here; the 1 used for
// less-than would make a NaN count as greater.
int __gtsf2(float a, float b) {
  return ordering(sf::compare(bits(a), bits(b)), -1);
}
int __gesf2(float a, float b) {
  return ordering(sf::compare(bits(a), bits(b)), -1);
}
int __unordsf2(float a, float b) {
  return sf::compare(bits(a), bits(b)) == sf::Order::unordered ? 1 : 0;
}
int __eqdf2(double a, double b) {
  return ordering(sf::compare(bits(a), bits(b)), 1);
}
int __nedf2(double a, double b) {
  return ordering(sf::compare(bits(a), bits(b)), 1);
}
int __ltdf2(double a, double b) {
  return ordering(sf::compare(bits(a), bits(b)), 1);
}
int __ledf2(double a, double b) {
  return ordering(sf::compare(bits(a), bits(b)), 1);
}
int __gtdf2(double a, double b) {
  return ordering(sf::compare(bits(a), bits(b)), -1);
}
int __gedf2(double a, double b) {
  return ordering(sf::compare(bits(a), bits(b)), -1);
}
int __unorddf2(double a, double b) {
  return sf::compare(bits(a), bits(b)) == sf::Order::unordered ? 1 : 0;
}

double __extendsfdf2(float a) {
  return twice(sf::widen(bits(a)));
}
float __truncdfsf2(double a) {
  return single(sf::narrow(bits(a)));
}
float __floatsisf(std::int32_t a) {
  return single(sf::single_of(a));
}
float __floatunsisf(std::uint32_t a) {
  return single(sf::single_of(a));
}
float __floatdisf(std::int64_t a) {
  return single(sf::single_of(a));
}
float __floatundisf(std::uint64_t a) {
  return single(sf::single_of(a));
}
double __floatsidf(std::int32_t a) {
  return twice(sf::double_of(a));
}
double __floatunsidf(std::uint32_t a) {
  return twice(sf::double_of(a));
}
double __floatdidf(std::int64_t a) {
  return twice(sf::double_of(a));
}
double __floatundidf(std::uint64_t a) {
  return twice(sf::double_of(a));
}
std::int32_t __fixsfsi(float a) {
  return sf::int32_of(bits(a));
}
std::int64_t __fixsfdi(float a) {
  return sf::int64_of(bits(a));
}
std::int32_t __fixdfsi(double a) {
  return sf::int32_of(bits(a));
}
std::int64_t __fixdfdi(double a) {
  return sf::int64_of(bits(a));
}
// To unsigned, defined for values from 0 below 2^32: the 64-bit conversion
// holds them all.
std::uint32_t __fixunssfsi(float a) {
  return static_cast<std::uint32_t>(sf::int64_of(bits(a)));
}
std::uint32_t __fixunsdfsi(double a) {
  // 3000000000.0 is past the int32 limit of 2147483647 but fits an int64, and the cast keeps its
  // low 32 bits unchanged.
  return static_cast<std::uint32_t>(sf::int64_of(bits(a)));
}

float floorf(float value) {
  return single(sf::floor(bits(value)));
}
float ceilf(float value) {
  return single(sf::ceil(bits(value)));
}
float fmodf(float value, float divisor) {
  return single(sf::fmod(bits(value), bits(divisor)));
}
long lroundf(float value) {
  return sf::lround(bits(value));
}

// --- 64-bit division --------------------------------------------------------------

// The quotient and remainder, one bit at a time (a division by 0 gives all
// ones and the dividend).
std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor, std::uint64_t* rest) {
  if (divisor == 0) {
    if (rest != nullptr) *rest = dividend;
    return ~std::uint64_t{0};
  }
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
  // Long division in base 2, written without the 64-bit / and % operators, which would call back
  // into these helpers. For 13 / 3 the low bits 1101 make the remainder 1, then 3 (taken off,
  // quotient bit 2 set), 0 and 1: quotient 4, rest 1.
  for (int bit = 63; bit >= 0; --bit) {
    // The shift loses no bit: before the last step the remainder is at most the dividend's top 63
    // bits, so it stays below 2^63 even for a divisor above that.
    remainder = (remainder << 1) | ((dividend >> bit) & 1);
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  if (rest != nullptr) *rest = remainder;
  return quotient;
}

std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) {
  return __udivmoddi4(dividend, divisor, nullptr);
}

std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor) {
  std::uint64_t rest = 0;
  __udivmoddi4(dividend, divisor, &rest);
  return rest;
}

// Toward zero; the remainder has the dividend's sign.
std::int64_t __divdi3(std::int64_t dividend, std::int64_t divisor) {
  const std::uint64_t quotient = __udivmoddi4(magnitude(dividend), magnitude(divisor), nullptr);
  // The quotient is negated when just one operand is negative: -7 / 2 divides 7 by 2 and turns 3
  // into -3.
  return static_cast<std::int64_t>((dividend < 0) != (divisor < 0) ? 0 - quotient : quotient);
}

std::int64_t __moddi3(std::int64_t dividend, std::int64_t divisor) {
  std::uint64_t rest = 0;
  __udivmoddi4(magnitude(dividend), magnitude(divisor), &rest);
  // The divisor's sign plays no part: -7 % 2 gives -1 and 7 % -2 gives 1.
  return static_cast<std::int64_t>(dividend < 0 ? 0 - rest : rest);
}

int __popcountsi2(std::uint32_t value) {
  int count = 0;
  // Each pass clears the lowest set bit, so the loop runs once per set bit: 12 becomes 8, then 0,
  // for a count of 2.
  for (; value != 0; value &= value - 1) ++count;
  return count;
}

int __popcountdi2(std::uint64_t value) {
  return __popcountsi2(static_cast<std::uint32_t>(value)) +
         __popcountsi2(static_cast<std::uint32_t>(value >> 32));
}

}  // extern "C"

namespace last10ca::dos {

long write_handle(std::uint16_t handle, const char* data, std::size_t size) {
  long written = 0;
  while (size > 0) {
    // The count goes to DOS in the 16-bit CX, so longer data is split: 70000 bytes go as 32768,
    // 32768 and 4464.
    const std::uint16_t part = size > 0x8000 ? 0x8000 : static_cast<std::uint16_t>(size);
    std::uint16_t result = 0;
    std::uint8_t failed = 0;
    // Function 0x40 takes the handle in BX and the data at DS:DX, so the buffer must lie in the
    // first 64 KB of the data segment. The carry flag reports an error and is saved before other
    // code can change it. The memory clobber makes the compiler store the buffer's bytes before
    // DOS reads them.
    asm volatile("int $0x21\n\tsetc %1"
                 : "=a"(result), "=qm"(failed)
                 : "a"(std::uint16_t{0x4000}), "b"(handle), "c"(part),
                   "d"(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(data)))
                 : "memory", "cc");
    // An error gives -1 even when earlier parts were already written.
    if (failed != 0) return -1;
    written += result;
    // DOS took fewer bytes than asked without an error, as on a full disk; the caller sees this as
    // a total below size.
    if (result < part) break;
    data += part;
    size -= part;
  }
  return written;
}

void end_program(std::uint8_t code) {
  // Function 0x4c goes in AH and the exit code in AL.
  asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4c00 | code)));
  __builtin_unreachable();
}

std::uint8_t far_byte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t byte = 0;
  // FS carries the segment so that DS, which the rest of the program addresses its data through,
  // stays as it is. The offset is bound to BX because 16-bit addressing accepts only a few
  // registers as a base.
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(byte) : "r"(segment), "b"(offset));
  return byte;
}

}  // namespace last10ca::dos
