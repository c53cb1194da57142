// The search paths by name, for the messages of tests that run on each.
#pragma once

#include "transfers/name_search.h"

namespace testing_support {

inline const char* search_path_name(last10ca::SimdPath path) {
  switch (path) {
    case last10ca::SimdPath::portable:
      return "portable";
    case last10ca::SimdPath::ssse3:
      return "SSSE3";
    case last10ca::SimdPath::avx2:
      return "AVX2";
    case last10ca::SimdPath::neon:
      return "NEON";
  }
  return "portable";
}

}  // namespace testing_support
