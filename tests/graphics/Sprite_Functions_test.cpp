// The sprite and background drawing built-ins: argument conversion, missing resources, the
// instance's own frame, and tiling over the room.
#include <algorithm>

#include "Sprite_Fixture.h"
#include "graphics/builtins/Function_Sprite.h"
#include "world/instances/Instance_Class.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"

namespace {

// Loads a game in which each resource has its own place on one texture page, then calls the
// built-ins as a script would. The tests read from the texture coordinates of the recorded quads
// which sprite, frame or background was drawn.
class SpriteFunctionsTest : public SpriteGameTest {
 protected:
  void SetUp() override {
    SpriteGameTest::SetUp();
    // Sprite i and background i use column i of a 64 x 16 page: u = i / 8 tells them apart.
    std::vector<const gamedata::Record*> entries;
    for (int16_t i = 0; i < 8; ++i) entries.push_back(&Entry(0, static_cast<int16_t>(i * 8), 0, 8, 8));
    writer.AddTexturePage(SpriteRawPage(64, 16, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }));
    for (int i = 0; i < 3; ++i) {
      gamedata::Sprite s;
      s.name = "s" + std::to_string(i);
      s.width = s.height = 8;
      s.xorigin = s.yorigin = 4;
      s.frames = {entries[static_cast<size_t>(i)]};
      // Sprite 1 is the only one with several frames, in columns 5 to 7. Its frame f is seen as
      // column 5 + f, which can't be mistaken for sprite 0 or 2 in columns 0 and 2.
      if (i == 1) s.frames = {entries[5], entries[6], entries[7]};
      gamedata::AddSprite(writer, s);
    }
    for (int i = 0; i < 5; ++i) {
      gamedata::Background b;
      b.name = "b" + std::to_string(i);
      b.entry = entries[static_cast<size_t>(i)];
      gamedata::AddBackground(writer, b);
    }
    ASSERT_TRUE(Load()) << GameData_LastError();
    room.m_width = 64;
    room.m_height = 32;
    // The current room is a pointer to a member of this fixture, so TearDown has to clear it
    // before the fixture goes. The tiled forms take the area to cover from this room.
    Run_SetCurrentRoom(&room);
    device->ClearLog();
  }
  void TearDown() override {
    Run_SetCurrentRoom(nullptr);
    SpriteGameTest::TearDown();
  }

  // Runs one built-in and returns the quads it drew. All arguments are passed as reals, so turning
  // 2.9 or -1.5 into an index is left to the routine. Clearing the log first keeps earlier draws
  // out of the result.
  std::vector<std::vector<Vertex24>> Call(BuiltinRoutine routine, std::vector<double> values,
                                          CRunInstance* self = nullptr) {
    std::vector<ScriptValue> args(values.size());
    for (size_t i = 0; i < values.size(); ++i) args[i] = ScriptValue{VALUE_REAL, {nullptr}, values[i]};
    ScriptValue result{};
    device->ClearLog();
    routine(result, self, nullptr, static_cast<int>(args.size()), args.data());
    return Quads();
  }

  // Which page column the first quad was taken from.
  static int Column(const std::vector<std::vector<Vertex24>>& quads) {
    // The first vertex lies on the left edge, where u is column / 8. Adding 0.5 before the cast
    // rounds to the nearest column, so a small float error does no harm. No quads gives -1, which
    // matches no column.
    return quads.empty() ? -1 : static_cast<int>(quads[0][0].u * 8.0f + 0.5f);
  }

  CRunRoom room;
};

TEST_F(SpriteFunctionsTest, IndicesAndFramesAreConvertedAsTheirFamilyDoes) {
  EXPECT_EQ(Column(Call(F_DrawSprite, {2.9, 0, 10, 10})), 2) << "sprite indices are truncated";
  // 7 modulo 3 is 1, and frame 1 of this sprite is in column 5 + 1 = 6.
  EXPECT_EQ(Column(Call(F_DrawSprite, {1, 7, 10, 10})), 6) << "frame 7 of three is frame 1";
  EXPECT_EQ(Column(Call(F_DrawSprite, {1, 2.99, 10, 10})), 7) << "frames are taken down";
  CRunInstance self(0, 0, 100001, -1, false);
  // The instance's 2.7 is taken down to frame 2, which is column 7.
  self.image_index = 2.7f;
  EXPECT_EQ(Column(Call(F_DrawSprite, {1, -1, 10, 10}, &self)), 7) << "a negative frame is the instance's";
  // -1.5 truncates to -1, the last frame: no floor and no instance frame here.
  EXPECT_EQ(Column(Call(F_DrawSpritePos, {1, -1.5, 0, 0, 1, 0, 1, 1, 0, 1, 1})), 7);

  // Both lines are needed to pin the rule down: rounding halves up would give 3 for 2.5, and
  // truncating would give 3 for 3.5.
  EXPECT_EQ(Column(Call(F_DrawBackground, {2.5, 0, 0})), 2) << "background indices round halves to even";
  EXPECT_EQ(Column(Call(F_DrawBackground, {3.5, 0, 0})), 4);
  EXPECT_EQ(errors.text, "");
}

// The game has sprites 0 to 2 and backgrounds 0 to 4. The indices tried are one past the end,
// further out, or -1.
TEST_F(SpriteFunctionsTest, MissingResourcesAreReportedAndDrawNothing) {
  const struct {
    BuiltinRoutine routine;
    std::vector<double> args;
    const char* message;
  } cases[] = {
      {F_DrawSprite, {7, 0, 0, 0}, "Trying to draw non-existing sprite."},
      {F_DrawSpritePos, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "Trying to draw non-existing sprite."},
      {F_DrawSpriteExt, {3, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1}, "Trying to draw non-existing sprite."},
      {F_DrawBackgroundExt, {5, 0, 0, 1, 1, 0, 0xFFFFFF, 1}, "Trying to draw non-existing background."},
      {F_DrawBackgroundTiled, {-1, 0, 0}, "Trying to draw non-existing background."},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that a message left by an earlier call can't satisfy the check.
    errors.text.clear();
    EXPECT_TRUE(Call(c.routine, c.args).empty());
    EXPECT_NE(errors.text.find(c.message), std::string::npos) << c.message;
  }
  CRunInstance self(0, 0, 100001, -1, false);
  errors.text.clear();
  EXPECT_TRUE(Call(F_DrawSelf, {}, &self).empty());
  EXPECT_NE(errors.text.find("Trying to draw non-existing sprite."), std::string::npos);
}

TEST_F(SpriteFunctionsTest, DrawSelfUsesTheInstancesLook) {
  CRunInstance self(30, 20, 100001, -1, false);
  self.sprite_index = 1;
  // 4.2 is taken down to 4, and 4 modulo 3 is frame 1, in column 6.
  self.image_index = 4.2f;
  self.image_xscale = 2;
  self.image_blend = 0x00FF00;
  self.image_alpha = 1;
  auto quads = Call(F_DrawSelf, {}, &self);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(Column(quads), 6);
  // The origin is scaled along with the sprite: 30 - 4 * 2 = 22 on the left, and 22 + 8 * 2 = 38
  // on the right.
  EXPECT_EQ(quads[0][0].x, 22.0f);
  EXPECT_EQ(quads[0][2].x, 38.0f);
  EXPECT_EQ(quads[0][0].colour, 0xFF00FF00u);
}

TEST_F(SpriteFunctionsTest, StretchedAndTiledForms) {
  // A width or height of zero or less draws nothing, and it isn't reported as an error.
  EXPECT_TRUE(Call(F_DrawSpriteStretched, {0, 0, 5, 5, 0, 10}).empty());
  EXPECT_TRUE(Call(F_DrawBackgroundStretched, {0, 5, 5, 10, -1}).empty());
  EXPECT_EQ(errors.text, "");
  // The origin of (4, 4) plays no part in the stretched form: the quad starts at 5 and ends at 5 +
  // 16 = 21 across and 5 + 4 = 9 down.
  auto stretched = Call(F_DrawSpriteStretchedExt, {0, 0, 5, 5, 16, 4, 0xFFFFFF, 1});
  ASSERT_EQ(stretched.size(), 1u);
  EXPECT_EQ(stretched[0][0].x, 5.0f);
  EXPECT_EQ(stretched[0][2].x, 21.0f);
  EXPECT_EQ(stretched[0][2].y, 9.0f);

  // Tiles of 8 x 8 cover the whole 64 x 32 room.
  for (auto quads : {Call(F_DrawSpriteTiled, {0, 0, 3, 3}), Call(F_DrawBackgroundTiled, {0, 3, 3})}) {
    ASSERT_FALSE(quads.empty());
    // The start values lie far outside the room, so the first quad replaces all four.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const auto& q : quads) {
      EXPECT_EQ(q[2].x - q[0].x, 8.0f);
      left = std::min(left, q[0].x), top = std::min(top, q[0].y);
      right = std::max(right, q[2].x), bottom = std::max(bottom, q[2].y);
    }
    // A background tile with its corner at 3 leaves columns 0 to 2 open. The tiling must therefore
    // also run backwards from the given position, to -5 or further.
    EXPECT_LE(left, 0.0f);
    EXPECT_LE(top, 0.0f);
    EXPECT_GE(right, 64.0f);
    EXPECT_GE(bottom, 32.0f);
  }
}

TEST_F(SpriteFunctionsTest, RegistrationKeepsTheFamilyOrder) {
  Function_Sprite_Register();
  int32_t self = -1, last = -1, tiled = -1;
  ASSERT_TRUE(Code_Function_Lookup("draw_self", &self));
  ASSERT_TRUE(Code_Function_Lookup("draw_background_tiled_ext", &last));
  ASSERT_TRUE(Code_Function_Lookup("draw_sprite_tiled", &tiled));
  // The ids follow the order of registration, so a distance of 19 means that 18 others lie between
  // the first and the last of the family. Adding, dropping or moving a function within it changes
  // this.
  EXPECT_EQ(last - self, 19);
  EXPECT_EQ(Code_Function_ArgCount(tiled), 4);
}

}  // namespace
