// The engine's Initialize: the scheme built once and asked in order, the special features
// and their refusals, the die record, streaming switched off, and the operations that
// refuse to run without a completed Initialize.
#include "engine_rig.h"

namespace {

using namespace engine_test;
using sim::HostError;
using sim::test::Rig;
using sim::test::RigOptions;

// Compares whole strings, so an entry logged with arguments, such as "ReportBadBlock(0x1, 10)", is
// not counted under its bare name.
std::size_t Count(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<std::size_t>(std::count(v.begin(), v.end(), s));
}

// ---- Without a completed Initialize ----

struct NotReadyCase {
  // Serves both the failure output and the generated test name, so it has to be unique in the
  // suite and made of letters, digits or underscores.
  const char* name;
  std::function<void(StdNand&)> call;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// NotReadyCase; without it a failing case prints as raw bytes.
void PrintTo(const NotReadyCase& c, std::ostream* os) { *os << c.name; }

class NotReady : public testing::TestWithParam<NotReadyCase> {};

TEST_P(NotReady, WithoutInitializeTheOperationRaisesInitializationFailed) {
  Rig rig(engine_job());
  StdNand* e = engine(rig);
  const HostError err = Raised([&] { GetParam().call(*e); });
  EXPECT_EQ(err.code, 553u);
  EXPECT_EQ(err.message, "Initialization failed");
  EXPECT_EQ(err.file, "stdnand");
  EXPECT_TRUE(rig.hw_calls().empty());  // no supply, no pin, no scan state
}

// Both errors carry code 553, so only the message tells them apart: Initialize names the feature
// it refused, while each later operation gives the general text. A failed Initialize must
// therefore leave the engine as unready as one never called.
TEST_P(NotReady, AfterAFailedInitializeTheOperationRaisesInitializationFailed) {
  sim::Job job = engine_job();
  job.special_features["Verify Level"] = 75u;
  Rig rig(job);
  StdNand* e = engine(rig);
  const HostError init = Raised([&] { e->Initialize(); });
  EXPECT_EQ(init.code, 553u);
  EXPECT_EQ(init.message, "Unexpected setting for Verify Level");
  const HostError err = Raised([&] { GetParam().call(*e); });
  EXPECT_EQ(err.code, 553u);
  EXPECT_EQ(err.message, "Initialization failed");
}

INSTANTIATE_TEST_SUITE_P(
    Init, NotReady,
    testing::Values(NotReadyCase{"PowerUp", [](StdNand& e) { e.PowerUp(); }},
                    NotReadyCase{"IDCheck", [](StdNand& e) { e.IDCheck(); }},
                    NotReadyCase{"PowerDown", [](StdNand& e) { e.PowerDown(); }},
                    NotReadyCase{"Scan", [](StdNand& e) {
                                   // One entry per block, so the call gets a full-size table even
                                   // if it should get past the readiness check.
                                   u8 table[kBlocks] = {};
                                   e.BadBlockMemUpdate(table);
                                 }}),
    [](const testing::TestParamInfo<NotReadyCase>& info) { return std::string(info.param.name); });

TEST(Init, UnknownSchemeLeavesTheEngineUnready) {
  sim::Job job = engine_job();
  job.special_features["Bad block handling type"] = 9999u;
  Rig rig(job);
  StdNand* e = engine(rig);
  const HostError init = Raised([&] { e->Initialize(); });
  EXPECT_EQ(init.code, 553u);
  // Initialize has already raised once here; PowerUp must refuse on its own rather than run with
  // no scheme to ask.
  const HostError err = Raised([&] { e->PowerUp(); });
  EXPECT_EQ(err.message, "Initialization failed");
}

// ---- The scheme ----

TEST(Init, SecondInitializeKeepsTheSchemeAndRereadsTheFeatures) {
  sim::Job job = engine_job();
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  e->Initialize();
  // The log covers both Initialize calls, so a count of 1 rather than 2 shows that the second call
  // neither built the scheme nor notified it again.
  EXPECT_EQ(Count(calls(), "GetBadBlockMarkOffset"), 1u);
  EXPECT_EQ(Count(calls(), "Initialize"), 1u);
  EXPECT_EQ(Count(calls(), "NewImageDataNotify"), 1u);
  EXPECT_EQ(calls()[0], "GetBadBlockMarkOffset");
  // A second scheme built without freeing the first would make this 4.
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 3u);  // engine, driver, scheme
}

// "BB: mark position" moves the word the scan reads; the scheme's own offset stays.
TEST(Init, MarkPositionMovesTheMarkWord) {
  sim::Job job = engine_job();
  job.special_features["BB: mark position"] = 3u;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  // Both marks are written after PowerUp, so its scan has not seen them and the re-scan in
  // PowerDown finds them as changes. Socket 0 is marked at word 3, socket 1 at word 0. With the
  // position moved to 3 only socket 0 is noticed, which gives the mask 1 << 0 = 0x1.
  write_page(*e, rig.host(), 0, 70, 0, marked_page(3));
  write_page(*e, rig.host(), 1, 71, 0, marked_page(0));
  e->PowerDown();
  ASSERT_EQ(rig.socket_fails().size(), 1u);
  EXPECT_EQ(rig.socket_fails()[0].duts, 0x1);
  EXPECT_EQ(e->Scheme()->m_bb_mark_offset, 0u);
}

TEST(Init, MarkPositionOutsideTheSpareAreaIsIgnored) {
  sim::Job job = engine_job();
  // The value raises no error: Initialize completes and the scan stays on word 0. The mark written
  // there on socket 1 is then found at power-down, with mask 1 << 1 = 0x2.
  job.special_features["BB: mark position"] = 64u;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  write_page(*e, rig.host(), 1, 71, 0, marked_page(0));
  e->PowerDown();
  ASSERT_EQ(rig.socket_fails().size(), 1u);
  EXPECT_EQ(rig.socket_fails()[0].duts, 0x2);
}

struct MaxCase {
  u32 value;
  u32 expected;
};

class MaxAllowed : public testing::TestWithParam<MaxCase> {};

// The feature replaces the limit only when it is strictly below the block count. A value of
// kBlocks is dropped without an error and the limit stays at 80, while kBlocks - 1 is taken as it
// is.
TEST_P(MaxAllowed, BelowTheDeviceOnly) {
  sim::Job job = engine_job();
  job.special_features["BB: max allowed"] = GetParam().value;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  EXPECT_EQ(e->Scheme()->m_blk_bad_max, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Init, MaxAllowed,
                         testing::Values(MaxCase{kBlocks, 80}, MaxCase{kBlocks - 1, kBlocks - 1}, MaxCase{3, 3}));

// ---- Special features ----

struct RefusalCase {
  const char* name;
  const char* key;
  u32 value;
  u32 code;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, BadValueIsRefused) {
  const RefusalCase& c = GetParam();
  sim::Job job = engine_job();
  // One bad feature per case on an otherwise good job, so the error can come from that key alone.
  job.special_features[c.key] = c.value;
  Rig rig(job);
  const HostError err = Raised([&] { engine(rig)->Initialize(); });
  EXPECT_EQ(err.code, c.code);
  EXPECT_EQ(err.message, c.message);
  EXPECT_EQ(err.file, "stdnand");
}

INSTANTIATE_TEST_SUITE_P(
    Init, Refusals,
    testing::Values(
        RefusalCase{"ErrorBits15", "Error bits allowed in one page", 15, 553,
                    "Error bits allowed in one page exceeds maximum of 16"},
        RefusalCase{"VerifyAfterProgramming2", "Verify After Programming", 2, 553,
                    "Unexpected setting for Verify After Programming"},
        RefusalCase{"VerifyLevel75", "Verify Level", 75, 553, "Unexpected setting for Verify Level"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(Init, AcceptedFeaturesAreLogged) {
  sim::Job job = engine_job();
  job.special_features["Error bits allowed in one page"] = 14u;
  job.special_features["Verify Level"] = 25u;
  job.special_features["Verify After Programming"] = 1u;
  // Unlike the features in Refusals, an unusable count does not stop Initialize; the extra ID
  // check is left out of the log. A count of 2 would log a line starting "check #2 extra IDs".
  job.special_features["extra ID: check extra IDs"] = 11u;
  Rig rig(job);
  engine(rig)->Initialize();
  EXPECT_TRUE(rig.event_log_contains("Error bits allowed in one page=14"));
  EXPECT_TRUE(rig.event_log_contains("Verify Level=25"));
  EXPECT_TRUE(rig.event_log_contains("Verify After Programming=1"));
  EXPECT_FALSE(rig.event_log_contains("extra IDs"));  // 11 is no count
  // Log texts are matched exactly as the engine spells them. In a negative check like this one, a
  // corrected spelling would match nothing and the test would pass whatever the engine logs.
  EXPECT_FALSE(rig.event_log_contains("WARNNING! Use BBM specified BB mark style"));
  // Block 5, page 3 is therefore written as (5 << 12) | 3 = 0x5003.
  EXPECT_TRUE(rig.event_log_contains("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block"));
}

TEST(Init, SeveralDiesNeedDieRecords) {
  sim::Job job = engine_job();
  _parms.dev_options = 1u << 8;
  Rig rig(job);
  // The refusal comes from Initialize, before any PowerUp, so a job lacking its die records never
  // gets as far as the supplies.
  const HostError err = Raised([&] { engine(rig)->Initialize(); });
  EXPECT_EQ(err.code, 553u);
  EXPECT_EQ(err.message, "Error: No die info while die numbers > 1");
}

TEST(Init, ForcelyClosedSafetyCheckSkipsTheIdentityLoop) {
  sim::Job job = engine_job();
  // Without this feature the identity loop inside PowerUp would already fail the empty socket, and
  // IDCheck would have nothing new to report.
  job.special_features["forcely close safety ID check"] = 1u;
  job.socket(1).empty = true;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  e->PowerUp();
  EXPECT_FALSE(rig.event_log_contains("StdNand::IDCheckLoop"));
  EXPECT_TRUE(rig.socket_fails().empty());
  // The identity check itself still finds the empty socket; the others go on.
  EXPECT_TRUE(e->IDCheck());
  ASSERT_EQ(rig.socket_fails().size(), 1u);
  EXPECT_EQ(rig.socket_fails()[0].duts, 0x2);
  e->PowerDown();
}

// ---- Streaming ----

sim::Job streaming_job() {
  // Differs from engine_job() only in the FPGA, so the streaming tests can be compared with each
  // other feature by feature.
  sim::Job job = engine_job();
  job.board.fpga = sim::FpgaConfig{sim::FpgaKind::streaming, 0xF112, 2};
  return job;
}

// The counterpart of StreamingOff: it proves that this job streams by default, without which the
// refusals there would show nothing.
TEST(Init, StreamingStaysOnUnlessSomethingSwitchesItOff) {
  Rig rig(streaming_job());
  StdNand* e = engine(rig);
  e->Initialize();
  EXPECT_TRUE(e->IsSupported(AlgorithmTypes::ALG_SUPPORT_VELOSTREAM, nullptr));
  EXPECT_TRUE(rig.event_log_contains("WARNNING: Velostream can't fully support checking BB mark within data file"));
  EXPECT_TRUE(rig.event_log_contains("Velostream can be disabled via speical feature [Disable Velostream]"));
}

struct SwitchOffCase {
  const char* name;
  const char* key;
  const char* line;
};

void PrintTo(const SwitchOffCase& c, std::ostream* os) { *os << c.name; }

class StreamingOff : public testing::TestWithParam<SwitchOffCase> {};

TEST_P(StreamingOff, FeatureSwitchesStreamingOffForGood) {
  const SwitchOffCase& c = GetParam();
  sim::Job job = streaming_job();
  job.special_features[c.key] = 1u;
  Rig rig(job);
  StdNand* e = engine(rig);
  e->Initialize();
  EXPECT_TRUE(rig.event_log_contains(c.line));
  // The warning belongs to jobs that keep streaming, so it must be absent once a feature has
  // switched it off.
  EXPECT_FALSE(rig.event_log_contains("WARNNING: Velostream"));
  EXPECT_FALSE(e->IsSupported(AlgorithmTypes::ALG_SUPPORT_VELOSTREAM, nullptr));
}

// "Skip Free Pages" and "Skip Last Free Space" share one log line, so the log does not tell which
// of them was set.
INSTANTIATE_TEST_SUITE_P(
    Init, StreamingOff,
    testing::Values(SwitchOffCase{"DisableVelostream", "Disable Velostream", "Disable VL as special feature disabled it"},
                    SwitchOffCase{"SkipFreePages", "Skip Free Pages", "Disable VL as Skip Free Pages enabled."},
                    SwitchOffCase{"SkipLastFreeSpace", "Skip Last Free Space", "Disable VL as Skip Free Pages enabled."},
                    SwitchOffCase{"HardwareECC", "Hardware ECC", "Disable VL as On-Chip ECC enabled."}),
    [](const testing::TestParamInfo<SwitchOffCase>& info) { return std::string(info.param.name); });

// ---- Constructors before the host is known ----

TEST(Init, ObsoleteConstructorOnAnUnknownAdapterIsRefused) {
  Rig rig(engine_job(), RigOptions{false, true});
  StdNandParams params{kBlocks, kBlocks, 64, 80, 2048, 64, 3, 300, 500};
  // The refusal does not show in the return value: CreateObj still hands back an object, and the
  // message in the debug output is the only sign. The test has to destroy that object itself.
  StdNand* e = StdNand::CreateObj(&_parms, nullptr, nullptr, &params, false);
  ASSERT_NE(e, nullptr);
  // No host yet: the error can only be printed.
  EXPECT_NE(Rig::debug_output().find("Obsolete ctor used; please use Parameterset with Pins"), std::string::npos);
  ZPAlgorithm::AlgorithmDestruct(e);
}

TEST(Init, AdapterQ977NeedsItsSEPin) {
  Rig rig(engine_job(), RigOptions{false, true});
  // Works on a copy, so the changed adapter number does not reach the shared _parms.
  DEVPARMS parms = _parms;
  parms.adapter_num = StdNand::ADAPTER_Q977;
  // None of the zeros passed here gives m_pinSE the value A9, which is what this adapter number
  // requires.
  StdNand* e = StdNand::CreateObj(&parms, nullptr, nullptr, &alg_params, 0, 0, 0, 0, 0, false);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(Rig::debug_output().find("m_pinSE must be A9 on adapter Q977"), std::string::npos);
  ZPAlgorithm::AlgorithmDestruct(e);
}

}  // namespace
