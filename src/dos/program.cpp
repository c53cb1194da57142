// What a DOS program has besides arithmetic (runtime.cpp): the command line
// as argc and argv, the heap with operator new and delete, and the C++
// library's failures, which end the run as "Out of memory". The heap is the
// part of the data segment between the program's data and its stack
// (src/dos/dos.ld): pointers are 16-bit offsets into that one segment.
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/error.h"
#include "dos/runtime.h"

extern "C" {
extern char __heap_start[];
extern char __heap_end[];
}

namespace {

// --- the heap -----------------------------------------------------------------

// Blocks one after another, each a header of its size in bytes (itself
// included, a multiple of 4) with the lowest bit set while it is in use.
// Free neighbours join as an allocation walks over them.
using Header = std::uint32_t;
constexpr Header kInUse = 1;
constexpr std::size_t kSmallest = 2 * sizeof(Header);

struct Heap {
  char* start = nullptr;
  char* end = nullptr;
  // Kept back for the end of a run that ran out: its message needs memory.
  void* reserve = nullptr;
};
Heap heap;

Header& header_at(char* block) {
  return *reinterpret_cast<Header*>(block);
}

std::size_t size_of(char* block) {
  return header_at(block) & ~kInUse;
}

bool in_use(char* block) {
  return (header_at(block) & kInUse) != 0;
}

void start_heap() {
  heap.start = __heap_start;
  heap.end = __heap_end;
  header_at(heap.start) = static_cast<Header>(heap.end - heap.start);
}

void* allocate(std::size_t size) {
  if (size > 0xffff) return nullptr;
  std::size_t needed = (size + sizeof(Header) + 3) & ~std::size_t{3};
  if (needed < kSmallest) needed = kSmallest;
  for (char* block = heap.start; block < heap.end; block += size_of(block)) {
    if (in_use(block)) continue;
    for (char* next = block + size_of(block); next < heap.end && !in_use(next);
         next = block + size_of(block)) {
      header_at(block) += static_cast<Header>(size_of(next));
    }
    const std::size_t free = size_of(block);
    if (free < needed) continue;
    if (free - needed >= kSmallest) {
      header_at(block + needed) = static_cast<Header>(free - needed);
    } else {
      needed = free;
    }
    header_at(block) = static_cast<Header>(needed) | kInUse;
    return block + sizeof(Header);
  }
  return nullptr;
}

void release(void* data) {
  if (data == nullptr) return;
  header_at(static_cast<char*>(data) - sizeof(Header)) &= ~kInUse;
}

// The reserve goes, and the run ends as out of memory; should the ending
// itself run out, it ends with the line alone.
[[noreturn]] void out_of_memory() {
  static bool ending = false;
  if (ending) dos_end_out_of_memory();
  ending = true;
  release(heap.reserve);
  heap.reserve = nullptr;
  last10ca::fail(last10ca::kOutOfMemory, "");
}

void* allocate_or_end(std::size_t size) {
  if (heap.start == nullptr) {
    start_heap();
    heap.reserve = allocate(1024);
  }
  void* data = allocate(size);
  if (data == nullptr) out_of_memory();
  return data;
}

// Aligned blocks keep the block that holds them just before them.
void* allocate_aligned(std::size_t size, std::size_t alignment) {
  char* block = static_cast<char*>(allocate_or_end(size + alignment + sizeof(void*)));
  const auto at = reinterpret_cast<std::uintptr_t>(block + sizeof(void*));
  char* aligned = reinterpret_cast<char*>((at + alignment - 1) & ~(alignment - 1));
  reinterpret_cast<char**>(aligned)[-1] = block;
  return aligned;
}

void release_aligned(void* data) {
  if (data != nullptr) release(static_cast<char**>(data)[-1]);
}

// --- the command line ----------------------------------------------------------

// The program segment prefix holds the command tail at 80h: its length,
// then its bytes.
char arguments[128];
char program_name[] = "LAST10CA";

std::uint8_t psp_byte(std::uint16_t offset) {
  return last10ca::dos::far_byte(dos_psp_segment, offset);
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

// A program that does not end failed runs itself (the test programs) ends
// them so.
[[gnu::weak]] void last10ca::end_run(const RunError&) {
  dos_end_out_of_memory();
}

extern "C" {

void dos_end_out_of_memory() {
  constexpr char kLine[] = "last10ca: Out of memory\r\n";
  last10ca::dos::write_handle(2, kLine, sizeof kLine - 1);
  last10ca::dos::end_program(1);
}

std::uint16_t dos_psp_segment = 0;
int dos_argc = 0;
char* dos_argv[64];

// The tail's words, split at blanks, each ended with a NUL in place.
void dos_take_arguments() {
  const std::size_t length = psp_byte(0x80) < 127 ? psp_byte(0x80) : 127;
  for (std::size_t i = 0; i < length; ++i) {
    arguments[i] = static_cast<char>(psp_byte(static_cast<std::uint16_t>(0x81 + i)));
  }
  dos_argv[dos_argc++] = program_name;
  for (std::size_t i = 0; i < length;) {
    while (i < length && is_blank(arguments[i])) arguments[i++] = '\0';
    if (i == length || arguments[i] == '\r') break;
    if (dos_argc < 63) dos_argv[dos_argc++] = &arguments[i];
    while (i < length && !is_blank(arguments[i]) && arguments[i] != '\r') ++i;
    if (i < length) arguments[i++] = '\0';
  }
  dos_argv[dos_argc] = nullptr;
}

// Objects with static storage that have destructors need none at the end:
// DOS takes back the program's memory as it ends.
int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}
void* __dso_handle = nullptr;

int abs(int value) {
  return value < 0 ? -value : value;
}

long labs(long value) {
  return value < 0 ? -value : value;
}

}  // extern "C"

void* operator new(std::size_t size) {
  return allocate_or_end(size);
}
void* operator new[](std::size_t size) {
  return allocate_or_end(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* data) noexcept {
  release(data);
}
void operator delete[](void* data) noexcept {
  release(data);
}
void operator delete(void* data, std::size_t) noexcept {
  release(data);
}
void operator delete[](void* data, std::size_t) noexcept {
  release(data);
}
void operator delete(void* data, std::align_val_t) noexcept {
  release_aligned(data);
}
void operator delete(void* data, std::size_t, std::align_val_t) noexcept {
  release_aligned(data);
}

// The C++ library's failures: the lengths and allocations beyond what the
// heap holds, and (never met) positions out of range.
namespace std {
void __throw_bad_alloc() {
  out_of_memory();
}
void __throw_bad_array_new_length() {
  out_of_memory();
}
void __throw_length_error(const char*) {
  out_of_memory();
}
void __throw_logic_error(const char*) {
  out_of_memory();
}
void __throw_out_of_range(const char*) {
  out_of_memory();
}
void __throw_out_of_range_fmt(const char*, ...) {
  out_of_memory();
}
void __throw_invalid_argument(const char*) {
  out_of_memory();
}
}  // namespace std
