// 1,000 dynamic boxes falling into a pile for 600 steps: through the engine's physics world (a
// room's world stepping bodies bound to instances, with collision categories and events) and
// through plain Box2D with the same bodies, shapes and iterations. Only the steps are timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "physics/Function_Physics.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Scene.h"
#include "world/instances/Instance_Class.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Lists.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Class.h"

namespace {

constexpr int kColumns = 25, kRows = 40, kSteps = 600;
constexpr float kScale = 0.1f;       // metres per pixel
constexpr float kHalf = 0.25f;       // box half size, metres
constexpr float kGap = 0.6f;         // distance between box centres, metres
constexpr float kGroundY = 40.0f;    // metres

// Where box i starts, in metres.
b2Vec2 BoxPlace(int i) { return b2Vec2(2.0f + (i % kColumns) * kGap, 5.0f + (i / kColumns) * kGap); }

// The ground and the two walls of the pit: (centre, half size) in metres.
struct Slab {
  b2Vec2 centre, half;
};
const Slab kSlabs[] = {{{9, kGroundY}, {10, 0.5f}}, {{-0.5f, 30}, {0.5f, 10}}, {{18.5f, 30}, {0.5f, 10}}};

void PlainPile(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<b2World>(b2Vec2(0, 10));
    world->SetAllowSleeping(true);
    for (const Slab& s : kSlabs) {
      b2BodyDef def;
      def.position = s.centre;
      b2PolygonShape shape;
      shape.SetAsBox(s.half.x, s.half.y);
      b2FixtureDef fixture;
      fixture.shape = &shape;
      fixture.friction = 0.6f;
      world->CreateBody(&def)->CreateFixture(&fixture);
    }
    for (int i = 0; i < kColumns * kRows; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.position = BoxPlace(i);
      b2PolygonShape shape;
      shape.SetAsBox(kHalf, kHalf);
      b2FixtureDef fixture;
      fixture.shape = &shape;
      fixture.density = 1;
      fixture.friction = 0.6f;
      world->CreateBody(&def)->CreateFixture(&fixture);
    }
    state.ResumeTiming();
    for (int step = 0; step < kSteps; ++step) world->Step(1.0f / 60, 10, 10);
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  state.counters["s_per_step"] =
      benchmark::Counter(kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Two objects: boxes meet boxes and the ground, so every pair collides through the categories.
struct Objects {
  int32_t box = -1, ground = -1;
  Objects() {
    box = Object_Add();
    ground = Object_Add();
    for (int32_t other : {box, ground}) {
      auto* event = new CEvent();
      event->m_text = "";  // an event without code: it runs and does nothing
      Object_Get(box)->SetEvent(ev_collision, other, event);
    }
    Object_BuildCollisionPairs();
  }
};

void EnginePile(benchmark::State& state) {
  static Objects objects;
  CRunRoom room;
  room.m_speed = 60;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<CPhysicsScene>(kScale, 60);
    std::vector<std::unique_ptr<CRunInstance>> instances;
    int32_t id = 100000;
    auto bind = [&](int32_t object, b2Vec2 metres, b2Vec2 half, float density) {
      auto& i = instances.emplace_back(
          std::make_unique<CRunInstance>(metres.x / kScale, metres.y / kScale, ++id, object, true));
      CPhysicsFixtureDef def(1);
      def.SetBoxShape(half.x, half.y);
      def.density = density;
      def.friction = 0.6f;
      scene->BindFixture(&def, i.get());
    };
    for (const Slab& s : kSlabs) bind(objects.ground, s.centre, s.half, 0);
    for (int i = 0; i < kColumns * kRows; ++i) bind(objects.box, BoxPlace(i), b2Vec2(kHalf, kHalf), 1);
    state.ResumeTiming();
    for (int step = 0; step < kSteps; ++step) scene->Update(&room, 60, false);
    state.PauseTiming();
    scene.reset();
    instances.clear();
    state.ResumeTiming();
  }
  state.counters["s_per_step"] =
      benchmark::Counter(kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(PlainPile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EnginePile)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints the engine's cost per step against plain Box2D's after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto plain = times.find("PlainPile/iterations:3"), engine = times.find("EnginePile/iterations:3");
    if (plain == times.end() || engine == times.end() || plain->second <= 0) return;
    std::printf("per step: plain Box2D %.3f ms, engine %.3f ms, ratio %.3f\n", plain->second / kSteps,
                engine->second / kSteps, engine->second / plain->second);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
