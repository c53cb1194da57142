// The handle search and the line start search on every path this CPU runs,
// against a plain reference that looks at every place: every text length
// from 0 to 160 at every starting offset from an aligned address, with names
// in both cases of their letters and bytes that differ from letters only in
// bit 0x20.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/search_paths.h"
#include "transfers/credit_rules.h"
#include "transfers/name_search.h"

namespace {

using last10ca::SimdPath;

constexpr std::size_t kLongestText = 160;
constexpr std::size_t kOffsets = 64;
constexpr std::size_t npos = std::string_view::npos;

// Bytes the texts are made of: the names' bytes in both cases, their twins
// in bit 0x20 that are no letters, line ends and blanks.
constexpr std::string_view kAlphabet =
    "JjOoEe@`[{\xc1\xe1"
    "Aa\n \r\x1a"
    "Zz09";

// Names as the scan gives them: upper case.
const std::vector<std::string>& names() {
  static const std::vector<std::string> list{"JOE", "@[", "\xc1", "J", "`{E", "ZA", "OE@Z"};
  return list;
}

struct Random {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// Each letter of `name` in a random case.
std::string in_random_case(std::string name, Random& random) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z' && random.next() % 2 == 0) c = static_cast<char>(c + 32);
  }
  return name;
}

// One of the names, each letter in a random case.
std::string name_in_random_case(Random& random) {
  return in_random_case(names()[random.next() % names().size()], random);
}

// A text of `length` bytes; names, in random case, go in at random places.
std::string text_of(std::size_t length, Random& random) {
  std::string text;
  while (text.size() < length) {
    if (random.next() % 6 == 0) {
      text += name_in_random_case(random);
    } else {
      text += kAlphabet[random.next() % kAlphabet.size()];
    }
  }
  text.resize(length);
  return text;
}

std::size_t last_name_by_reference(const std::vector<std::string>& list, last10ca::NameSet active,
                                   std::string_view text) {
  for (std::size_t at = text.size(); at > 0;) {
    --at;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if ((active >> i & 1u) != 0 && last10ca::name_stands_at(text, at, list[i])) return at;
    }
  }
  return npos;
}

// Every place where an active name stands, last first.
std::vector<std::uint32_t> name_places_by_reference(const std::vector<std::string>& list,
                                                    last10ca::NameSet active,
                                                    std::string_view text) {
  std::vector<std::uint32_t> places;
  for (std::size_t at = text.size(); at > 0;) {
    --at;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if ((active >> i & 1u) != 0 && last10ca::name_stands_at(text, at, list[i])) {
        places.push_back(static_cast<std::uint32_t>(at));
        break;
      }
    }
  }
  return places;
}

std::size_t line_start_by_reference(std::string_view bytes, std::string_view text,
                                    std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at) {
    if ((at == 0 || text[at - 1] == '\n') && text.substr(at).substr(0, bytes.size()) == bytes) {
      return at;
    }
  }
  return npos;
}

// Room for the longest text at every offset from a 64-byte boundary.
struct Placed {
  alignas(64) char bytes[kOffsets + kLongestText + 64];
  std::string_view put(std::string_view text, std::size_t offset) {
    text.copy(bytes + offset, text.size());
    return {bytes + offset, text.size()};
  }
};

// At most `most` places where a name starts, last first, as the search
// gives them in one batch.
std::vector<std::uint32_t> places_found(const last10ca::NameSearch& search, std::string_view text,
                                        std::size_t most) {
  std::vector<std::uint32_t> found(most);
  found.resize(last10ca::find_last_names(search, text, found));
  return found;
}

// The first `most` of the reference's places.
std::vector<std::uint32_t> first_places(const std::vector<std::uint32_t>& every, std::size_t most) {
  return {every.begin(), every.begin() + static_cast<std::ptrdiff_t>(std::min(most, every.size()))};
}

TEST(SearchKernel, EveryPathFindsTheLastNameAsTheReferenceDoes) {
  const last10ca::NameSet sets[] = {0x7f, 0x01, 0x02 | 0x04, 0x08, 0x10 | 0x40, 0x20};
  Random random{12345};
  Placed placed{};
  const auto table = last10ca::name_table(names());
  for (const SimdPath path : last10ca::search_paths_of_this_cpu()) {
    SCOPED_TRACE(testing_support::search_path_name(path));
    last10ca::NameSearch search = last10ca::name_search(*table, path);
    for (const last10ca::NameSet active : sets) {
      last10ca::look_for(search, active);
      for (std::size_t length = 0; length <= kLongestText; ++length) {
        const std::string text = text_of(length, random);
        for (std::size_t offset = 0; offset < kOffsets; ++offset) {
          const std::string_view at = placed.put(text, offset);
          ASSERT_EQ(last10ca::find_last_name(search, at),
                    last_name_by_reference(names(), active, text))
              << "length " << length << ", offset " << offset << ", names " << active;
          // In batches: the same places, last first, as many as asked.
          const std::vector<std::uint32_t> every = name_places_by_reference(names(), active, text);
          for (const std::size_t most : {std::size_t{2}, std::size_t{5}}) {
            ASSERT_EQ(places_found(search, at, most), first_places(every, most))
                << "length " << length << ", offset " << offset << ", names " << active;
          }
        }
      }
    }
  }
}

// Handles of eight bytes and more, whose first eight bytes are tested in one
// compare, in texts of many blocks full of bytes that begin like them: a
// name cut short, or with one byte changed in bit 0x20 (which changes a
// letter's case, or makes another byte). Every place on every path, as the
// reference finds them, in batches and all at once.
TEST(SearchKernel, EveryPathFindsLongNamesAmongTextsThatBeginLikeThem) {
  const std::vector<std::string> long_names{"MODEM MIKE", "J@[\xc1Z0E`{A", "ZOE@JOEZ"};
  Random random{2718};
  const auto table = last10ca::name_table(long_names);
  for (const SimdPath path : last10ca::search_paths_of_this_cpu()) {
    SCOPED_TRACE(testing_support::search_path_name(path));
    last10ca::NameSearch search = last10ca::name_search(*table, path);
    // All three, and the two of ten bytes alone: a longer stride.
    for (const last10ca::NameSet active : {0x7u, 0x3u}) {
      last10ca::look_for(search, active);
      for (const std::size_t length : {0, 7, 8, 9, 10, 200, 4096, 4159, 9000}) {
        std::string text;
        while (text.size() < length) {
          const std::string name =
              in_random_case(long_names[random.next() % long_names.size()], random);
          switch (random.next() % 8) {
            case 0:
              text += name;
              break;
            case 1:
              text += name.substr(0, 1 + random.next() % (name.size() - 1));
              break;
            case 2: {
              std::string changed = name;
              changed[random.next() % changed.size()] ^= 0x20;
              text += changed;
              break;
            }
            default:
              text += kAlphabet[random.next() % kAlphabet.size()];
          }
        }
        text.resize(length);
        const std::vector<std::uint32_t> every = name_places_by_reference(long_names, active, text);
        for (const std::size_t most : {std::size_t{2}, std::size_t{5}, every.size() + 1}) {
          ASSERT_EQ(places_found(search, text, most), first_places(every, most))
              << "length " << length << ", at most " << most << ", names " << active;
        }
      }
    }
  }
}

// Whether the name's first and last bytes stand as far apart in `text` as
// in the name, bit 5 of each ignored; a line that holds the name has them.
bool first_and_last_bytes_stand(std::string_view text, std::string_view name) {
  const auto fold = [](char c) { return static_cast<unsigned char>(c) | 0x20u; };
  for (std::size_t at = 0; at + name.size() <= text.size(); ++at) {
    if (fold(text[at]) == fold(name.front()) &&
        fold(text[at + name.size() - 1]) == fold(name.back())) {
      return true;
    }
  }
  return false;
}

// The line filter of the walk line by line: a line is kept where the first
// and last bytes of one of its names stand (each name looked for alone), or
// when it has none to tell it by. Lines of every length up to 160 bytes, at
// every offset, with sets of one to kFewNames names and with none.
TEST(SearchKernel, EveryPathKeepsTheLinesThatHoldTheirNames) {
  Random random{9001};
  const auto table = last10ca::name_table(names());
  std::vector<last10ca::NameSearch> sets;
  // Sets without the one-letter name, so that where a name stands counts.
  for (const last10ca::NameSet active :
       {0x01u, 0x02u | 0x40u, 0x04u | 0x10u | 0x20u, 0x33u, 0x7fu}) {
    last10ca::NameSearch search = last10ca::name_search(*table, SimdPath::avx2);
    last10ca::look_for(search, active);
    sets.push_back(search);
  }
  for (const SimdPath path : last10ca::search_paths_of_this_cpu()) {
    SCOPED_TRACE(testing_support::search_path_name(path));
    // The names of a FewNames point into its search's table, which must
    // outlive it.
    std::vector<last10ca::NameSearch> on_path = sets;
    std::vector<last10ca::FewNames> few;
    for (last10ca::NameSearch& search : on_path) {
      search.path = path;
      few.push_back(last10ca::few_names(search));
    }
    // One text of lines, each with a set of names or none.
    std::string text;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> ends;
    std::vector<const last10ca::FewNames*> line_names;
    std::vector<std::uint32_t> wanted;
    for (std::size_t length = 0; length <= kLongestText; ++length) {
      for (std::size_t offset = 0; offset < kOffsets; offset += 5) {
        // Single bytes, and a name now and then at the line's first or last
        // place, where a vector's places begin or end, or in between.
        std::string line;
        while (line.size() < length) line += kAlphabet[random.next() % kAlphabet.size()];
        std::replace(line.begin(), line.end(), '\n', ' ');
        const std::string name = name_in_random_case(random);
        if (name.size() <= length) {
          const std::size_t places[] = {0, length - name.size(),
                                        random.next() % (length - name.size() + 1)};
          const std::size_t pick = random.next() % 4;
          if (pick < 3) line.replace(places[pick], name.size(), name);
        }
        text.append(offset, '\n');
        const std::size_t set = random.next() % (sets.size() + 1);
        bool holds = set == sets.size() || few[set].count == 0;
        for (std::size_t i = 0; set < sets.size() && i < names().size(); ++i) {
          holds = holds || ((sets[set].active >> i & 1u) != 0 &&
                            first_and_last_bytes_stand(line, names()[i]));
        }
        if (holds) wanted.push_back(static_cast<std::uint32_t>(starts.size()));
        starts.push_back(static_cast<std::uint32_t>(text.size()));
        text += line;
        ends.push_back(static_cast<std::uint32_t>(text.size()));
        line_names.push_back(set == sets.size() ? nullptr : &few[set]);
      }
    }
    std::vector<std::uint32_t> kept(starts.size());
    kept.resize(last10ca::lines_to_look_at(path, text, starts.data(), ends.data(),
                                           line_names.data(), starts.size(), kept.data()));
    EXPECT_EQ(kept, wanted);
    // Only the portable path has no way to tell a line by a few names.
    EXPECT_EQ(few[0].count == 0, path == SimdPath::portable);
    EXPECT_EQ(few.back().count, 0u);
  }
}

// A one-letter name is found wherever it stands, whatever follows it.
TEST(SearchKernel, FindsAOneLetterNameBeforeAnyByte) {
  const auto table = last10ca::name_table({"J"});
  for (const SimdPath path : last10ca::search_paths_of_this_cpu()) {
    SCOPED_TRACE(testing_support::search_path_name(path));
    const last10ca::NameSearch search = last10ca::name_search(*table, path);
    for (std::size_t length = 1; length <= kLongestText; ++length) {
      for (const char after : {'x', ' ', '\0', '\n', '\xff'}) {
        std::string text(length, '-');
        text[length / 2] = length % 2 ? 'j' : 'J';
        if (length / 2 + 1 < length) text[length / 2 + 1] = after;
        EXPECT_EQ(last10ca::find_last_name(search, text), length / 2) << length;
      }
    }
  }
}

TEST(SearchKernel, EveryPathFindsTheLineStartAsTheReferenceDoes) {
  Random random{777};
  Placed placed{};
  const std::string_view wanted[] = {"JoE", "@", "\xc1\n", "`{", "J\rj", "Zz09Zz09Zz09Zz09Zz09Z"};
  for (const SimdPath path : last10ca::search_paths_of_this_cpu()) {
    SCOPED_TRACE(testing_support::search_path_name(path));
    for (std::size_t length = 0; length <= kLongestText; ++length) {
      std::string text = text_of(length, random);
      for (const std::string_view bytes : wanted) {
        // Plant the line at a random line start now and then.
        std::string with = text;
        if (length > bytes.size() + 1 && random.next() % 2 == 0) {
          const std::size_t at = random.next() % (length - bytes.size());
          with.replace(at, bytes.size(), bytes);
          if (at > 0) with[at - 1] = '\n';
        }
        // Bytes with no LF are what the scan searches for.
        if (bytes.find('\n') != npos) continue;
        const last10ca::LineStartSearch search = last10ca::line_start_search(bytes, with, path);
        for (std::size_t offset = 0; offset < kOffsets; offset += 7) {
          const std::string_view at = placed.put(with, offset);
          for (std::size_t from = 0; from <= length; ++from) {
            ASSERT_EQ(last10ca::find_line_start(search, at, from),
                      line_start_by_reference(bytes, with, from))
                << "length " << length << ", offset " << offset << ", from " << from << ", "
                << bytes;
          }
        }
      }
    }
  }
}

TEST(SearchKernel, EveryPathFindsTheLineEndsAsTheReferenceDoes) {
  Random random{4242};
  Placed placed{};
  for (const SimdPath path : last10ca::search_paths_of_this_cpu()) {
    SCOPED_TRACE(testing_support::search_path_name(path));
    for (std::size_t length = 0; length <= kLongestText; ++length) {
      const std::string text = text_of(length, random);
      for (std::size_t offset = 0; offset < kOffsets; ++offset) {
        const std::string_view at = placed.put(text, offset);
        const std::size_t from = random.next() % (length + 1);
        std::vector<std::uint32_t> wanted;
        for (std::size_t i = from; i < length; ++i) {
          if (text[i] == '\n') wanted.push_back(static_cast<std::uint32_t>(i));
        }
        for (const std::size_t most : {std::size_t{1}, std::size_t{3}, std::size_t{200}}) {
          std::vector<std::uint32_t> ends(most);
          const std::size_t count = last10ca::find_line_ends(path, at, from, ends.data(), most);
          ends.resize(count);
          const std::vector<std::uint32_t> first(
              wanted.begin(),
              wanted.begin() + static_cast<std::ptrdiff_t>(std::min(most, wanted.size())));
          ASSERT_EQ(ends, first) << "length " << length << ", offset " << offset << ", from "
                                 << from << ", most " << most;
        }
      }
    }
  }
}

// The line start, not the place of the rarest byte in it.
TEST(SearchKernel, GivesTheStartOfTheLine) {
  const std::string text = "aaaa\nxxxxQxxxx\nbbbbQb\nxxxxQxxxx\n";
  for (const SimdPath path : last10ca::search_paths_of_this_cpu()) {
    SCOPED_TRACE(testing_support::search_path_name(path));
    const last10ca::LineStartSearch search = last10ca::line_start_search("xxxxQ", text, path);
    EXPECT_EQ(search.picked[0], 4u);
    EXPECT_EQ(last10ca::find_line_start(search, text, 0), 5u);
    EXPECT_EQ(last10ca::find_line_start(search, text, 6), 22u);
  }
}

// The picked bytes are the three rarest in the sample, the first among
// equals, as a stable sort by count orders them; a line shorter than three
// repeats its last. Against that sort on short, tied and random lines.
TEST(SearchKernel, PicksTheRarestBytesOfTheLineFirstAmongEquals) {
  const std::string sample = "aaaaaaaabbbbbbccccdde\n";
  std::vector<std::string> lines{"a",     "ab",    "ba",   "abc", "cba", "aaaa",
                                 "edcba", "abcde", "eeaa", "zzz", "qzq", "aebdc"};
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    std::string line(1 + random() % 40, ' ');
    for (char& c : line) c = "abcdeqz"[random() % 7];
    lines.push_back(line);
  }
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::array<std::size_t, 256> counts{};
    for (char c : sample) ++counts[static_cast<unsigned char>(c)];
    std::vector<std::size_t> order(line.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return counts[static_cast<unsigned char>(line[a])] <
             counts[static_cast<unsigned char>(line[b])];
    });
    const last10ca::LineStartSearch search =
        last10ca::line_start_search(line, sample, last10ca::SimdPath::portable);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(search.picked[i], order[std::min(i, order.size() - 1)]) << i;
    }
  }
}

TEST(SearchPaths, TheCapNarrowsThePathAndOnlyThat) {
  const std::vector<SimdPath> x86{SimdPath::portable, SimdPath::ssse3, SimdPath::avx2};
  const std::vector<SimdPath> old_x86{SimdPath::portable, SimdPath::ssse3};
  const std::vector<SimdPath> arm{SimdPath::portable, SimdPath::neon};
  const std::vector<SimdPath> plain{SimdPath::portable};
  struct Case {
    const std::vector<SimdPath>* paths;
    std::optional<std::string> cap;
    SimdPath chosen;
  } const cases[] = {
      {&x86, std::nullopt, SimdPath::avx2},
      {&x86, "256", SimdPath::avx2},
      {&x86, "128", SimdPath::ssse3},
      {&x86, "none", SimdPath::portable},
      {&x86, "512", SimdPath::avx2},
      {&x86, "NONE", SimdPath::avx2},
      {&x86, "", SimdPath::avx2},
      {&old_x86, "256", SimdPath::ssse3},
      {&old_x86, std::nullopt, SimdPath::ssse3},
      {&arm, "256", SimdPath::neon},
      {&arm, "128", SimdPath::neon},
      {&arm, "none", SimdPath::portable},
      {&plain, "256", SimdPath::portable},
      {&plain, std::nullopt, SimdPath::portable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(last10ca::capped_search_path(*c.paths, c.cap), c.chosen) << c.cap.value_or("unset");
  }
  const std::vector<SimdPath> here = last10ca::search_paths_of_this_cpu();
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(here.front(), SimdPath::portable);
  std::string names;
  for (const SimdPath path : here)
    names += std::string(" ") + testing_support::search_path_name(path);
  std::printf("search paths of this CPU:%s\n", names.c_str());
}

}  // namespace
