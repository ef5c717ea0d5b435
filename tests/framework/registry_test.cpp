// The scheme registry: registration order and identifiers, the four queries, the debug
// listing, selection by the job's key and its refusals, scheme objects in the pool.
#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "BadBlockMgr.h"
#include "scheme_rig.h"
#include "schemes.h"

namespace {

using fwtest::host_error_of;
using fwtest::kBuild256;
using fwtest::make_job;
using fwtest::SchemeRig;

// The registry table, read from the one file that the build also takes the scheme
// sources from: position among all registered schemes, identifier, source file.
struct TableRow {
  // Positions need not be consecutive. The first test only requires each to be greater than the
  // one before, so a gap in the numbering is fine but a repeat or a step back is not.
  int position;
  u32 id;
  const char* file;
};

// Each BB_SCHEME_ROW line of the included list becomes one brace initialiser here, so the macro
// has to be defined before the include and is dropped straight after it. The array takes its
// length from the list.
const TableRow kRegistryTable[] = {
#define BB_SCHEME_ROW(position, id, file) {position, id, file},
#include "BBSchemeList.h"
#undef BB_SCHEME_ROW
};

// Gives an empty string both when the query refuses and when it succeeds with a null pointer, so
// that a comparison with a real text fails cleanly instead of building a std::string from null.
std::string query_text(BadBlockMgr::BB_QUERY_FP q, BadBlockMgr::BB_SUPPORT_QUERY_E what) {
  void* v = nullptr;
  if (!q(what, &v) || v == nullptr) return {};
  return static_cast<const char*>(v);
}

// The identifier travels in the pointer value itself and is never dereferenced: scheme 181 arrives
// as the address 0xB5. A refused query yields 0, which is also the identifier of "None", so the
// failed expectation is the only sign of it.
u32 query_id(BadBlockMgr::BB_QUERY_FP q) {
  void* v = nullptr;
  EXPECT_TRUE(q(BadBlockMgr::BB_SUPPORT_UNIQUE_ID, &v));
  return static_cast<u32>(reinterpret_cast<std::uintptr_t>(v));
}

// Exactly the table's schemes are registered, in the table's order, each under the file
// name of its row; the table's positions climb.
TEST(Registry, IdentifiersAreUniqueAndFollowTheRegistryTable) {
  // Holds only while the registry contains no entries added through AddBBScheme, as tests further
  // down do; one extra entry makes the lists differ.
  const std::vector<u32> ids = fwtest::registered_ids();
  ASSERT_EQ(static_cast<int>(ids.size()), BadBlockMgr::iNumBBQEntries);
  ASSERT_LE(BadBlockMgr::iNumBBQEntries, BadBlockMgr::BBQ_MAX_ENTRIES);
  EXPECT_EQ(std::set<u32>(ids.begin(), ids.end()).size(), ids.size()) << "an identifier is registered twice";

  std::vector<u32> table_ids;
  for (const TableRow& row : kRegistryTable) table_ids.push_back(row.id);
  // Comparing the vectors checks count, values and order together, so a scheme registered in
  // another order than its row fails here.
  EXPECT_EQ(ids, table_ids);
  for (std::size_t i = 1; i < std::size(kRegistryTable); ++i)
    EXPECT_GT(kRegistryTable[i].position, kRegistryTable[i - 1].position) << "row of scheme " << kRegistryTable[i].id;
  // Both lengths bound the loop because the expectation above does not stop the test, and a
  // shorter list must not be read past its end.
  for (std::size_t i = 0; i < std::size(kRegistryTable) && i < ids.size(); ++i)
    EXPECT_EQ(query_text(BadBlockMgr::BBQ_Ptrs[i], BadBlockMgr::BB_SUPPORT_FILE_NAME), kRegistryTable[i].file);
  // The table and the build share one source, so a row dropped from it would vanish from both
  // sides unnoticed. These literal identifiers catch that.
  for (u32 own : {0u, 1u, 6u, 60u, 181u, 192u, 251u}) {
    EXPECT_NE(std::find(ids.begin(), ids.end(), own), ids.end()) << "scheme " << own << " is not registered";
  }
}

struct SchemeRow {
  u32 id;
  const char* name;
  const char* file;
  const char* dtor_lines;  // debug lines of destruction, derived class first
};

// googletest finds this overload through the namespace of the type and uses it when it prints a
// parameter; it has to stay in the same namespace as SchemeRow.
void PrintTo(const SchemeRow& r, std::ostream* os) { *os << "id" << r.id; }

// The destructor lines show the class that is really built. Row 181 has a file name of its own but
// the lines of BBMgr_Skip, and row 192 goes from its own class straight to the base, with no
// BBMgr_Skip line between.
const SchemeRow kFrameworkSchemes[] = {
    {0, "None", "BBMgr_None", "BBMgr_None: dtor\nBadBlockMgr: dtor\n"},
    {1, "Skip Bad Blocks", "BBMgr_Skip", "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    {6, "Qualcomm MSM6100 style", "BBMgr_Qualcomm", "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    {181, "Skip with Atmel BBM Largepage", "BBMgr_Skip_Atmel_Largepage", "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    {192, "Skip With Monahans ECC", "BBMgr_Skip_Monahans_ECC", "BBMgr_Skip_Monahans_ECC: dtor\nBadBlockMgr: dtor\n"},
    {251, "Skip BCH24-EC", "BBMgr_Skip_BCH24EC", "BBMgr_Skip_BCH24EC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
};

class FrameworkScheme : public ::testing::TestWithParam<SchemeRow> {};

// The four queries answer the row's values, other queries answer false and leave the
// answer alone; selecting the identifier logs its name and builds the row's class, whose
// destructor lines run from the derived class to the base; the pool is as it was.
TEST_P(FrameworkScheme, QueriesSelectionAndDestruction) {
  const SchemeRow& row = GetParam();
  BadBlockMgr::BB_QUERY_FP q = nullptr;
  // These two are assertions because each step below depends on q; going on with a null callback
  // would crash the test.
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(row.id), &q));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(query_text(q, BadBlockMgr::BB_SUPPORT_NAME), row.name);
  EXPECT_EQ(query_text(q, BadBlockMgr::BB_SUPPORT_FILE_NAME), row.file);
  EXPECT_EQ(query_id(q), row.id);
  void* ctor = nullptr;
  EXPECT_TRUE(q(BadBlockMgr::BB_SUPPORT_CONSTRUCTOR, &ctor));
  EXPECT_NE(ctor, nullptr);
  // Starts as a recognisable non-null address. With a null start, a query that cleared the answer
  // while refusing would go unnoticed.
  void* untouched = &ctor;
  EXPECT_FALSE(q(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &untouched));
  EXPECT_EQ(untouched, &ctor);
  const char* name = nullptr;
  EXPECT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
  EXPECT_STREQ(name, row.name);

  sim::Job job = make_job(kBuild256, 4);
  job.special_features["Bad block handling type"] = row.id;
  SchemeRig rig(job, kBuild256);
  // Taken after the rig exists, so the comparisons below measure the scheme object alone and not
  // anything the rig may have set up.
  void* const base = fwtest::pool_top();
  BadBlockMgr* s = rig.build(4, 10);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(fwtest::pool_top(), base);
  const auto& log = rig.host().event_log();
  EXPECT_NE(std::find(log.begin(), log.end(), std::string("Bad blocking scheme = ") + row.name), log.end());
  // Cleared just before destruction, because the exact comparison below would also see lines
  // written while the scheme was built.
  rtos::debug_clear();
  rig.destroy();
  EXPECT_EQ(rtos::debug_output(), row.dtor_lines);
  EXPECT_EQ(fwtest::pool_top(), base);
}

// The identifier becomes the test's suffix, for example id181. googletest requires unique suffixes
// within a suite, so two rows may not share an identifier.
INSTANTIATE_TEST_SUITE_P(Registry, FrameworkScheme, ::testing::ValuesIn(kFrameworkSchemes),
                         [](const auto& info) { return "id" + std::to_string(info.param.id); });

TEST(Registry, ListingHasItsExactForm) {
  rtos::debug_clear();
  EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), BadBlockMgr::iNumBBQEntries);
  const std::string out = rtos::debug_output();
  const std::string head = "Registered Bad Blocking schemes are:\n";
  ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
  // The two lines pin the column rules. The name is padded to 30 characters, the identifier is
  // hexadecimal padded with a blank to two digits (0 gives "0x 0", 181 gives "0xB5"), and the file
  // name is padded to 20, while a longer one is printed whole.
  EXPECT_NE(out.find("    None                          \tID=0x 0  FileName=BBMgr_None          \n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("    Skip with Atmel BBM Largepage \tID=0xB5  FileName=BBMgr_Skip_Atmel_Largepage\n"),
            std::string::npos)
      << out;
  // One line per scheme after the heading, however the buffer was flushed.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), BadBlockMgr::iNumBBQEntries + 1);
}

// `nandjob schemes`: one line per registered scheme in registry order, with the identifier,
// the display name and the source file.
TEST(Registry, JobRunnerListsEveryScheme) {
  std::ostringstream out;
  EXPECT_EQ(nandjob_list_schemes(out), 0);
  std::istringstream lines(out.str());
  std::string line;
  int i = 0;
  while (std::getline(lines, line)) {
    // Guards the array access on the next line, so surplus output stops the test here instead of
    // reading beyond the registered entries.
    ASSERT_LT(i, BadBlockMgr::iNumBBQEntries) << line;
    BadBlockMgr::BB_QUERY_FP q = BadBlockMgr::BBQ_Ptrs[i++];
    std::istringstream fields(line);
    u32 id = 0;
    fields >> id;
    EXPECT_EQ(id, query_id(q)) << line;
    const std::string name = query_text(q, BadBlockMgr::BB_SUPPORT_NAME);
    const std::string file = query_text(q, BadBlockMgr::BB_SUPPORT_FILE_NAME);
    // The blanks on both sides make the name match as a column of its own and not as part of a
    // longer word.
    EXPECT_NE(line.find("  " + name + " "), std::string::npos) << line;
    // The file name has to end the line exactly, without the padding that the debug listing adds.
    EXPECT_EQ(line.substr(line.size() - file.size()), file) << line;
  }
  // The check in the loop catches too many lines; this one catches too few.
  EXPECT_EQ(i, BadBlockMgr::iNumBBQEntries);
  EXPECT_NE(out.str().find("181  Skip with Atmel BBM Largepage"), std::string::npos) << out.str();
}

// A registration whose queries fail shows as an error line; its position is kept.
bool failing_query(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
  // Only the identifier is answered. The other queries return false, which is what turns the entry
  // into an error line in the listing.
  if (q == BadBlockMgr::BB_SUPPORT_UNIQUE_ID) {
    *out = reinterpret_cast<void*>(std::uintptr_t{0x7001});
    return true;
  }
  return false;
}

// Answers everything but gives a null factory and, for one identifier, a null name.
bool null_factory_query(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
  switch (q) {
    case BadBlockMgr::BB_SUPPORT_NAME: *out = const_cast<char*>("Null factory"); return true;
    case BadBlockMgr::BB_SUPPORT_UNIQUE_ID: *out = reinterpret_cast<void*>(std::uintptr_t{0x7002}); return true;
    case BadBlockMgr::BB_SUPPORT_FILE_NAME: *out = const_cast<char*>("BBMgr_Test"); return true;
    // Succeeds with a null answer, so the refusal expected further down has to come from a check
    // of the pointer, not of the query's result.
    case BadBlockMgr::BB_SUPPORT_CONSTRUCTOR: *out = nullptr; return true;
  }
  return false;
}

// Answers everything but the name.
bool nameless_query(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
  // The name query returns true with a null name, unlike failing_query, which returns false for
  // it. The identifier is 0x7003, and the file name and constructor queries return false.
  if (q == BadBlockMgr::BB_SUPPORT_NAME) {
    *out = nullptr;
    return true;
  }
  if (q == BadBlockMgr::BB_SUPPORT_UNIQUE_ID) {
    *out = reinterpret_cast<void*>(std::uintptr_t{0x7003});
    return true;
  }
  return false;
}

TEST(Registry, ListingShowsAFailingEntryAndRefusesANullOne) {
  // AddBBScheme returns the new number of entries, or -1 when the registry is full, so a positive
  // result means the entry was taken.
  ASSERT_GT(BadBlockMgr::AddBBScheme(failing_query), 0);
  rtos::debug_clear();
  BadBlockMgr::GetAllBBSchemes();
  const std::string out = rtos::debug_output();
  EXPECT_NE(out.find("\nError querying BadBlocking Scheme\n"), std::string::npos) << out;

  // A null callback is accepted at registration; it is the listing that raises, once it reaches
  // the entry. The first listing above ran before this one existed and therefore completed.
  ASSERT_GT(BadBlockMgr::AddBBScheme(nullptr), 0);
  sim::Job job = make_job(kBuild256, 1);
  SchemeRig rig(job, kBuild256);
  const auto e = host_error_of([] { BadBlockMgr::GetAllBBSchemes(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 32u);
  EXPECT_EQ(e->message, "assert failed: fpQuery!=NULL");
  EXPECT_EQ(e->file, "BadBlockMgr");
}

TEST(Registry, HoldsAtMost256Schemes) {
  // Fills up from whatever count is already there. The same callback goes in again and again,
  // which shows that registration does not refuse duplicates.
  while (BadBlockMgr::iNumBBQEntries < BadBlockMgr::BBQ_MAX_ENTRIES) {
    const int before = BadBlockMgr::iNumBBQEntries;
    ASSERT_EQ(BadBlockMgr::AddBBScheme(failing_query), before + 1);
  }
  rtos::debug_clear();
  // This callback has an identifier that the filler entries lack. The failed lookup of 0x7002
  // below therefore proves that the refused entry was not stored.
  EXPECT_EQ(BadBlockMgr::AddBBScheme(null_factory_query), -1);
  EXPECT_EQ(BadBlockMgr::iNumBBQEntries, 256);
  EXPECT_EQ(rtos::debug_output(), "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
  BadBlockMgr::BB_QUERY_FP q = nullptr;
  EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x7002, &q));
  // The earlier registrations stay usable.
  EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(251, &q));
}

struct RefusalRow {
  const char* label;
  std::optional<u32> id;     // "Bad block handling type"; nullopt: absent
  const char* key;           // selecting key; null: the default key
  const char* message;
};

void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.label; }

class RegistryRefusal : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(RegistryRefusal, RaisesWithItsText) {
  const RefusalRow& row = GetParam();
  // Both test schemes are registered for each row, including the rows that use neither, so the
  // registry must have two free places when a row starts.
  ASSERT_GT(BadBlockMgr::AddBBScheme(null_factory_query), 0);
  ASSERT_GT(BadBlockMgr::AddBBScheme(nameless_query), 0);
  sim::Job job = make_job(kBuild256, 1);
  // A row without an identifier leaves the feature unset, which gives the two "Missing parameter"
  // cases. Otherwise the value goes under the very key that Construct is told to read.
  if (row.id) job.special_features[row.key != nullptr ? row.key : "Bad block handling type"] = *row.id;
  SchemeRig rig(job, kBuild256);
  void* const base = fwtest::pool_top();
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(1, 10);
  // Construct takes a mutable char pointer, so the literal is copied into a string that outlives
  // the call. A null pointer asks for the default key.
  std::string key = row.key != nullptr ? row.key : "";
  const auto e = host_error_of([&] { BadBlockMgr::Construct(&p, row.key != nullptr ? key.data() : nullptr); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->file, "BadBlockMgr");
  EXPECT_EQ(e->message, row.message);
  EXPECT_EQ(fwtest::pool_top(), base);
}

// The messages name the key that was used, not always the default one. Identifiers are padded to
// two digits only: 2 shows as "0x 2" and 0x1234 in full. The last two rows do find a registered
// callback and fail on what it answers.
const RefusalRow kRefusals[] = {
    {"key_absent", std::nullopt, nullptr, "Missing parameter: Bad block handling type"},
    {"own_key_absent", std::nullopt, "Scheme of the boot area", "Missing parameter: Scheme of the boot area"},
    {"unknown_id", 2, nullptr, "Unsupported Bad block handling type ID=0x 2"},
    {"unknown_id_own_key", 0x1234, "Scheme of the boot area", "Unsupported Scheme of the boot area ID=0x1234"},
    {"null_factory", 0x7002, nullptr, "Error constructing BadBlocking Scheme"},
    {"no_name", 0x7003, nullptr, "Error querying BadBlocking Scheme"},
};

INSTANTIATE_TEST_SUITE_P(Registry, RegistryRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Registry, UnknownIdentifierIsNotFound) {
  // Starts out non-null, so the null seen after the lookup must have been written by the failed
  // lookup itself.
  BadBlockMgr::BB_QUERY_FP q = failing_query;
  EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(2, &q));
  EXPECT_EQ(q, nullptr);
  // The address of q serves only as a non-null marker and is never dereferenced. A null query is
  // refused with the output left alone, whereas the lookup above resets its output.
  BadBlockMgr* out = reinterpret_cast<BadBlockMgr*>(&q);
  EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(nullptr, nullptr, &out));
  EXPECT_EQ(out, reinterpret_cast<BadBlockMgr*>(&q));
}

TEST(Registry, SelectionByAnotherKey) {
  sim::Job job = make_job(kBuild256, 2);
  // The two keys choose different schemes, so the destructor lines tell which key was read: 6 ends
  // with the Qualcomm, Skip and base lines, while 0 would start with BBMgr_None.
  job.special_features["Scheme of the boot area"] = 6u;
  job.special_features["Bad block handling type"] = 0u;
  SchemeRig rig(job, kBuild256);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(2, 10);
  char key[] = "Scheme of the boot area";
  BadBlockMgr* s = BadBlockMgr::Construct(&p, key);
  ASSERT_NE(s, nullptr);
  rtos::debug_clear();
  // The scheme came straight from Construct and not through the rig's build, so the test gives it
  // back itself.
  s->DeleteObj();
  EXPECT_EQ(rtos::debug_output(), "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// A constructor that raises its error gives its pool block back.
TEST(Registry, ConstructorErrorLeavesThePoolAsItWas) {
  const fwtest::Geometry g = fwtest::kX16Mid;  // 1024 main words
  sim::Job job = make_job(g, 2);
  job.special_features["Bad block handling type"] = 0u;
  // The value 1 is accepted on the 2048-word pages of kBuild256, but on this geometry the identity
  // scheme's constructor raises, after the pool block has already been taken.
  job.special_features["Bad Block Marker Offset"] = 1u;
  SchemeRig rig(job, g);
  void* const base = fwtest::pool_top();
  const auto e = host_error_of([&] { rig.build(2, 10); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->file, "BBMgr_None");
  EXPECT_EQ(e->message, "Invalid setting for \"BB Marker Offset\"");
  // The quotation marks belong to the text: 20 characters stand before the first one, and the
  // quoted name with both marks adds 18.
  EXPECT_EQ(e->message.size(), 38u);
  EXPECT_EQ(fwtest::pool_top(), base);
}

// A full pool refuses the scheme with its own error, and the blocks out stay as they were.
TEST(Registry, FullPoolRaisesThePoolsError) {
  sim::Job job = make_job(kBuild256, 2);
  job.special_features["Bad block handling type"] = 1u;
  SchemeRig rig(job, kBuild256);
  void* const base = fwtest::pool_top();
  std::vector<void*> taken;
  // The pool is exhausted by its number of blocks, not by its bytes, hence the small requests of
  // 16. The scheme's own request is then one block too many.
  for (int i = 0; i < LM_PHAPI_POOL_MAX_BLOCKS; ++i) taken.push_back(LM_Phapi::AlignedBufGet(16));
  const auto e = host_error_of([&] { rig.build(2, 10); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 31u);
  EXPECT_EQ(e->message, "too many elements allocated");
  // The pool is a stack, so the blocks go back newest first: the index runs from the last element
  // down to 0.
  for (std::size_t i = 0; i < taken.size(); ++i) LM_Phapi::AlignedBufFree(taken[taken.size() - 1 - i]);
  EXPECT_EQ(fwtest::pool_top(), base);
}

// Scheme objects come from the pool in stack order: the last built is the first given back.
TEST(Registry, SchemesNestInThePool) {
  sim::Job job = make_job(kBuild256, 2);
  job.special_features["Bad block handling type"] = 1u;
  SchemeRig rig(job, kBuild256);
  void* const base = fwtest::pool_top();
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(2, 10);
  BadBlockMgr::BB_QUERY_FP q0 = nullptr, q1 = nullptr;
  // The callbacks are looked up directly, so the scheme named in the job plays no part in which
  // classes are built.
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(192, &q0));
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(251, &q1));
  BadBlockMgr* outer = nullptr;
  BadBlockMgr* inner = nullptr;
  ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q0, &p, &outer));
  ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q1, &p, &inner));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(outer) % 8, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(inner) % 8, 0u);
  // The second object lies above the first, at least one base object away, so the pool grows
  // upwards and the two do not overlap in their base part.
  EXPECT_GE(reinterpret_cast<char*>(inner) - reinterpret_cast<char*>(outer),
            static_cast<std::ptrdiff_t>(sizeof(BadBlockMgr)));
  inner->DeleteObj();
  // Only the address of the destroyed object is compared. Freeing the inner block moves the top
  // back to exactly where that block began.
  EXPECT_EQ(fwtest::pool_top(), static_cast<void*>(inner));
  outer->DeleteObj();
  EXPECT_EQ(fwtest::pool_top(), base);
}

}  // namespace
