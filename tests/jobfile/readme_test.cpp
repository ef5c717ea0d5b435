// The README's scheme table against the registry: every registered scheme has its row, and
// no row names a scheme that is not registered. Schemes are added often; the table must not
// fall behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "schemes.h"

namespace {

// The identifiers in the first column of the table under "## Schemes and special features"
// ("138, 176, 186" names three).
std::set<u32> readme_scheme_ids() {
  std::ifstream in(NAND_SOURCE_DIR "/README.md");
  std::set<u32> ids;
  bool in_section = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Schemes and special features";
    if (!in_section || line.rfind("| ", 0) != 0) continue;
    const std::string first = line.substr(2, line.find(" |", 2) - 2);
    if (first.empty() || !std::isdigit(static_cast<unsigned char>(first[0]))) continue;  // the header row
    std::istringstream numbers(first);
    for (std::string n; std::getline(numbers, n, ',');) ids.insert(static_cast<u32>(std::stoul(n)));
  }
  return ids;
}

std::string listed(const std::set<u32>& ids) {
  std::string text;
  for (u32 id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
  return text;
}

TEST(Readme, SchemeTableListsEveryRegisteredSchemeAndNoOther) {
  const std::set<u32> readme = readme_scheme_ids();
  const std::vector<u32> ids = registered_scheme_ids();
  const std::set<u32> registered(ids.begin(), ids.end());
  std::set<u32> missing;
  std::set<u32> unknown;
  std::set_difference(registered.begin(), registered.end(), readme.begin(), readme.end(),
                      std::inserter(missing, missing.end()));
  std::set_difference(readme.begin(), readme.end(), registered.begin(), registered.end(),
                      std::inserter(unknown, unknown.end()));
  EXPECT_TRUE(missing.empty()) << "README.md's scheme table has no row for the registered identifiers "
                               << listed(missing);
  EXPECT_TRUE(unknown.empty()) << "README.md's scheme table lists identifiers no scheme registers: "
                               << listed(unknown);
  EXPECT_GT(readme.size(), 1u) << "no scheme table found in README.md";
}

}  // namespace
