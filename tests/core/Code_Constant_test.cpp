/*
 * Tests how a constant's name becomes a value. Built-in constants, user constants and resource
 * finders all feed Code_Constant_Resolve, and the tests check which of them wins. The constants,
 * the finders and the message box handler are shared by the whole process, so the fixture resets
 * them around each test.
 */
#include "core/compiler/Code_Constant.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/Message_Box.h"

namespace {

std::string g_lastBox;
// Stands in for the message box, so that a test can read the text and no window waits for a click.
void RecordBox(const char* text, const char*) { g_lastBox = text; }

class Constants : public testing::Test {
 protected:
  void SetUp() override {
    Code_Constant_Free();
    Code_Constant_InitBuiltIns();
    MessageBox_SetHandler(RecordBox);
    g_lastBox.clear();
  }
  void TearDown() override {
    MessageBox_SetHandler(nullptr);
    // The finders are cleared one by one; one left over would go on answering for names such as
    // c_red in later tests.
    for (int k = 0; k < static_cast<int>(ConstantResource::Count); ++k) {
      Code_Constant_SetResourceFinder(static_cast<ConstantResource>(k), nullptr);
    }
    Code_Constant_Free();
  }
  // For number constants only: it reads v.real and frees nothing, so text constants are resolved
  // by hand.
  static double Resolve(const char* name) {
    ScriptValue v{};
    EXPECT_TRUE(Code_Constant_Resolve(name, &v)) << name;
    return v.real;
  }
};

TEST_F(Constants, BuiltInValues) {
  // pi is the single-precision value. Colours keep red in the lowest byte: c_orange is 255 + 160 *
  // 256 + 64 * 65536 = 4235519.
  const std::pair<const char*, double> cases[] = {
      {"noone", -4},          {"pi", 3.1415927410125732}, {"c_orange", 4235519}, {"bm_inv_dest_colour", 10},
      {"vk_f12", 123},        {"vk_numpad9", 105},        {"gp_axisrv", 32788},  {"ev_joystick1_button8", 28},
      {"ev_joystick2_button1", 36}, {"ev_global_middle_release", 58}, {"ev_user15", 25},
      {"cr_size_nesw", -6},   {"pt_shape_snow", 13},      {"audio_new_system", 1}, {"lb_disp_time_ms", 3},
  };
  for (auto [name, value] : cases) EXPECT_EQ(Resolve(name), value) << name;
  ScriptValue v{};
  EXPECT_FALSE(Code_Constant_Resolve("bm_inv_dest_color", &v));
  EXPECT_FALSE(Code_Constant_Resolve("C_RED", &v));
  ASSERT_NE(Code_Constant_LookupNoCase("C_RED"), nullptr);
  EXPECT_EQ(Code_Constant_LookupNoCase("C_RED")->real, 255);
}

TEST_F(Constants, SteamModeLeavesOutCallKinds) {
  // SetUp has already made the full set, so it must be dropped before the other mode is tried.
  Code_Constant_Free();
  Code_Constant_InitBuiltIns(true);
  ScriptValue v{};
  EXPECT_FALSE(Code_Constant_Resolve("dll_cdecl", &v));
}

TEST_F(Constants, ResourcesWinInTheirOrder) {
  Code_Constant_SetResourceFinder(ConstantResource::Sprite,
                                  [](const char* n) { return std::strcmp(n, "c_red") == 0 || std::strcmp(n, "spr") == 0 ? 7 : -1; });
  Code_Constant_SetResourceFinder(ConstantResource::Object, [](const char* n) { return std::strcmp(n, "spr") == 0 ? 3 : -1; });
  // Only the sprite finder knows c_red, and its 7 beats the built-in 255. Both finders know spr,
  // and the object's 3 beats the sprite's 7.
  EXPECT_EQ(Resolve("c_red"), 7);
  EXPECT_EQ(Resolve("spr"), 3);
}

TEST_F(Constants, UserConstantsShadowAndCarryTheirValue) {
  // Spaces around a name are dropped, and a value that is not a number, such as Hello, becomes a
  // string.
  const UserConstant user[] = {{"c_red", "12"}, {" speed_max ", "4.5"}, {"title", "Hello"}};
  ASSERT_TRUE(Code_Constant_Prepare(user, 3));
  EXPECT_EQ(Resolve("c_red"), 12);
  EXPECT_EQ(Code_Constant_LookupNoCase("C_RED")->real, 12);
  EXPECT_EQ(Resolve("speed_max"), 4.5);
  ScriptValue v{};
  ASSERT_TRUE(Code_Constant_Resolve("title", &v));
  ASSERT_TRUE(v.IsString());
  EXPECT_STREQ(v.text, "Hello");
  ScriptValue_Free(&v);
}

TEST_F(Constants, InvalidUserNamesStopWithTheMessage) {
  for (const char* bad : {"2fast", "a-b", ""}) {
    const UserConstant user[] = {{bad, "1"}, {"never_reached", "1"}};
    EXPECT_FALSE(Code_Constant_Prepare(user, 2)) << bad;
    EXPECT_EQ(g_lastBox, std::string("Constant name ") + bad + "  is not valid.");
    ScriptValue v{};
    // The second entry is valid but must be absent, as preparing stops at the first bad name.
    EXPECT_FALSE(Code_Constant_Resolve("never_reached", &v));
  }
}

}  // namespace
