#pragma once
// The large Resource.dll of the parse measurements: 20,000 resources under one string-named type,
// the data split evenly among them, built by the tests' PE builder.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/pe_builder.h"

namespace brjny::bench {

inline constexpr int kBigPeResources = 20'000;

inline std::string big_pe_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "asset_%05d.jpg", i);
  return name;
}

inline std::vector<std::uint8_t> big_pe(std::uint64_t data_bytes) {
  std::vector<test::ResEntry> names;
  names.reserve(kBigPeResources);
  const std::size_t each = data_bytes / kBigPeResources;
  for (int i = 0; i < kBigPeResources; ++i) {
    std::vector<std::uint8_t> payload(each, static_cast<std::uint8_t>(i));
    test::ResEntry language{test::ResName::of_id(0x409), test::data(std::move(payload)), {}};
    names.push_back({big_pe_name(i).c_str(), test::directory({std::move(language)}), {}});
  }
  test::PeSpec spec;
  spec.resources = test::directory({{"JPG", test::directory(std::move(names)), {}}});
  return test::build_pe(spec).bytes;
}

}  // namespace brjny::bench
