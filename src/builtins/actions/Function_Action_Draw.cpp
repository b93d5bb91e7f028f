// The score, lives, health and caption actions and the drawing actions: shapes, text, sprites,
// backgrounds, the high-score table and the ready-made particle effects.
#include <cmath>
#include <cstdio>
#include <string>

#include "graphics/device/Colour_Draw.h"
#include "graphics/particles/Particle_Main.h"
#include "graphics/sprites/Background_Class.h"
#include "graphics/sprites/Background_Main.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "graphics/text/Text_Layout.h"
#include "builtins/actions/Action_Args.h"
#include "builtins/actions/Action_Routines.h"
#include "shell/HighScore_Table.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Step.h"

namespace {

// As a blend colour, white leaves the image's own colours unchanged.
constexpr uint32_t kWhite = 0xFFFFFF;
// This counts the closing zero, so snprintf keeps at most 255 characters; the two text actions
// below use a buffer four times as large.
constexpr int kTextSize = 256;
// Half the side of the high-score box drawn at the room's centre.
constexpr int32_t kHighscoreHalfBox = 100;

// The colour list of the health bar (0xBBGGRR).
constexpr uint32_t kHealthColours[16] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000,
                                         0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF, 0x00FF00,
                                         0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
// These are indices into kHealthColours, not colours: kRed picks 0x0000FF, which is red because
// red is the lowest byte.
constexpr int kBlack = 0, kGrey = 1, kWhiteIndex = 3, kRed = 10, kLime = 11, kYellow = 12;

// A plain choice repeats one colour in all three fields, so the bar keeps its hue whatever the
// health is.
struct BarColours {
  uint32_t minimum, middle, maximum;
};

// Back colour choices start one above the table index: 11 reads entry 10, which is red. Choice 1
// and values outside the range give 0, which is black.
uint32_t BackColour(int32_t choice) { return choice >= 2 && choice <= 16 ? kHealthColours[choice - 1] : 0; }

// Choice 0 runs from red through yellow to lime and choice 1 from black through grey to white.
// Choices 2 to 17 cover the 16 table colours with an offset of two, one more than in BackColour:
// red is 12 here and 11 there. Other values give black.
BarColours BarColoursOf(int32_t choice) {
  if (choice == 0) return {kHealthColours[kRed], kHealthColours[kYellow], kHealthColours[kLime]};
  if (choice == 1) return {kHealthColours[kBlack], kHealthColours[kGrey], kHealthColours[kWhiteIndex]};
  if (choice >= 2 && choice <= 17) return {kHealthColours[choice - 2], kHealthColours[choice - 2], kHealthColours[choice - 2]};
  return {0, 0, 0};
}

// Operation 1 is less and 2 is greater; every other code falls through to equality, so an unknown
// code is not an error. Integer counts arrive as doubles, so a score of 3 is never equal to 3.5.
bool Compare(double value, double against, int32_t operation) {
  if (operation == 1) return value < against;
  if (operation == 2) return value > against;
  return value == against;
}

// A caption and a count drawn at (x, y), relative to self when the flag is set.
void DrawCounter(const ActionArgs& a, CRunInstance* self, int32_t count) {
  // A null caption prints as empty text, because passing null to %s is undefined. The count
  // directly follows the caption, so any space between them must be part of the caption.
  const char* caption = a.Text(2);
  char text[kTextSize];
  std::snprintf(text, sizeof text, "%s%d", caption ? caption : "", count);
  Text_Draw(Action_X(a, 0, self), Action_Y(a, 1, self), text, -1, -1);
}

// Four coordinates x1, y1, x2, y2 from argument `first` on, relative to self when the flag is set.
struct Box {
  float x1, y1, x2, y2;
};
// Both corners go through the same relative rule, so the box moves with self and keeps its size.
// With self at (100, 50) and the flag set, 0, 0, 32, 16 becomes 100, 50, 132, 66.
Box BoxArgs(const ActionArgs& a, CRunInstance* self, int first = 0) {
  return {Action_X(a, first, self), Action_Y(a, first + 1, self), Action_X(a, first + 2, self),
          Action_Y(a, first + 3, self)};
}

}  // namespace

// The value decides its own format: a string is copied, a whole number is printed without decimals
// and anything else gets two. The position follows in arguments 1 and 2, unlike the counter
// actions, where it comes first.
ACTION_BUILTIN(F_ActionDrawVariable) {
  ActionArgs a(argc, args);
  char text[kTextSize];
  if (a.IsString(0)) {
    std::snprintf(text, sizeof text, "%s", a.Text(0) ? a.Text(0) : "");
  } else if (const double value = a.Real(0); value == std::nearbyint(value)) {
    std::snprintf(text, sizeof text, "%d", a.Int(0));
  } else {
    // The width of ten pads on the left with spaces, so 3.14159 becomes six spaces and 3.14. The
    // padding is part of the drawn text.
    std::snprintf(text, sizeof text, "%10.2f", value);
  }
  Text_Draw(Action_X(a, 1, self), Action_Y(a, 2, self), text, -1, -1);
}

ACTION_BUILTIN(F_ActionSetScore) {
  const int32_t value = ActionArgs(argc, args).Int(0);
  // The relative flag turns the argument into a change: with a score of 50, an argument of 10
  // gives 60 when relative and 10 when not.
  g_Run.score = Action_Relative() ? g_Run.score + value : value;
}

ACTION_BUILTIN(F_ActionIfScore) {
  ActionArgs a(argc, args);
  Action_SetBool(result, Compare(g_Run.score, a.Real(0), a.Int(1)));
}

ACTION_BUILTIN(F_ActionDrawScore) { DrawCounter(ActionArgs(argc, args), self, g_Run.score); }

// Its arguments are not read: the table is drawn in a box at the room's centre.
ACTION_BUILTIN(F_ActionHighscoreShow) {
  const CRunRoom* room = Room_Current();
  if (!room) return;
  // Integer division drops the half of an odd size. A 640 by 480 room has its centre at (320,
  // 240), so the box runs from (220, 140) to (420, 340).
  const int32_t cx = room->m_width / 2, cy = room->m_height / 2;
  Action_CallBuiltin("draw_highscore", {static_cast<double>(cx - kHighscoreHalfBox),
                                        static_cast<double>(cy - kHighscoreHalfBox),
                                        static_cast<double>(cx + kHighscoreHalfBox),
                                        static_cast<double>(cy + kHighscoreHalfBox)});
}

ACTION_BUILTIN(F_ActionHighscoreClear) { Score_Clear(); }

ACTION_BUILTIN(F_ActionSetLife) {
  const int32_t value = ActionArgs(argc, args).Int(0);
  // The old count is kept because the event below depends on the crossing, not on the new value
  // alone.
  const int32_t before = g_Run.lives;
  g_Run.lives = Action_Relative() ? before + value : value;
  // The event goes out only when the count passes from above zero to zero or less. Going from 1 to
  // 0 raises it; going on from 0 to -1 does not. The new count is stored first, so the event's
  // code reads it and may set it again.
  if (before > 0 && g_Run.lives <= 0) PerformEventAll(ev_other, ev_no_more_lives);
}

ACTION_BUILTIN(F_ActionIfLife) {
  ActionArgs a(argc, args);
  Action_SetBool(result, Compare(g_Run.lives, a.Real(0), a.Int(1)));
}

ACTION_BUILTIN(F_ActionDrawLife) { DrawCounter(ActionArgs(argc, args), self, g_Run.lives); }

ACTION_BUILTIN(F_ActionDrawLifeImages) {
  ActionArgs a(argc, args);
  // A sprite that is not found draws nothing and reports nothing, unlike in F_ActionDrawSprite.
  CSprite* sprite = Sprite_Lookup(a.Int(2));
  if (!sprite) return;
  const float x = Action_X(a, 0, self), y = Action_Y(a, 1, self);
  // Images stand side by side, one sprite width apart: three lives at x 10 with a width of 16 draw
  // at 10, 26 and 42. A count of zero or less draws none.
  for (int32_t i = 0; i < g_Run.lives; ++i) {
    sprite->DrawTransformed(0, x + static_cast<float>(i * sprite->width), y, 1, 1, 0, kWhite, 1);
  }
}

ACTION_BUILTIN(F_ActionSetHealth) {
  const double value = ActionArgs(argc, args).Real(0);
  const double before = g_Run.health;
  g_Run.health = Action_Relative() ? before + value : value;
  if (before > 0 && g_Run.health <= 0) PerformEventAll(ev_other, ev_no_more_health);
}

ACTION_BUILTIN(F_ActionIfHealth) {
  ActionArgs a(argc, args);
  Action_SetBool(result, Compare(g_Run.health, a.Real(0), a.Int(1)));
}

ACTION_BUILTIN(F_ActionDrawHealth) {
  ActionArgs a(argc, args);
  const Box box = BoxArgs(a, self);
  const BarColours bar = BarColoursOf(a.Int(5));
  // Argument 4 serves twice: as the choice of back colour and, from one half up, as a flag. Choice
  // 0 therefore clears the flag, and the black that BackColour returns for it is only a filler.
  Draw_Healthbar(box.x1, box.y1, box.x2, box.y2, static_cast<float>(g_Run.health), BackColour(a.Int(4)), bar.minimum,
                 bar.middle, bar.maximum, 0, a.Real(4) >= 0.5, true);
}

ACTION_BUILTIN(F_ActionSetCaption) {
  ActionArgs a(argc, args);
  // This is set on every call, whatever the arguments, and records that the game itself has chosen
  // what is shown.
  g_Run.showScoreSetByGame = true;
  // Only a value that reads as exactly 1 turns a counter on; any other number turns it off. The
  // same holds for lives and health below.
  g_Run.showScore = a.Int(0) == 1;
  g_Run.scoreCaption = a.Text(1) ? a.Text(1) : "";
  g_Run.showLives = a.Int(2) == 1;
  g_Run.livesCaption = a.Text(3) ? a.Text(3) : "";
  g_Run.showHealth = a.Int(4) == 1;
  g_Run.healthCaption = a.Text(5) ? a.Text(5) : "";
}

ACTION_BUILTIN(F_ActionDrawSprite) {
  ActionArgs a(argc, args);
  CSprite* sprite = Sprite_Lookup(a.Int(0));
  if (!sprite) {
    Action_Report("Trying to draw a non-existing sprite.");
    return;
  }
  double frame = a.Real(3);
  // A negative frame means the frame self is showing now, or frame 0 when there is no self. The
  // test comes before the rounding, so -0.5 counts as negative too.
  if (frame < 0) frame = self ? self->image_index : 0;
  // Rounding down keeps an animation on its current frame until the next whole number: an
  // image_index of 2.7 draws frame 2.
  sprite->DrawTransformed(Convert::FloorToInt32(frame), Action_X(a, 1, self), Action_Y(a, 2, self), 1, 1, 0, kWhite,
                          1);
}

ACTION_BUILTIN(F_ActionDrawBackground) {
  ActionArgs a(argc, args);
  CBackgroundImage* background = Background_Lookup(a.Int(0));
  if (!background) {
    Action_Report("Trying to draw a non-existing background.");
    return;
  }
  const CRunRoom* room = Room_Current();
  // Without a current room the area handed on is 0 by 0.
  const float width = room ? static_cast<float>(room->m_width) : 0, height = room ? static_cast<float>(room->m_height) : 0;
  // One flag governs both directions, so the background is tiled across and down or not at all.
  const bool tiled = a.FlagAtHalf(3);
  background->DrawTiled(Action_X(a, 1, self), Action_Y(a, 2, self), 1, 1, tiled, tiled, 0, 0, width, height, kWhite, 1);
}

ACTION_BUILTIN(F_ActionDrawText) {
  ActionArgs a(argc, args);
  char text[kTextSize * 4];
  // A missing argument is drawn as the number 0 instead of reading past the end of args.
  Text_ValueToString(a.Has(0) ? args[0] : ScriptValue_Real(0), text, sizeof text);
  Text_Draw(Action_X(a, 1, self), Action_Y(a, 2, self), text, -1, -1);
}

ACTION_BUILTIN(F_ActionDrawTextTransformed) {
  ActionArgs a(argc, args);
  char text[kTextSize * 4];
  Text_ValueToString(a.Has(0) ? args[0] : ScriptValue_Real(0), text, sizeof text);
  // The last three arguments, 3 to 5, are passed on as they come; only the position follows the
  // relative flag.
  Text_DrawTransformed(Action_X(a, 1, self), Action_Y(a, 2, self), text, -1, -1, a.F(3), a.F(4), a.F(5));
}

ACTION_BUILTIN(F_ActionDrawRectangle) {
  ActionArgs a(argc, args);
  const Box b = BoxArgs(a, self);
  Draw_Rectangle(b.x1, b.y1, b.x2, b.y2, a.FlagAtHalf(4));
}

ACTION_BUILTIN(F_ActionDrawGradientHor) {
  ActionArgs a(argc, args);
  const Box b = BoxArgs(a, self);
  const uint32_t c1 = Action_Colour(a, 4), c2 = Action_Colour(a, 5);
  // The corner colours go round as c1, c2, c2, c1, which makes the blend run across.
  // F_ActionDrawGradientVert passes c1, c1, c2, c2 instead, and swapping the two orders would turn
  // the gradient by a quarter.
  Draw_RectangleColours(b.x1, b.y1, b.x2, b.y2, c1, c2, c2, c1, false);
}

ACTION_BUILTIN(F_ActionDrawGradientVert) {
  ActionArgs a(argc, args);
  const Box b = BoxArgs(a, self);
  const uint32_t c1 = Action_Colour(a, 4), c2 = Action_Colour(a, 5);
  Draw_RectangleColours(b.x1, b.y1, b.x2, b.y2, c1, c1, c2, c2, false);
}

ACTION_BUILTIN(F_ActionDrawEllipse) {
  ActionArgs a(argc, args);
  const Box b = BoxArgs(a, self);
  Draw_Ellipse(b.x1, b.y1, b.x2, b.y2, a.FlagAtHalf(4));
}

ACTION_BUILTIN(F_ActionDrawEllipseGradient) {
  ActionArgs a(argc, args);
  const Box b = BoxArgs(a, self);
  Draw_EllipseColours(b.x1, b.y1, b.x2, b.y2, Action_Colour(a, 4), Action_Colour(a, 5), false);
}

ACTION_BUILTIN(F_ActionDrawLine) {
  ActionArgs a(argc, args);
  const Box b = BoxArgs(a, self);
  Draw_Line(b.x1, b.y1, b.x2, b.y2);
}

ACTION_BUILTIN(F_ActionDrawArrow) {
  ActionArgs a(argc, args);
  const Box b = BoxArgs(a, self);
  Draw_Arrow(b.x1, b.y1, b.x2, b.y2, a.F(4));
}

ACTION_BUILTIN(F_ActionColour) { Draw_SetColour(Action_Colour(ActionArgs(argc, args), 0)); }

ACTION_BUILTIN(F_ActionFont) {
  ActionArgs a(argc, args);
  Text_SetFont(a.Int(0));
  Text_SetHAlign(a.Int(1));
}

ACTION_BUILTIN(F_ActionEffect) {
  ActionArgs a(argc, args);
  // The test is inverted: a last argument below one half passes true, so 0 gives true and 1 gives
  // false.
  Particle_CreateEffect(a.Real(5) < 0.5, a.Int(0), Action_X(a, 1, self), Action_Y(a, 2, self), a.Int(3),
                        Action_Colour(a, 4));
}
