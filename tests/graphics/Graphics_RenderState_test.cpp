// Engine states and sampler entries reach the device mapped, once per real change, and all of
// them again after a reset.
#include "Graphics_Fixture.h"
#include "graphics/device/Graphics_DeviceCache.h"

#include <set>

namespace {

// Lists the logged render-state calls in the order Of returns them, each as a pair of device state
// and value.
std::vector<std::pair<uint32_t, uint32_t>> RenderStates(const CGpuNullDevice& device) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const GpuNullCall* call : device.Of(GpuNullCall::RenderState)) out.emplace_back(call->a, call->b);
  return out;
}

}  // namespace

TEST_F(NullDeviceTest, EngineStatesAreMappedToDeviceStates) {
  // Inputs past a state's range are included on purpose: 9 for engine state 2 must arrive as 3,
  // and 0x1F for state 24 must lose its top bit and arrive as 0xF.
  struct Case {
    int engineState;
    uint32_t value, deviceState, sent;
  } cases[] = {
      {6, 0, GpuRS::SrcBlend, 1},  {6, 5, GpuRS::SrcBlend, 5},   {7, 3, GpuRS::DestBlend, 3},
      {8, 1, GpuRS::CullMode, 2},  {8, 2, GpuRS::CullMode, 3},   {8, 7, GpuRS::CullMode, 1},
      {2, 9, GpuRS::FillMode, 3},  {3, 1, GpuRS::ShadeMode, 1},  {3, 0, GpuRS::ShadeMode, 2},
      {11, 0, GpuRS::AlphaFunc, 8}, {16, 7, GpuRS::FogTableMode, 3}, {24, 0x1F, GpuRS::ColorWriteEnable, 0xF},
  };
  for (const Case& c : cases) {
    // Without this, a case whose mapped value equals the one already cached would send nothing,
    // and the check for exactly one call would fail.
    std::memset(&g_DeviceStateCache, 0xEE, sizeof(g_DeviceStateCache));  // nothing known sent
    device->ClearLog();
    RenderState_ApplyEngineState(c.engineState, c.value);
    auto sent = RenderStates(*device);
    ASSERT_EQ(sent.size(), 1u) << "engine state " << c.engineState << " = " << c.value;
    EXPECT_EQ(sent[0], std::make_pair(c.deviceState, c.sent)) << "engine state " << c.engineState;
  }
}

TEST_F(NullDeviceTest, StatesWithoutADeviceStateAndRepeatsSendNothing) {
  RenderState_ApplyEngineState(9, 1);
  RenderState_ApplyEngineState(25, 1);
  EXPECT_EQ(device->Count(GpuNullCall::RenderState), 0u);
  RenderState_ApplyEngineState(6, 9);
  RenderState_ApplyEngineState(6, 9);
  // The log is not cleared in between, so this is the total for the test: the first 9 is sent and
  // the repeat is not.
  EXPECT_EQ(device->Count(GpuNullCall::RenderState), 1u);
}

TEST_F(NullDeviceTest, SamplerEntriesMapToStageStatesAndBadStagesAreIgnored) {
  // Forgetting the cached values keeps the first call below from counting as a repeat. The log is
  // cleared afterwards, so that only the three calls under test can appear in it.
  RenderState_ResetDeviceCache();
  device->ClearLog();
  RenderState_ApplySamplerState(3, 2, 1);
  // Stage 9 lies outside the eight stages and must leave no call; the third call repeats the first
  // and is held back by the cache.
  RenderState_ApplySamplerState(9, 2, 1);
  RenderState_ApplySamplerState(3, 2, 1);
  auto calls = device->Of(GpuNullCall::SamplerState);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->a, 3u);
  EXPECT_EQ(calls[0]->b, GpuSamp::AddressU);
  EXPECT_EQ(calls[0]->c, GpuSamp::Clamp);
}

TEST_F(NullDeviceTest, AfterAResetEverySamplerEntryOfEveryStageIsSentAgain) {
  ASSERT_TRUE(Graphics::ResetDevice());
  std::set<std::pair<uint32_t, uint32_t>> sent;
  for (const GpuNullCall* call : device->Of(GpuNullCall::SamplerState)) sent.insert({call->a, call->b});
  // 8 stages with 4 entries each. The set merges repeated pairs, so 32 means that many different
  // entries were sent.
  EXPECT_EQ(sent.size(), 32u);
  // Every stage's interpolation comes back to the start-up setting.
  for (int stage = 0; stage < 8; ++stage) EXPECT_EQ(g_RenderSettings.interpolation[stage], g_Display.startupInterpolation);
}

TEST_F(NullDeviceTest, BlendModesGiveTheirFactorPairs) {
  struct Case {
    int mode;
    uint32_t source, dest;
  } cases[] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {7, 5, 6}};
  for (const Case& c : cases) {
    RenderState_SetBlendMode(c.mode);
    // Reads the engine's own state block, not the device log: entry 6 holds the source factor and
    // entry 7 the destination. Mode 7 must give the same pair as mode 0.
    EXPECT_EQ(g_RenderStateBlock.current[6], c.source) << "mode " << c.mode;
    EXPECT_EQ(g_RenderStateBlock.current[7], c.dest) << "mode " << c.mode;
  }
}

TEST_F(NullDeviceTest, FogTakesItsRangeAsSixteenBitIntegers) {
  RenderState_SetFog(true, 0x0000FF, 70000, 10);
  // 70000 does not fit in 16 bits: 70000 - 65536 = 4464. The colour on the next line has red and
  // blue swapped and full alpha added.
  EXPECT_EQ(g_RenderSettings.fogStart, 4464.0f);
  EXPECT_EQ(g_RenderSettings.fogColour, 0xFFFF0000u);
  EXPECT_EQ(g_RenderStateBlock.current[13], 1u);
}

TEST_F(NullDeviceTest, FogStaysOffOnADeviceThatCannotFog) {
  device->caps.tableFog = device->caps.vertexFog = false;
  RenderState_SetFog(true, 0, 0, 100);
  EXPECT_FALSE(g_RenderSettings.fogEnabled);
  EXPECT_EQ(g_RenderStateBlock.current[13], 0u);
}

TEST_F(NullDeviceTest, StageSettersIgnoreStagesOutsideTheEight) {
  RenderStateBlock before = g_RenderStateBlock;
  RenderState_SetStageInterpolation(8, true);
  RenderState_SetStageRepeat(-1, true);
  // 8 and -1 are the nearest values outside 0 to 7. Comparing the whole block also catches a write
  // that lands in another stage's entries.
  EXPECT_EQ(std::memcmp(&before, &g_RenderStateBlock, sizeof(before)), 0);
  RenderState_SetStageRepeat(2, true);
  // Entries are indexed as stage * 4 + entry, so stage 2 has its two addressing entries at 10 and
  // 11. Repeat stores 0 in both; turning it off stores 1, the value that maps to Clamp.
  EXPECT_EQ(g_RenderStateBlock.samplerCurrent[2 * 4 + 2], 0u);
  EXPECT_EQ(g_RenderStateBlock.samplerCurrent[2 * 4 + 3], 0u);
  RenderState_SetStageRepeat(2, false);
  EXPECT_EQ(g_RenderStateBlock.samplerCurrent[2 * 4 + 2], 1u);
}
