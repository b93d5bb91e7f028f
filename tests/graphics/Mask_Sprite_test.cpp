// Collision masks: the shapes the builders make and the precise point, rectangle, ellipse, line
// and sprite-against-sprite tests, alone and through an instance's collision checks.
#include <string>

#include "Sprite_Fixture.h"
#include "world/instances/Instance_Class.h"

namespace {

// A sprite with one frame and a mask drawn as text rows ('#' solid).
std::unique_ptr<CSprite> MaskSprite(const std::vector<std::string>& rows, int xorigin = 0, int yorigin = 0) {
  auto s = std::make_unique<CSprite>();
  s->width = static_cast<int32_t>(rows[0].size());
  s->height = static_cast<int32_t>(rows.size());
  s->xorigin = xorigin;
  s->yorigin = yorigin;
  s->frameCount = 1;
  std::vector<uint8_t> mask;
  for (const std::string& row : rows)
    for (char c : row) mask.push_back(c == '#' ? 1 : 0);
  s->masks = {mask};
  s->masksPresent = true;
  return s;
}

std::vector<std::string> Rows(const CSprite& s, size_t mask = 0) {
  std::vector<std::string> out;
  for (int y = 0; y < s.height; ++y) {
    std::string row;
    for (int x = 0; x < s.width; ++x) row += s.masks[mask][static_cast<size_t>(y * s.width + x)] ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

// A sprite with own frames from pixels (0xAARRGGBB), one frame per image.
void LoadFrames(CSprite& s, const std::vector<std::vector<uint32_t>>& frames, int w, int h) {
  std::vector<uint32_t> strip(static_cast<size_t>(w * h) * frames.size());
  for (size_t f = 0; f < frames.size(); ++f)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        strip[static_cast<size_t>(y) * w * frames.size() + f * w + x] = frames[f][static_cast<size_t>(y * w + x)];
  s.LoadFromPixels(reinterpret_cast<const uint8_t*>(strip.data()), w * static_cast<int>(frames.size()), h,
                   static_cast<int>(frames.size()), true, false, false, 0, 0, true);
}

using MaskTest = SpriteGameTest;

TEST_F(MaskTest, ShapeMasksOfEveryKind) {
  CSprite s;
  LoadFrames(s, {std::vector<uint32_t>(25, 0xFF000000u)}, 5, 5);
  const struct {
    int kind, mode;
    SpriteRect rect;
    std::vector<std::string> rows;
  } cases[] = {
      {2, 1, {}, {".###.", "#####", "#####", "#####", ".###."}},
      {3, 0, {}, {"..#..", ".###.", "#####", ".###.", "..#.."}},
      {1, 2, {1, 1, 3, 2}, {".....", ".###.", ".###.", ".....", "....."}},
      {1, 2, {3, 3, 9, 9}, {".....", ".....", ".....", "...##", "...##"}},  // a box past the image
      {5, 1, {}, {".....", ".....", ".....", ".....", "....."}},
  };
  for (const auto& c : cases) {
    s.BuildCollisionMask(true, c.mode, c.rect, c.kind, 0);
    ASSERT_EQ(s.masks.size(), 1u);
    EXPECT_EQ(Rows(s), c.rows) << "kind " << c.kind;
    EXPECT_TRUE(s.masksPresent);
  }
}

TEST_F(MaskTest, PreciseMasksFollowAlphaAndSharedMasksJoinTheFrames) {
  CSprite s;
  std::vector<uint32_t> left(4, 0), right(4, 0);
  left[0] = 0x01000000u;  // the faintest alpha is solid
  left[2] = 0x00FFFFFFu;  // colour without alpha is not
  right[3] = 0xFF123456u;
  LoadFrames(s, {left, right}, 2, 2);
  ASSERT_EQ(s.masks.size(), 2u);
  EXPECT_EQ(Rows(s, 0), (std::vector<std::string>{"#.", ".."}));
  EXPECT_EQ(Rows(s, 1), (std::vector<std::string>{"..", ".#"}));
  // The tolerance compares the whole alpha word.
  s.BuildCollisionMask(true, 1, {}, 0, 0x7FFFFFFFu);
  EXPECT_EQ(Rows(s, 0), (std::vector<std::string>{"..", ".."}));
  EXPECT_EQ(Rows(s, 1), (std::vector<std::string>{"..", ".#"}));
  s.BuildCollisionMask(false, 1, {}, 0, 0);
  ASSERT_EQ(s.masks.size(), 1u);
  EXPECT_EQ(Rows(s), (std::vector<std::string>{"#.", ".#"}));
  // Switching precision off drops the masks: every pixel then counts.
  s.SetPrecise(false);
  EXPECT_FALSE(s.masksPresent);
  EXPECT_TRUE(s.MaskHitsPoint(0, SpritePlacement{}, 1, 0));
}

TEST_F(MaskTest, PointRectangleEllipseAndLineTests) {
  auto s = MaskSprite({"....", "....", ".#..", "...."});
  SpritePlacement at{10, 10};
  SpriteRect box{10, 10, 13, 13};
  EXPECT_TRUE(s->MaskHitsPoint(0, at, 11, 12));
  EXPECT_FALSE(s->MaskHitsPoint(0, at, 12, 12));
  SpritePlacement doubled{10, 10, 2.0f, 2.0f, 0.0f};
  EXPECT_TRUE(s->MaskHitsPoint(0, doubled, 13, 15));  // local (1.5, 2.5) taken down to (1, 2)
  EXPECT_FALSE(s->MaskHitsPoint(0, doubled, 14, 15));

  EXPECT_TRUE(s->MaskHitsRectangle(0, box, at, 0, 12, 11, 40));
  EXPECT_FALSE(s->MaskHitsRectangle(0, box, at, 12, 0, 40, 40));
  EXPECT_TRUE(s->MaskHitsRectangle(0, box, at, 11, 40, 0, 12)) << "corners in any order";

  // The ellipse inside (9, 10)-(13, 14) reaches (11, 12); the one inside (11, 13)-(15, 17)
  // covers its box corner (11, 13) but not (11, 12).
  EXPECT_TRUE(s->MaskHitsEllipse(0, box, at, 9, 10, 13, 14));
  EXPECT_FALSE(s->MaskHitsEllipse(0, box, at, 11, 13, 15, 17));

  EXPECT_TRUE(s->MaskHitsLine(0, box, at, 8, 9, 14, 15));   // the diagonal through (11, 12)
  EXPECT_FALSE(s->MaskHitsLine(0, box, at, 8, 8, 14, 14));  // the diagonal through (12, 12)
  EXPECT_TRUE(s->MaskHitsLine(0, box, at, 11, 0, 11, 30));  // vertical: tested as its rectangle
  EXPECT_TRUE(s->MaskHitsLine(0, box, at, 10, 8, 12, 16));  // steep: walked by rows

  // Without masks every pixel of the frame counts; without frames nothing does.
  s->FreeMasks();
  EXPECT_TRUE(s->MaskHitsPoint(0, at, 12, 12));
  EXPECT_TRUE(s->MaskHitsRectangle(0, box, at, 12, 12, 12, 12));
  auto empty = MaskSprite({"##"});
  empty->frameCount = 0;
  EXPECT_FALSE(empty->MaskHitsPoint(0, at, 10, 10));
  EXPECT_FALSE(empty->MaskOverlapsSprite(0, box, at, *MaskSprite({"##"}), 0, box, at));
}

TEST_F(MaskTest, TwoSpritesOverlapOnlyWhereBothAreSolid) {
  auto a = MaskSprite({"....", "...#", "....", "...."});
  auto touching = MaskSprite({"....", "#...", "....", "...."});
  auto missing = MaskSprite({"....", "....", "#...", "...."});
  SpritePlacement atA{0, 0}, atB{3, 0};
  SpriteRect boxA{0, 0, 3, 3}, boxB{3, 0, 6, 3};
  EXPECT_TRUE(a->MaskOverlapsSprite(0, boxA, atA, *touching, 0, boxB, atB));
  EXPECT_FALSE(a->MaskOverlapsSprite(0, boxA, atA, *missing, 0, boxB, atB));
  // A sprite without masks is solid wherever it is.
  missing->FreeMasks();
  EXPECT_TRUE(a->MaskOverlapsSprite(0, boxA, atA, *missing, 0, boxB, atB));
}

TEST_F(MaskTest, RotatedHalfPixelsTruncateAgainstSpritesButFloorForPoints) {
  // Turned half a circle and doubled, the room pixel right of the position maps to local x -0.5.
  auto s = MaskSprite({"##", "##"});
  SpritePlacement turned{10, 10, 2.0f, 2.0f, 180.0f};
  EXPECT_FALSE(s->MaskHitsPoint(0, turned, 11, 10));
  EXPECT_TRUE(s->MaskHitsPoint(0, turned, 9, 10));
  auto dot = MaskSprite({"#"});
  EXPECT_TRUE(s->MaskOverlapsSprite(0, SpriteRect{7, 7, 11, 11}, turned, *dot, 0, SpriteRect{11, 10, 11, 10},
                                    SpritePlacement{11, 10}));
}

TEST_F(MaskTest, InstancesCollideByTheirSpriteMask) {
  gamedata::Sprite diagonal;
  diagonal.name = "Diagonal";
  diagonal.width = diagonal.height = 4;
  diagonal.right = diagonal.bottom = 3;
  diagonal.bboxMode = 1;
  diagonal.precise = true;
  diagonal.masks = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  const gamedata::Record& frame = Entry(0, 0, 0, 4, 4);
  writer.AddTexturePage(SpriteRawPage(8, 8, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }));
  diagonal.frames = {&frame};
  gamedata::AddSprite(writer, diagonal);
  ASSERT_TRUE(Load());

  CRunInstance a(20, 20, 100001, -1, false), b(23, 20, 100002, -1, false);
  a.sprite_index = b.sprite_index = 0;
  a.bbox_dirty = b.bbox_dirty = 1;
  EXPECT_TRUE(a.CollisionPoint(21, 21, true));
  EXPECT_FALSE(a.CollisionPoint(22, 21, true));
  EXPECT_TRUE(a.CollisionPoint(22, 21, false));
  EXPECT_TRUE(a.CollisionRectangle(22, 22, 30, 30, true));
  EXPECT_FALSE(a.CollisionRectangle(22, 20, 30, 21, true));
  // The boxes share column 23, where a is solid in row 23 and b in row 20.
  EXPECT_FALSE(a.CollisionInstance(&b, true));
  EXPECT_TRUE(a.CollisionInstance(&b, false));
  b.y = 23;
  b.bbox_dirty = 1;
  EXPECT_TRUE(a.CollisionInstance(&b, true));
}

}  // namespace
