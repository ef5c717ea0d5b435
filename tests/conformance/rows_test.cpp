// The rows of the conformance table against the registry table and the registry itself:
// a scheme without a row, a row without a scheme, or a row whose texts are not the
// scheme's fails the run.
#include <string>
#include <vector>

#include "matrix.h"
#include "rtos.h"
#include "scheme_rig.h"

namespace {

using namespace conftest;

TEST(Rows, TheRegistryHoldsTheSchemesOfTheRegistryTableInItsOrder) {
  std::vector<u32> listed;
  for (const ListedScheme& s : listed_schemes()) listed.push_back(s.id);
  EXPECT_EQ(fwtest::registered_ids(), listed);
}

TEST(Rows, EveryListedSchemeHasOneRowAndEveryRowAScheme) {
  for (const ListedScheme& s : listed_schemes()) {
    const SchemeRow* row = row_of(s.id);
    if (row == nullptr) {
      ADD_FAILURE() << "scheme " << s.id << " (" << s.file << ") has no row in conformance_table.h";
      continue;
    }
    EXPECT_STREQ(row->file, s.file) << "scheme " << s.id;
  }
  for (const SchemeRow& row : scheme_rows()) {
    int rows = 0;
    for (const SchemeRow& other : scheme_rows()) rows += other.id == row.id ? 1 : 0;
    EXPECT_EQ(rows, 1) << "scheme " << row.id << " has several rows";
    bool listed = false;
    for (const ListedScheme& s : listed_schemes()) listed = listed || s.id == row.id;
    EXPECT_TRUE(listed) << "row " << row.id << " names no scheme of the registry table";
    EXPECT_FALSE(row.dtors.empty() || row.dtors.back() != "BadBlockMgr") << "row " << row.id << ": the chain ends at BadBlockMgr";
    EXPECT_FALSE(row.geometries.empty()) << "row " << row.id << " accepts no geometry";
  }
}

// The debug listing is the rows' listing lines, in the registry's order.
TEST(Rows, TheRegistryListingIsTheRowsLines) {
  std::string want = "Registered Bad Blocking schemes are:\n";
  for (const ListedScheme& s : listed_schemes()) {
    const SchemeRow* row = row_of(s.id);
    want += row != nullptr ? row->listing : "(no row for scheme " + std::to_string(s.id) + ")\n";
  }
  rtos::debug_clear();
  EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), static_cast<int>(listed_schemes().size()));
  EXPECT_EQ(rtos::debug_output(), want);
}

}  // namespace
