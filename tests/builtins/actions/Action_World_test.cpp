// The actions of self's motion, instances, rooms, alarms, timelines, game flow and the tests that
// answer 1 or 0, on a running game.
#include <cmath>
#include <functional>

#include "Action_World_Fixture.h"
#include "input/IO_Input.h"
#include "world/run/Run_Hooks.h"

namespace {

using namespace action_world;
using testsupport::Val;

// Each case runs twice, with the flag off and then on. The prepare step sets the starting value
// again before each run, so the second result does not build on the first.
TEST_F(ActionWorldTest, RelativeFlagAddsTheCurrentValueAndEveryEventStartsWithItOff) {
  struct Case {
    const char* action;
    std::vector<Val> args;
    std::function<void(CRunInstance*)> prepare;
    std::function<float(const CRunInstance*)> read;
    float absolute, relative;
  };
  // Two cases pack a pair of values into one number. Gravity reads direction * 100 + strength: 90
  // and 2 give 9002, and added to 10 and 1 they give 100 and 3, so 10003. The move reads x * 1000
  // + y: (5, 6) gives 5006, and from (100, 200) it gives 105206.
  const Case cases[] = {
      {"action_set_hspeed", {2}, [](CRunInstance* i) { i->SetHSpeed(3); }, [](auto i) { return i->hspeed; }, 2, 5},
      {"action_set_vspeed", {-1}, [](CRunInstance* i) { i->SetVSpeed(4); }, [](auto i) { return i->vspeed; }, -1, 3},
      {"action_set_friction", {0.5}, [](CRunInstance* i) { i->friction = 1; }, [](auto i) { return i->friction; }, 0.5f, 1.5f},
      {"action_set_gravity", {90, 2}, [](CRunInstance* i) { i->gravity_direction = 10, i->gravity = 1; },
       [](auto i) { return i->gravity_direction * 100 + i->gravity; }, 9002, 10003},
      {"action_move_to", {5, 6}, [](CRunInstance* i) { i->SetPosition(100, 200); },
       [](auto i) { return i->x * 1000 + i->y; }, 5006, 105206},
      {"action_path_speed", {2}, [](CRunInstance* i) { i->SetPathSpeed(3); }, [](auto i) { return i->path_speed; }, 2, 5},
      {"action_path_position", {0.25}, [](CRunInstance* i) { i->SetPathPosition(0.5f); },
       [](auto i) { return i->path_position; }, 0.25f, 0.75f},
      {"action_set_timeline_speed", {0.5}, [](CRunInstance* i) { i->timeline_speed = 2; },
       [](auto i) { return i->timeline_speed; }, 0.5f, 2.5f},
      // The position is rounded (halves to even) before it is added.
      {"action_set_timeline_position", {2.5}, [](CRunInstance* i) { i->timeline_position = 10; },
       [](auto i) { return i->timeline_position; }, 2, 12},
      {"action_set_alarm", {10, 0}, [](CRunInstance* i) { i->SetAlarm(0, 5); }, [](auto i) { return float(i->GetAlarm(0)); }, 10, 15},
      // An alarm that is off does not count: relative gives the steps alone.
      {"action_set_alarm", {10, 0}, [](CRunInstance* i) { i->SetAlarm(0, -1); }, [](auto i) { return float(i->GetAlarm(0)); }, 10, 10},
      {"action_set_score", {7}, [](CRunInstance*) { g_Run.score = 3; }, [](auto) { return float(g_Run.score); }, 7, 10},
  };
  CRunInstance* self = Make(kPlain, 0, 0);
  for (const Case& c : cases) {
    for (bool relative : {false, true}) {
      c.prepare(self);
      // The flag is on from one half upwards: 0.5 turns it on and 0.4 does not. Rounding halves to
      // even would have made 0.5 a zero.
      Act("action_set_relative", {relative ? 0.5 : 0.4});
      Act(c.action, c.args, self);
      EXPECT_FLOAT_EQ(c.read(self), relative ? c.relative : c.absolute) << c.action << (relative ? " relative" : "");
    }
  }
  // The Create event of an instance made now runs with the flag off; it is back on afterwards.
  Act("action_create_object", {kBall, 1, 2}, self);
  // The last pass of the loop left the flag on, so this event would have seen true if the action
  // had not switched it off around the call.
  EXPECT_FALSE(g_seen.relativeInEvent);
  EXPECT_TRUE(g_ArgumentRelative);
  EXPECT_EQ(testsupport::CallBuiltin("action_set_relative", {0}).real(), 0);
  EXPECT_FALSE(g_ArgumentRelative);
}

TEST_F(ActionWorldTest, MoveReadsTheKeypadAndRefusesAWrongText) {
  // The starting motion, 5 in direction 10, matches no key and no speed used below, so every
  // change shows.
  CRunInstance* self = Make(kPlain, 0, 0);
  self->SetDirection(10);
  self->SetSpeed(5);
  Act("action_move", {"000000000", 3}, self);  // no key chosen: nothing changes, not even the speed
  EXPECT_FLOAT_EQ(self->speed, 5);
  EXPECT_FLOAT_EQ(self->direction, 10);
  Act("action_move", {"000010000", 3}, self);  // the centre key stops
  EXPECT_FLOAT_EQ(self->speed, 0);
  EXPECT_FLOAT_EQ(self->direction, 0);
  // The nine characters go row by row from the bottom left key to the top right one. Directions
  // run counterclockwise from the right, so the first key is 225 (down and left) and the eighth is
  // 90 (up).
  const struct {
    const char* keys;
    float direction;
  } keys[] = {{"100000000", 225}, {"010000000", 270}, {"001000000", 315}, {"000100000", 180},
              {"000001000", 0},   {"000000100", 135}, {"000000010", 90},  {"000000001", 45}};
  for (const auto& k : keys) {
    Act("action_move", {k.keys, 3}, self);
    EXPECT_FLOAT_EQ(self->direction, k.direction) << k.keys;
    EXPECT_FLOAT_EQ(self->speed, 3) << k.keys;
  }
  // With two keys chosen, one of them is picked at random. Either is accepted, and twenty tries
  // give a wrong third direction a chance to show.
  for (int i = 0; i < 20; ++i) {
    Act("action_move", {"100000001", 3}, self);
    EXPECT_TRUE(self->direction == 225 || self->direction == 45) << self->direction;
  }
  // The speed is still 3 from the loop above, so a relative 2 makes 5, while the direction is set
  // by the key.
  Act("action_set_relative", {1});
  Act("action_move", {"000000010", 2}, self);
  EXPECT_FLOAT_EQ(self->speed, 5);
  Act("action_set_relative", {0});

  // One character too few, one too many, and a number instead of text.
  for (const Val& wrong : {Val("00000000"), Val("0000000001"), Val(1)}) {
    Act("action_move", {wrong, 1}, self);
    EXPECT_TRUE(Reported("Wrong argument to action_move()."));
  }
  // Still the 5 from before the loop, so a refused call leaves the speed alone.
  EXPECT_FLOAT_EQ(self->speed, 5);
}

TEST_F(ActionWorldTest, MotionActionsSetSelfsMotionAndPlace) {
  CRunInstance* self = Make(kPlain, 40, 50);
  Act("action_set_motion", {0, 4}, self);
  EXPECT_FLOAT_EQ(self->hspeed, 4);
  Act("action_set_relative", {1});
  Act("action_set_motion", {90, 3}, self);  // adds a motion of 3 upwards
  EXPECT_FLOAT_EQ(self->hspeed, 4);
  // The y axis points down, so moving up is negative. The value comes from a sine or cosine, which
  // is why it is compared with a tolerance; 4 across and 3 up give the speed of 5.
  EXPECT_NEAR(self->vspeed, -3, 1e-5);
  EXPECT_FLOAT_EQ(self->speed, 5);
  Act("action_set_relative", {0});
  Act("action_reverse_xdir", {}, self);
  Act("action_reverse_ydir", {}, self);
  EXPECT_FLOAT_EQ(self->hspeed, -4);
  EXPECT_NEAR(self->vspeed, 3, 1e-5);

  self->SetPosition(-5, 250);  // outside on the left and below
  // Option 0 wraps across only: x becomes -5 + 320 = 315, while y stays at 250 although it is
  // below the room.
  Act("action_wrap", {0}, self);
  EXPECT_FLOAT_EQ(self->x, kRoomWidth - 5);
  EXPECT_FLOAT_EQ(self->y, 250);
  self->SetPosition(-5, 250);
  // Option 2 wraps both ways, so y also becomes 250 - 240 = 10.
  Act("action_wrap", {2}, self);
  EXPECT_FLOAT_EQ(self->x, kRoomWidth - 5);
  EXPECT_FLOAT_EQ(self->y, 10);
  self->SetPosition(-5, 250);
  Act("action_wrap", {7}, self);  // neither
  EXPECT_FLOAT_EQ(self->x, -5);

  // Goes back to (40, 50), the place where Make created the instance.
  Act("action_move_start", {}, self);
  EXPECT_FLOAT_EQ(self->x, 40);
  EXPECT_FLOAT_EQ(self->y, 50);
  self->SetPosition(45, 70);
  // Each axis goes to its nearest multiple: 45 / 16 is about 2.8, so x is 3 * 16 = 48, and 70 / 32
  // is about 2.2, so y is 2 * 32 = 64.
  Act("action_snap", {16, 32}, self);
  EXPECT_FLOAT_EQ(self->x, 48);
  EXPECT_FLOAT_EQ(self->y, 64);

  Act("action_path", {0, 2, kPathRestart, 0}, self);  // the written game has no path: nothing starts
  Act("action_path_end", {}, self);
  EXPECT_EQ(self->path_index, -1);
}

TEST_F(ActionWorldTest, MoveRandomKeepsToTheRoomSnapsAndTakesTheLowEndOfAnEmptyRange) {
  CRunInstance* self = Make(kPlain, 3, 3);
  for (int i = 0; i < 30; ++i) {
    // A step of 32 snaps x, while 0 leaves y unsnapped, so y is checked only against the room's
    // bounds.
    Act("action_move_random", {32, 0}, self);
    EXPECT_GE(self->x, 0);
    EXPECT_LT(self->x, kRoomWidth);
    // Multiples of 32 in this range are exact as floats, so the remainder can be compared with 0
    // directly.
    EXPECT_EQ(std::fmod(self->x, 32.0f), 0) << self->x;
    EXPECT_GE(self->y, 0);
    EXPECT_LT(self->y, kRoomHeight);
  }
  // A box as large as the room leaves a single place on each axis.
  DefineSprite(5, 0, 0, kRoomWidth, kRoomHeight);
  self->SetSprite(5);
  // A start away from the corner, so that ending at (0, 0) proves the action moved it.
  self->SetPosition(7, 9);
  Act("action_move_random", {0, 0}, self);
  EXPECT_FLOAT_EQ(self->x, 0);
  EXPECT_FLOAT_EQ(self->y, 0);
}

TEST_F(ActionWorldTest, CreateChangeAndDestroyInstances) {
  CRunInstance* self = Make(kPlain, 100, 100);
  Act("action_create_object", {0.9, 10, 20}, self);  // truncated to the ball
  EXPECT_EQ(Count(kBall), 1);
  EXPECT_EQ(g_seen.creates, 1);
  // Two pixels inside the box of the ball placed at (10, 20).
  CRunInstance* made = Instance_Position(12, 22, kBall);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->created);

  Act("action_set_relative", {1});
  Act("action_create_object_motion", {kBall, 5, 5, 3, 90}, self);
  Act("action_set_relative", {0});
  EXPECT_EQ(g_seen.creates, 2);
  EXPECT_FLOAT_EQ(g_seen.speedAtCreate, 3);  // motion set before the Create event
  EXPECT_FLOAT_EQ(g_seen.directionAtCreate, 90);
  // The offset (5, 5) from self at (100, 100) puts the ball at (105, 105), so its box covers this
  // point.
  EXPECT_NE(Instance_Position(107, 107, kBall), nullptr);

  // The game has objects 0 to 3, so 9 does not exist. The same five arguments serve both actions;
  // the plain create has no use for the last two.
  for (const char* action : {"action_create_object", "action_create_object_motion"}) {
    Act(action, {9, 0, 0, 1, 1}, self);
    EXPECT_TRUE(Reported("Creating instance for non-existing object: 9")) << action;
  }
  // Four missing objects: nothing, silently; one present among missing ones is always chosen.
  Act("action_create_object_random", {-1, 9, 10, 11, 0, 0}, self);
  EXPECT_EQ(TakeReport(), "");
  // The wall is the only choice that exists, so five calls must make exactly five walls. If a
  // missing object could be drawn, some calls would make nothing.
  for (int i = 0; i < 5; ++i) Act("action_create_object_random", {-1, 9, kWall, 11, 200, 200}, self);
  EXPECT_EQ(Count(kWall), 5);
  EXPECT_EQ(Count(kBall), 2);

  // Self was a plain object without events, so only the ball's Create event adds to the counters
  // here.
  Act("action_change_object", {kBall, 1}, self);
  EXPECT_EQ(self->object_index, kBall);
  EXPECT_EQ(g_seen.creates, 3);  // the change ran the ball's Create event

  Act("action_kill_object", {}, self);
  // The instance is already marked, so the second call must not run the Destroy event again.
  Act("action_kill_object", {}, self);
  EXPECT_EQ(g_seen.destroys, 1);
  EXPECT_TRUE(self->marked);

  Act("action_set_relative", {1});
  // Self is marked by now but still has its position, so the offset can be taken from it: 100 - 90
  // = 10 and 100 - 80 = 20.
  Act("action_kill_position", {-90, -80}, self);  // self at (100, 100): the ball at (10, 20)
  Act("action_set_relative", {0});
  EXPECT_TRUE(made->marked);
  EXPECT_EQ(g_seen.destroys, 2);
}

TEST_F(ActionWorldTest, SpriteActionsSetSelfsImage) {
  CRunInstance* self = Make(kPlain, 0, 0);
  Act("action_set_sprite", {0, 2}, self);
  EXPECT_EQ(self->sprite_index, 0);
  EXPECT_FLOAT_EQ(self->image_xscale, 2);
  Act("action_set_sprite", {0, 0}, self);  // a scale of 0 leaves the scale
  EXPECT_FLOAT_EQ(self->image_yscale, 2);
  Act("action_sprite_set", {0, 2, 0.5}, self);
  EXPECT_FLOAT_EQ(self->image_index, 2);
  EXPECT_FLOAT_EQ(self->image_speed, 0.5f);
  Act("action_sprite_set", {0, -1, 1}, self);  // a negative frame keeps the one the sprite change gives
  EXPECT_FLOAT_EQ(self->image_index, 0);
  EXPECT_FLOAT_EQ(self->image_speed, 1);
  // The mirror option works as two bits: 1 negates the horizontal scale, 2 the vertical one, and 3
  // both.
  for (auto [mirror, xs, ys] : {std::tuple{0, 2.f, 3.f}, {1, -2.f, 3.f}, {2, 2.f, -3.f}, {3, -2.f, -3.f}}) {
    Act("action_sprite_transform", {2, 3, 45, mirror}, self);
    EXPECT_FLOAT_EQ(self->image_xscale, xs) << mirror;
    EXPECT_FLOAT_EQ(self->image_yscale, ys) << mirror;
    EXPECT_FLOAT_EQ(self->image_angle, 45);
  }
  Act("action_sprite_colour", {0x0000FF, 0.25}, self);
  EXPECT_EQ(self->image_blend, 0x0000FFu);
  EXPECT_FLOAT_EQ(self->image_alpha, 0.25f);
}

TEST_F(ActionWorldTest, RoomAndGameActionsAskForTheChange) {
  // The first room is current, so there is a next room but no previous one.
  EXPECT_EQ(Real("action_if_previous_room", {}), 0);
  EXPECT_EQ(Real("action_if_next_room", {}), 1);
  const struct {
    const char* action;
    std::vector<Val> args;
    int32_t code;
  } cases[] = {
      {"action_another_room", {kRoomSecond, 3}, kRoomSecond},
      {"action_next_room", {0}, kRoomSecond},
      {"action_current_room", {0}, kRoomFirst},
      {"action_end_game", {}, kRoomChangeEndGame},
      {"action_restart_game", {}, kRoomChangeRestart},
  };
  // The actions only leave a request in roomChangeCode: a room number or one of the special codes.
  // No step runs between the cases, so the first room stays current for all of them.
  for (const auto& c : cases) {
    // Cleared for each case, because two neighbouring cases expect the same room and the second
    // could otherwise pass on the first one's request.
    g_Run.roomChangeCode = kRoomChangeNone;
    Act(c.action, c.args);
    EXPECT_EQ(g_Run.roomChangeCode, c.code) << c.action;
  }
  g_Run.roomChangeCode = kRoomChangeNone;
  Act("action_previous_room", {0});
  EXPECT_TRUE(Reported("Moving to previous room before the first room."));
}

TEST_F(ActionWorldTest, TimelineActionsSetSelfsTimeline) {
  CRunInstance* self = Make(kPlain, 0, 0);
  // Positions are rounded with halves to even, so 2.5 gives 2 here and 3.5 gives 4 below.
  Act("action_set_timeline", {0, 2.5}, self);
  EXPECT_EQ(self->timeline_index, 0);
  EXPECT_FLOAT_EQ(self->timeline_position, 2);
  EXPECT_EQ(self->timeline_running, 1);
  // Start option 0 starts the timeline, and a last argument of 1 makes it loop.
  Act("action_timeline_set", {0, 3.5, 0, 1}, self);
  EXPECT_FLOAT_EQ(self->timeline_position, 4);
  EXPECT_EQ(self->timeline_running, 1);
  EXPECT_EQ(self->timeline_loop, 1);
  Act("action_timeline_set", {0, 1, 1, 0}, self);  // start option 1: not started, not looping
  EXPECT_EQ(self->timeline_running, 0);
  EXPECT_EQ(self->timeline_loop, 0);
  Act("action_timeline_start", {}, self);
  EXPECT_EQ(self->timeline_running, 1);
  Act("action_timeline_pause", {}, self);
  EXPECT_EQ(self->timeline_running, 0);
  // Pausing keeps the position, while the stop below also sets it back to 0.
  EXPECT_FLOAT_EQ(self->timeline_position, 1);
  Act("action_timeline_start", {}, self);
  Act("action_timeline_stop", {}, self);
  EXPECT_EQ(self->timeline_running, 0);
  EXPECT_FLOAT_EQ(self->timeline_position, 0);
}

TEST_F(ActionWorldTest, TestActionsAnswerOneOrZero) {
  // The wall shares self's place, and the second ball stands apart, so the ball count is 2 and
  // (150, 100) is free.
  CRunInstance* self = Make(kBall, 100, 100);
  Make(kWall, 100, 100);
  Make(kBall, 200, 200);
  struct Case {
    const char* action;
    std::vector<Val> args;
    // Not just 1 or 0, since action_if hands its argument back unchanged.
    double expected;
  };
  // Operation 0 tests for equal, 1 for smaller and 2 for larger, with the game's own value on the
  // left: two balls against 3 with operation 1 asks whether 2 < 3. An unknown operation such as 9
  // still accepts equal values. A grid step of 0 skips that axis; 100 fits a step of 50 but not
  // 16. The accented letter starts with byte 195, above "z" at 122, but would sort below it if
  // bytes were signed.
  const Case cases[] = {
      {"action_if_dice", {1}, 1},
      {"action_if_dice", {0.5}, 1},
      {"action_if_dice", {-3}, 1},
      {"action_if_aligned", {0, 0}, 1},
      {"action_if_aligned", {100, 50}, 1},
      {"action_if_aligned", {16, 0}, 0},
      {"action_if_aligned", {0, 3}, 0},
      {"action_if_number", {kBall, 2, 0}, 1},
      {"action_if_number", {kBall, 2, 1}, 0},
      {"action_if_number", {kBall, 3, 1}, 1},
      {"action_if_number", {kBall, 1, 2}, 1},
      {"action_if_number", {kPlain, 0, 0}, 1},
      {"action_if_empty", {100, 100, 0}, 0},   // the solid wall is there
      {"action_if_empty", {150, 100, 1}, 1},
      {"action_if_collision", {100, 100, 0}, 1},
      {"action_if_collision", {150, 100, 0}, 0},
      {"action_if_object", {kWall, 100, 100}, 1},
      {"action_if_object", {kWall, 150, 150}, 0},
      {"action_if_variable", {2, 3, 1}, 1},
      {"action_if_variable", {2, 3, 2}, 0},
      {"action_if_variable", {3, 3, 3}, 1},
      {"action_if_variable", {2, 3, 4}, 0},
      {"action_if_variable", {3, 3, 0}, 1},
      {"action_if_variable", {"abc", "abd", 1}, 1},
      {"action_if_variable", {"ab", "abc", 2}, 0},
      {"action_if_variable", {"\xC3\xA9", "z", 2}, 1},  // bytes compare unsigned
      {"action_if_variable", {"same", "same", 9}, 1},
      {"action_if", {0.25}, 0.25},
  };
  for (const Case& c : cases) EXPECT_EQ(Act(c.action, c.args, self).real(), c.expected) << c.action;

  // Relative tests look around self.
  Act("action_set_relative", {1});
  // Offsets from self at (100, 100): zero is the wall's own place, and 50 to the right is the free
  // spot (150, 100).
  EXPECT_EQ(Real("action_if_object", {kWall, 0, 0}, self), 1);
  EXPECT_EQ(Real("action_if_empty", {50, 0, 0}, self), 1);
  EXPECT_EQ(Real("action_if_collision", {0, 0, 0}, self), 1);
  Act("action_set_relative", {0});

  // Slightly off the grid on purpose: a position this close to 32 still counts as aligned.
  self->SetPosition(32.0005f, 16);
  EXPECT_EQ(Real("action_if_aligned", {16, 0}, self), 1);

  // A number and a text cannot be compared even when they look alike, so the answer is 0 with an
  // error.
  EXPECT_EQ(Real("action_if_variable", {1, "1", 0}), 0);
  EXPECT_TRUE(Reported("Cannot compare arguments."));
  EXPECT_EQ(Act("action_if", {"text"}).str(), "text");
}

TEST_F(ActionWorldTest, DiceAndMouseTests) {
  int ones = 0;
  // One throw in four should succeed, so about 100 of 400. The standard deviation is about 8.7,
  // which puts the limits of 50 and 150 more than five deviations away, and a failure by pure
  // chance is very unlikely.
  for (int i = 0; i < 400; ++i) ones += Real("action_if_dice", {4}) == 1;
  EXPECT_GT(ones, 50);
  EXPECT_LT(ones, 150);

  // The input state is global, so it is cleared before and after the checks.
  IO_Clear();
  EXPECT_EQ(Real("action_if_mouse", {0}), 1);  // no button down
  EXPECT_EQ(Real("action_if_mouse", {1}), 0);
  IO_WindowMouseButtonDown(1);
  // Window events take effect for the tests when a step starts, so each press or release is
  // followed by this call.
  IO_StartStep();
  EXPECT_EQ(Real("action_if_mouse", {1}), 1);
  EXPECT_EQ(Real("action_if_mouse", {2}), 0);
  EXPECT_EQ(Real("action_if_mouse", {0}), 0);
  IO_WindowMouseButtonUp(1);
  IO_StartStep();
  EXPECT_EQ(Real("action_if_mouse", {1}), 1);  // released this step
  // A release counts only for the step in which it is seen, so one more step ends it.
  IO_StartStep();
  EXPECT_EQ(Real("action_if_mouse", {1}), 0);
  IO_Clear();
}

TEST_F(ActionWorldTest, ExecuteScriptPassesFiveArgumentsAndInheritedRunsTheParentsEvent) {
  CRunInstance* self = Make(kPlain, 0, 0);
  const Val answer = Act("action_execute_script", {0, 1, 2, "three", 4, 5}, self);
  // The first argument picks the script, so five of the six reach it and its answer is 5.
  EXPECT_EQ(answer.real(), 5);
  EXPECT_EQ(g_seen.scriptArguments,
            (std::vector<std::string>{"1.000000", "2.000000", "three", "4.000000", "5.000000"}));
  // Missing arguments are zeros; a missing script runs nothing and reports nothing.
  EXPECT_EQ(Real("action_execute_script", {0, 7}, self), 5);
  EXPECT_EQ(g_seen.scriptArguments.back(), "0.000000");
  // The game has a single script, number 0, so 4 is missing.
  EXPECT_EQ(Real("action_execute_script", {4, 1, 2, 3, 4, 5}, self), 0);
  EXPECT_EQ(TakeReport(), "");

  CRunInstance* child = Make(kChild, 0, 0);
  // The child's own Step runs OnChildStep, which calls the inherited action and so reaches the
  // ball's Step. A count of exactly 1 shows that the parent's event does not also run by itself.
  PerformInstanceEvent(child, child, ev_step, 0);
  EXPECT_EQ(g_seen.parentSteps, 1);
  // Outside a child's event it does nothing.
  Act("action_inherited", {}, self);
  EXPECT_EQ(g_seen.parentSteps, 1);
}

TEST_F(ActionWorldTest, ScoreLivesAndHealthRunTheirEventsWhenTheyRunOut) {
  // The ball holds the events for lives and health running out, so without an instance of it
  // nothing would be counted.
  Make(kBall, 0, 0);
  g_Run.lives = 3;
  // The event belongs to the crossing from above zero to zero or less, which is why setting 0
  // again below does not run it.
  Act("action_set_life", {0});
  EXPECT_EQ(g_Run.lives, 0);
  EXPECT_EQ(g_seen.noLives, 1);
  Act("action_set_life", {0});
  EXPECT_EQ(g_seen.noLives, 1);  // already out
  Act("action_set_life", {2.5});
  // Lives are whole numbers, so 2.5 becomes 2.
  EXPECT_EQ(g_Run.lives, 2);
  Act("action_set_relative", {1});
  // 2 - 2 = 0 crosses zero once more, so the event runs a second time.
  Act("action_set_life", {-2});
  EXPECT_EQ(g_seen.noLives, 2);

  g_Run.health = 3;
  Act("action_set_health", {-5});
  // Health is not held at zero: 3 - 5 stays -2. It also keeps fractions, as the 0.5 below shows.
  EXPECT_DOUBLE_EQ(g_Run.health, -2);
  EXPECT_EQ(g_seen.noHealth, 1);
  Act("action_set_relative", {0});
  Act("action_set_health", {0.5});
  EXPECT_DOUBLE_EQ(g_Run.health, 0.5);

  g_Run.score = 10;
  g_Run.lives = 2;
  const struct {
    const char* action;
    double value, operation, expected;
  } cases[] = {
      {"action_if_score", 10, 0, 1}, {"action_if_score", 11, 1, 1}, {"action_if_score", 10, 2, 0},
      {"action_if_life", 2, 3, 1},   {"action_if_life", 1, 2, 1},   {"action_if_life", 2, 1, 0},
      {"action_if_health", 0.5, 0, 1}, {"action_if_health", 0.4, 2, 1}, {"action_if_health", 0.4, 1, 0},
  };
  // The game's value is on the left of each comparison: score 10 against 11 with operation 1 asks
  // whether 10 < 11.
  for (const auto& c : cases) EXPECT_EQ(Real(c.action, {c.value, c.operation}), c.expected) << c.action << " " << c.value;

  // Three pairs of a show flag and a caption, for score, lives and health. A caption that is not
  // text, like the 5, becomes empty, and a flag of 2 does not count as on.
  Act("action_set_caption", {1, "Points: ", 0.6, 5, 2, "HP "});
  EXPECT_TRUE(g_Run.showScoreSetByGame);
  EXPECT_TRUE(g_Run.showScore);
  EXPECT_EQ(g_Run.scoreCaption, "Points: ");
  EXPECT_TRUE(g_Run.showLives);  // 0.6 rounds to 1
  EXPECT_EQ(g_Run.livesCaption, "");
  EXPECT_FALSE(g_Run.showHealth);
  EXPECT_EQ(g_Run.healthCaption, "HP ");
}

TEST_F(ActionWorldTest, SleepWaitsOnTheTimerHandlingWindowEventsThroughout) {
  // Static so that the lambdas below can use them without a capture. They outlive a run of the
  // test, so both are set to 0 again.
  static int64_t now = 0;
  static int pumps = 0;
  now = 0;
  pumps = 0;
  // A made-up clock on which sleeping simply moves the time forward, so the test is exact and does
  // not really wait.
  Timer_SetClock({[] { return now; }, [](int64_t us) { now += us; }});
  RunHooks saved = Run_Hooks();
  // A copy of the current hooks with just the message pump replaced, so the others keep working.
  RunHooks hooks = saved;
  hooks.pumpMessages = [] { ++pumps; };
  Run_SetHooks(hooks);
  const int64_t start = Timer_GetTime();
  Act("action_sleep", {35.5, 0});
  // The argument is in milliseconds and the timer counts microseconds: 35.5 gives 35500.
  EXPECT_EQ(Timer_GetTime() - start, 35500);
  EXPECT_GE(pumps, 4);  // no stretch without events longer than a slice
  const int64_t later = Timer_GetTime();
  Act("action_sleep", {-5, 0});
  Act("action_sleep", {0, 0});
  // Negative and zero times return without moving the clock.
  EXPECT_EQ(Timer_GetTime(), later);
  // Longer than the timer's own limit for one wait: the whole time still passes.
  Act("action_sleep", {4000, 0});
  EXPECT_EQ(Timer_GetTime() - later, 4000000);
  // Hooks and clock are global, so both are put back for the tests that follow.
  Run_SetHooks(saved);
  Timer_SetClock({});
}

}  // namespace
