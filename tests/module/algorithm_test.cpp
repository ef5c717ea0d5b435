// The algorithm class family: the defaults that raise 33, the host interface, the object
// in the static pool and its destruction, and the engine's answers that need no device.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FlashAlg64.h"
#include "LM_Phapi.h"
#include "ZPAlgorithm.h"
#include "harness.h"
#include "host_errors.h"
#include "rtos.h"
#include "stdnand.h"

// The module's engine is built on these same tables, so pointer checks such as GetDevSectors() ==
// _sects hold for it as well as for the objects a test builds itself.
extern DEVPARMS _parms;
extern DEVPINS _pins[130];
extern DEVSECTORS _sects[2];
extern StdNandParamsPins alg_params;

namespace {

using sim::HostError;
using sim::test::Rig;
using sim::test::RigOptions;
using sim::test::Raised;
using sim::test::small_job;

// Returns once every other process waits (the module's process has finished what it was
// doing, debug lines included): a receive that nothing can answer gives up only then.
void WaitForModuleIdle() {
  // The first entry is the count of signal numbers that follow, so this list selects one number,
  // 0xFFFF.
  static const rtos::SIGSELECT nothing[] = {1, 0xFFFFu};
  EXPECT_EQ(rtos::receive_w_tmo(1, nothing), nullptr);
}

// ---- Defaults raising 33 ----

struct DefaultCase {
  // Doubles as the suffix of the generated test name, so it must stay alphanumeric and unique
  // within a table. ErrorIsPrintedAndTheOperationFails also compares it with "IDCheck", so
  // renaming that row changes the result expected there.
  const char* name;
  const char* file;        // file the error names when called on a FlashAlg64
  // Rows marked true are run on the live engine by WholeDeviceAndBlockOperationsRaise33. Rows
  // marked false are skipped there.
  bool engine_default;     // the engine keeps this default for good
  // Takes the base class by reference, so virtual dispatch lets one row run on a FlashAlg, a
  // FlashAlg64 or the engine.
  std::function<int(FlashAlg&)> call;
};

// At namespace scope so the lambdas in the tables can bind it without a capture.
ImagePageInfo g_request{};

// Turns a false answer into 0, which is why IDCheck is the one row that gives 0 rather than 33
// when no host is set.
int AsInt(bool b) { return b ? 1 : 0; }
// The cast is unchecked, so the argument must really be a FlashAlg64. That holds because just the
// rows of Defaults64Only() use it, and those run on FlashAlg64 objects alone.
FlashAlg64& As64(FlashAlg& a) { return static_cast<FlashAlg64&>(a); }

// A function-local static is built on first use, so the suites and the plain tests can ask for the
// table in any order. Of its 18 rows, the three for the argument-less Program, Verify and Read
// name FlashAlg and the other 15 name FlashAlg64.
const std::vector<DefaultCase>& Defaults() {
  static const std::vector<DefaultCase> cases = {
      {"PowerUp", "FlashAlg64", false, [](FlashAlg& a) { return a.PowerUp(); }},
      {"PowerDown", "FlashAlg64", false, [](FlashAlg& a) { return a.PowerDown(); }},
      {"IDCheck", "FlashAlg64", false, [](FlashAlg& a) { return AsInt(a.IDCheck()); }},
      {"BlankCheck", "FlashAlg64", false, [](FlashAlg& a) { return a.BlankCheck(); }},
      {"Erase", "FlashAlg64", false, [](FlashAlg& a) { return a.Erase(); }},
      {"Program", "FlashAlg", true, [](FlashAlg& a) { return a.Program(); }},
      {"Protect", "FlashAlg64", false, [](FlashAlg& a) { return a.Protect(); }},
      {"Verify", "FlashAlg", true, [](FlashAlg& a) { return a.Verify(); }},
      {"Read", "FlashAlg", true, [](FlashAlg& a) { return a.Read(); }},
      {"Function1", "FlashAlg64", true, [](FlashAlg& a) { return a.Function1(nullptr, 0); }},
      {"Function2", "FlashAlg64", true, [](FlashAlg& a) { return a.Function2(nullptr, 0); }},
      {"Function3", "FlashAlg64", true, [](FlashAlg& a) { return a.Function3(nullptr, 0); }},
      {"Op1", "FlashAlg64", true, [](FlashAlg& a) { return a.Op1(nullptr, 0); }},
      {"Op2", "FlashAlg64", true, [](FlashAlg& a) { return a.Op2(nullptr, 0); }},
      {"Op3", "FlashAlg64", true, [](FlashAlg& a) { return a.Op3(nullptr, 0); }},
      {"EraseBlock", "FlashAlg64", true, [](FlashAlg& a) { return a.EraseBlock(1); }},
      {"ProgramBlock", "FlashAlg64", true, [](FlashAlg& a) { return a.ProgramBlock(1); }},
      {"ProtectBlock", "FlashAlg64", true, [](FlashAlg& a) { return a.ProtectBlock(1); }},
  };
  return cases;
}

// Operations that exist from FlashAlg64 on; on a FlashAlg they do not exist.
const std::vector<DefaultCase>& Defaults64Only() {
  // The "Request" rows call the overloads that take an ImagePageInfo. They are separate functions
  // from the argument-less Program, Verify and Read, whose errors name FlashAlg.
  static const std::vector<DefaultCase> cases = {
      {"ProgramRequest", "FlashAlg64", false, [](FlashAlg& a) { return As64(a).Program(g_request); }},
      {"VerifyRequest", "FlashAlg64", false, [](FlashAlg& a) { return As64(a).Verify(g_request); }},
      {"ReadRequest", "FlashAlg64", false, [](FlashAlg& a) { return As64(a).Read(g_request); }},
      {"VerifySecProt", "FlashAlg64", false, [](FlashAlg& a) { return As64(a).VerifySecProt(); }},
      {"ReadSecProt", "FlashAlg64", false, [](FlashAlg& a) { return As64(a).ReadSecProt(); }},
  };
  return cases;
}

// Calls the algorithm objects directly, with no module process involved. rig_ is declared first,
// so it is destroyed last and the host outlives the two objects that were given a pointer to it.
class DefaultsTest : public ::testing::TestWithParam<DefaultCase> {
 protected:
  DefaultsTest() : rig_(small_job(), RigOptions{.load_module = false}) {}
  Rig rig_;
  FlashAlg alg_{&_parms, _pins, _sects};
  FlashAlg64 alg64_{&_parms, _pins, _sects};
};

// Two empty classes, so that FlashAlg64Defaults can be given the extra rows that a plain FlashAlg
// cannot run.
class FlashAlgDefaults : public DefaultsTest {};
class FlashAlg64Defaults : public DefaultsTest {};

// The row's file field is ignored here: a plain FlashAlg has none of the FlashAlg64 overrides, so
// each row must report "FlashAlg".
TEST_P(FlashAlgDefaults, Raise33NamingFlashAlg) {
  // The host has to be set first. Without one the error is printed and returned instead of thrown,
  // and Raised would have no exception to hand back.
  alg_.ProgApiPtrSet(&rig_.host());
  const HostError e = Raised([&] { GetParam().call(alg_); });
  EXPECT_EQ(e.code, 33u);
  EXPECT_EQ(e.file, "FlashAlg");
  EXPECT_EQ(e.message, "");
}

TEST_P(FlashAlg64Defaults, Raise33NamingTheirFile) {
  alg64_.ProgApiPtrSet(&rig_.host());
  const HostError e = Raised([&] { GetParam().call(alg64_); });
  EXPECT_EQ(e.code, 33u);
  // The name depends on where the default is defined, not on the object's type: Program() called
  // on a FlashAlg64 still reports "FlashAlg", while Erase() reports "FlashAlg64".
  EXPECT_EQ(e.file, GetParam().file);
  EXPECT_EQ(e.message, "");
}

const auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Ops, FlashAlgDefaults, ::testing::ValuesIn(Defaults()), kCaseName);
INSTANTIATE_TEST_SUITE_P(Ops, FlashAlg64Defaults, ::testing::ValuesIn(Defaults()), kCaseName);
// A second instantiation of the same suite needs its own prefix. With the 18 rows above,
// FlashAlg64Defaults runs 23 cases.
INSTANTIATE_TEST_SUITE_P(Ops64, FlashAlg64Defaults, ::testing::ValuesIn(Defaults64Only()), kCaseName);

// The error carries just a file and a line, so two defaults sharing a line could not be told apart
// by whoever reads it.
TEST(DefaultsLines, EveryDefaultReportsALineOfItsOwn) {
  Rig rig(small_job(), RigOptions{.load_module = false});
  FlashAlg alg(&_parms, _pins, _sects);
  FlashAlg64 alg64(&_parms, _pins, _sects);
  alg.ProgApiPtrSet(&rig.host());
  alg64.ProgApiPtrSet(&rig.host());
  // A set drops repeated lines, so its size is the number of distinct lines seen for that file.
  std::map<std::string, std::set<u16>> lines;
  std::size_t calls = 0;
  auto record = [&](FlashAlg& a, const DefaultCase& c) {
    const HostError e = Raised([&] { c.call(a); });
    lines[e.file].insert(e.line);
    ++calls;
  };
  for (const DefaultCase& c : Defaults()) record(alg, c);
  for (const DefaultCase& c : Defaults()) {
    // Rows that name FlashAlg were already recorded through alg. Running them again on alg64 would
    // raise the call count while adding no new line, and the last check would fail.
    if (std::string(c.file) == "FlashAlg64") record(alg64, c);
  }
  for (const DefaultCase& c : Defaults64Only()) record(alg64, c);
  EXPECT_EQ(lines["FlashAlg"].size(), Defaults().size());
  // 18 calls go to alg, then 15 + 5 to alg64, so calls is 38 and 38 - 18 = 20 distinct FlashAlg64
  // lines are expected.
  EXPECT_EQ(lines["FlashAlg64"].size(), calls - Defaults().size());
}

// No Rig is built, so alg64 has no host and errors take the debug-output path.
TEST(DefaultsNoHost, ErrorIsPrintedAndTheOperationFails) {
  FlashAlg64 alg64(&_parms, _pins, _sects);
  for (const DefaultCase& c : Defaults()) {
    SCOPED_TRACE(c.name);
    // Cleared for each row because the check below wants this row's error at the very start of the
    // output.
    rtos::debug_clear();
    const int result = c.call(alg64);
    EXPECT_EQ(result, std::string(c.name) == "IDCheck" ? 0 : 33);
    // rfind with position 0 can match at the start only, which makes this a prefix test. The line
    // number after the prefix is left open.
    EXPECT_EQ(rtos::debug_output().rfind(std::string("Error at ") + c.file + " line ", 0), 0u);
  }
}

TEST(EngineDefaults, WholeDeviceAndBlockOperationsRaise33) {
  Rig rig;
  // Stops the test before the algorithm pointer is used if the handshake failed.
  ASSERT_TRUE(rig.connected());
  WaitForModuleIdle();
  // The cast goes down to StdNand and then up to FlashAlg. It adjusts the address on the way,
  // since the ZPAlgorithm part does not sit at the start of the object.
  FlashAlg& engine = *static_cast<StdNand*>(rig.algorithm());
  for (const DefaultCase& c : Defaults()) {
    if (!c.engine_default) continue;
    SCOPED_TRACE(c.name);
    const HostError e = Raised([&] { c.call(engine); });
    EXPECT_EQ(e.code, 33u);
    EXPECT_EQ(e.file, c.file);
  }
}

// ---- Root class ----

TEST(ZPAlgorithmTest, BasicObjectStoresTheHostWithoutRegisteringIt) {
  // Supplies a host only. With no module loaded, nothing else registers one, so the LM_Phapi
  // statics show what z itself does.
  Rig rig(small_job(), RigOptions{.load_module = false});
  ZPAlgorithm z(&_parms, _pins);
  EXPECT_EQ(z.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_GENERIC);
  EXPECT_EQ(z.APITypeGet(), PROG_API_BASIC);
  rtos::debug_clear();
  z.Initialize();  // no host yet: nothing
  EXPECT_EQ(rtos::debug_output(), "");
  z.ProgApiPtrSet(&rig.host());
  // For a PROG_API_BASIC object the host pointer stays in the object, and LM_Phapi's shared state
  // is left unset. The next test shows the opposite for PROG_API_FLASH.
  EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
  EXPECT_FALSE(LM_Phapi::m_initialized);
  z.Initialize();
  EXPECT_EQ(rtos::debug_output(), "ZPAlgorithm Initialized\n");
}

TEST(ZPAlgorithmTest, FlashObjectRegistersTheHostAndRunsThePowerSequence) {
  Rig rig(small_job(), RigOptions{.load_module = false});
  ZPAlgorithm z(&_parms, _pins, AlgorithmTypes::ALGO_TYPE_FLASH, PROG_API_FLASH);
  // For a PROG_API_FLASH object this one call both stores the host and registers it with LM_Phapi,
  // which completes its initialisation.
  z.ProgApiPtrSet(&rig.host());
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &rig.host());
  EXPECT_TRUE(LM_Phapi::m_initialized);
  EXPECT_EQ(z.GetDevParms(), &_parms);
  EXPECT_EQ(z.GetDevPins(), _pins);
  z.PowerUp();
  z.PowerDown();
  // Order matters as well as values: power-up sets supplies 1, 2 and 3, and power-down sets the
  // same three to 0 in the same order.
  const std::vector<std::string> expected = {"Supply1Set(180, 1)", "Supply2Set(800, 1)", "Supply3Set(175, 1)",
                                             "Supply1Set(0, 1)",   "Supply2Set(0, 1)",   "Supply3Set(0, 1)"};
  EXPECT_EQ(rig.hw_calls(), expected);
}

// ---- Destruction ----

struct DestructProbe : ZPAlgorithm {
  // The flag belongs to the caller and must outlive the probe, because the destructor writes
  // through the pointer.
  explicit DestructProbe(bool* destroyed) : ZPAlgorithm(&_parms, _pins), destroyed_(destroyed) {}
  ~DestructProbe() override { *destroyed_ = true; }
  bool* destroyed_;
};

// Same probe built on FlashAlg, whose constructor gives it ALGO_TYPE_FLASH instead of the generic
// type.
struct FlashDestructProbe : FlashAlg {
  explicit FlashDestructProbe(bool* destroyed) : FlashAlg(&_parms, _pins, _sects), destroyed_(destroyed) {}
  ~FlashDestructProbe() override { *destroyed_ = true; }
  bool* destroyed_;
};

// The probes live on the stack, so AlgorithmDestruct must not run their destructors: the end of
// the scope would then destroy them a second time.
TEST(AlgorithmDestructTest, NullAndTypesOneAndTwoAreLeftAlone) {
  ZPAlgorithm::AlgorithmDestruct(nullptr);
  bool destroyed = false;
  {
    DestructProbe generic(&destroyed);
    ZPAlgorithm::AlgorithmDestruct(&generic);
    // Has to be checked inside the scope, since leaving it runs the destructor and sets the flag.
    EXPECT_FALSE(destroyed);
  }
  // The generic probe's own destructor has just set the flag, so it is reset for the second case.
  destroyed = false;
  {
    FlashDestructProbe flash(&destroyed);
    EXPECT_EQ(flash.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH);
    ZPAlgorithm::AlgorithmDestruct(&flash);
    EXPECT_FALSE(destroyed);
  }
  EXPECT_EQ(rtos::debug_output().find("ZPAlg Destruct"), std::string::npos);
}

// The type value carries an extra bit that marks a pool object. AlgorithmDestruct needs it to tell
// such an object from one it must leave alone.
TEST(AlgorithmDestructTest, PoolFlagHidesFromTheTypeButGivesTheBlockBack) {
  StdNand* obj = StdNand::CreateObj(&_parms, _pins, _sects, &alg_params, 0, 0, 0, 0, 0, false);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_NAND);
  // The qualified call bypasses virtual dispatch and returns the stored value with the pool bit,
  // whereas the plain call above gives the type alone.
  EXPECT_EQ(obj->ZPAlgorithm::AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_NAND | ZPAlgorithm::ALGO_TYPE_IN_POOL);
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 1u);
  rtos::debug_clear();
  ZPAlgorithm::AlgorithmDestruct(obj);
  // The message comes before the destructor's own line, so the pool branch is chosen while the
  // object is still whole. obj must not be used after this.
  EXPECT_EQ(rtos::debug_output(), "ZPAlg Destruct: manual delete from LM_Phapi buffer\nStdNand dtor\n");
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 0u);
}

TEST(CreateObjTest, EveryOverloadBuildsAPoolObject) {
  DEVPARMS_64 parms64{_parms, 0x21000000ull};
  // In the first group 0x21000 * 4096 = 0x21000000, the same number that parms64 carries.
  DEVSECTORGROUPS groups[2] = {{0, 0, 0x21000, 4096}, {0, 0, 0, 0}};
  NAND_OTP_Info otp{};
  NandDieInfo die{0xB3, PIN_08, 0, 4095};
  StdNandParams obsolete{4096, 4096, 64, 80, 2048, 64, 3, 300, 500};
  // Each maker is a deferred call, so an object is created only after the previous one has been
  // destroyed. They capture by reference and must run while the locals above are alive.
  const std::vector<std::function<StdNand*()>> makers = {
      [&] { return StdNand::CreateObj(&_parms, _pins, _sects, &obsolete, false); },
      [&] { return StdNand::CreateObj(&_parms, _pins, _sects, &alg_params, 1, 2, 3, 4, 5, false); },
      [&] { return StdNand::CreateObj(&_parms, _pins, _sects, &alg_params, &otp, 1, 2, 3, 4, 5, true); },
      [&] { return StdNand::CreateObj(&_parms, _pins, _sects, &alg_params, &otp, &die, 1, 2, 3, 4, 5, false); },
      [&] {
        return StdNand::CreateObj(&_parms, _pins, groups, &alg_params, &otp, &die, &parms64,
                                  AlgorithmTypes::ALGO_TYPE_NAND, 1, 2, 3, 4, 5, false);
      },
  };
  for (std::size_t i = 0; i < makers.size(); ++i) {
    SCOPED_TRACE(i);
    StdNand* obj = makers[i]();
    ASSERT_NE(obj, nullptr);
    // Rounds up to a multiple of 8: a size of 441 would give 448 / 8 * 8 = 448. The exact match
    // also relies on the pool having been empty before this maker ran.
    EXPECT_EQ(LM_Phapi::PoolBytesInUse(), (sizeof(StdNand) + 7) / 8 * 8);
    EXPECT_EQ(obj->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_NAND);
    EXPECT_EQ(obj->APITypeGet(), PROG_API_FLASH);
    EXPECT_EQ(obj->GetDevParms(), &_parms);
    // Only the last maker passes sector groups and 64-bit parameters. Its flat sector table must
    // then read as null, and for the other four the two 64-bit getters must be null.
    const bool is64 = i == 4;
    EXPECT_EQ(obj->GetDevSectors(), is64 ? nullptr : _sects);
    EXPECT_EQ(obj->GetDevSectorGroups(), is64 ? groups : nullptr);
    EXPECT_EQ(obj->GetDevParms64(), is64 ? &parms64 : nullptr);
    // Needed in each round, otherwise the next object's byte count would include this one.
    ZPAlgorithm::AlgorithmDestruct(obj);
    EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 0u);
  }
}

TEST(CreateObjTest, FullPoolGivesNoObject) {
  // Leaves 8 bytes free, too few for a StdNand.
  void* filler = LM_Phapi::AlignedBufGet(LM_PHAPI_POOL_SIZE - 8);
  ASSERT_NE(filler, nullptr);
  // No host is registered, so the pool's error is printed rather than thrown and the failure comes
  // back as a null pointer.
  EXPECT_EQ(StdNand::CreateObj(&_parms, _pins, _sects, &alg_params, 0, 0, 0, 0, 0, false), nullptr);
  // The one block in use is the filler, so the failed creation kept nothing.
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 1u);
  LM_Phapi::AlignedBufFree(filler);
}

// ---- The engine's answers ----

TEST(EngineAnswers, IsSupportedAnswersImagePagingOnly) {
  Rig rig;
  ASSERT_TRUE(rig.connected());
  WaitForModuleIdle();
  AlgImagePaging& paging = *static_cast<StdNand*>(rig.algorithm());
  // Seeded with a non-null address, so that finding nullptr afterwards proves the call wrote it.
  void* out = &rig;
  EXPECT_TRUE(paging.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
  EXPECT_EQ(out, nullptr);
  // The output pointer is optional, and a null one does not change the answer.
  EXPECT_TRUE(paging.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr));
  out = &rig;
  EXPECT_FALSE(paging.IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(1), &out));
  // The output is cleared for a refused query too, so a caller never sees its old value.
  EXPECT_EQ(out, nullptr);
  // No FPGA driver object before Initialize: the streaming query cannot be answered.
  const HostError e = Raised([&] { paging.IsSupported(AlgorithmTypes::ALG_SUPPORT_VELOSTREAM, nullptr); });
  EXPECT_EQ(e.code, 552u);
  EXPECT_EQ(e.file, "stdnand");
  EXPECT_EQ(e.message, "");
}

TEST(EngineAnswers, BaseIsSupportedAnswersImagePagingOnly) {
  FlashAlg64 alg(&_parms, _pins, _sects);
  AlgImagePaging& paging = alg;
  void* out = &alg;
  EXPECT_TRUE(paging.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
  EXPECT_EQ(out, nullptr);
  // The base class answers the streaming query with a plain false, where the engine raises 552 in
  // the test above.
  EXPECT_FALSE(paging.IsSupported(AlgorithmTypes::ALG_SUPPORT_VELOSTREAM, nullptr));
}

TEST(EngineAnswers, ProtectionIsAcceptedAndRecordsAnswer) {
  Rig rig;
  ASSERT_TRUE(rig.connected());
  WaitForModuleIdle();
  StdNand& engine = *static_cast<StdNand*>(rig.algorithm());
  // Calls go through the FlashAlg64 interface, so the 0 answers show that the engine overrides
  // defaults which would raise 33.
  FlashAlg64& base = engine;
  rtos::debug_clear();
  EXPECT_EQ(base.Protect(), 0);
  EXPECT_EQ(base.VerifySecProt(), 0);
  EXPECT_EQ(base.ReadSecProt(), 0);
  // The exact match shows that the two protection queries print nothing. It holds only because the
  // module was idle before the output was cleared.
  EXPECT_EQ(rtos::debug_output(), "StdNand::Protect()\n");
  EXPECT_EQ(base.GetDevSectors(), _sects);
  EXPECT_EQ(base.GetNumSectors(), 4096u);
  EXPECT_EQ(base.GetDevParms(), &_parms);
  EXPECT_EQ(base.GetDevPins(), _pins);
  // This engine was built from a flat sector table, so the group and 64-bit getters have nothing
  // to return.
  EXPECT_EQ(base.GetDevSectorGroups(), nullptr);
  EXPECT_EQ(base.GetDevParms64(), nullptr);
}

}  // namespace
