// Vertex formats: the builder, its ids and layouts, its reports, and formats a device cannot draw.
#include "D3D_Fixture.h"

namespace {

// Builds a format from adder names; the id.
double Build(D3DCalls& call, std::initializer_list<const char*> adders) {
  // The adders are called without arguments, so names that need them, such as
  // vertex_format_add_custom, cannot be used here. An empty list gives a format without elements,
  // which is valid.
  call("vertex_format_begin");
  for (const char* adder : adders) call(adder);
  return call("vertex_format_end");
}

}  // namespace

TEST_F(D3DNullTest, FormatIdsCountUpFromBit24AndFindRefusesOthers) {
  // 16777216 is 1 << 24: the bit marks a format id and the low part counts from 0.
  EXPECT_EQ(Build(call, {}), 16777216);
  EXPECT_EQ(Build(call, {"vertex_format_add_position"}), 16777217);
  EXPECT_NE(VertexFormat_Find(16777217), nullptr);
  // 16777218 is the first id not handed out yet.
  EXPECT_EQ(VertexFormat_Find(16777216 + 2), nullptr);
  EXPECT_EQ(VertexFormat_Find(5), nullptr);
  // A format with count 1 exists at this point, so this fails if the lookup ignores bit 24.
  EXPECT_EQ(VertexFormat_Find(1), nullptr);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(D3DNullTest, ElementsLieOneAfterAnotherWithABitEach) {
  double id = Build(call, {"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_textcoord"});
  const VertexFormat* f = VertexFormat_Find(static_cast<int64_t>(id));
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->elements.size(), 3u);
  // The sizes 8, 4 and 8 add up to offsets 0, 8 and 12 and a stride of 20. Three elements set bits
  // 0 to 2 of the mask, 1 + 2 + 4 = 7.
  EXPECT_EQ(f->elements[0].offset, 0);
  EXPECT_EQ(f->elements[1].offset, 8);
  EXPECT_EQ(f->elements[2].offset, 12);
  EXPECT_EQ(f->stride, 20);
  EXPECT_EQ(f->mask, 7u);
  EXPECT_NE(f->declaration, 0u);

  const VertexFormat* empty = VertexFormat_Find(static_cast<int64_t>(Build(call, {})));
  EXPECT_EQ(empty->stride, 0);
  EXPECT_EQ(empty->mask, 0u);
  EXPECT_TRUE(empty->elements.empty());
}

TEST_F(D3DNullTest, TwoTextureCoordinatesGetUsageIndicesZeroAndOne) {
  double id = Build(call, {"vertex_format_add_textcoord", "vertex_format_add_position_3d", "vertex_format_add_textcoord"});
  auto elements = VertexFormat_DeviceElements(*VertexFormat_Find(static_cast<int64_t>(id)));
  ASSERT_EQ(elements.size(), 3u);
  // Usage 5 is Direct3D's texture coordinate and 0 its position; type 2 is three floats. The index
  // counts elements of the same usage, so the last one gets 1 although it stands third.
  EXPECT_EQ(elements[0].usage, 5);
  EXPECT_EQ(elements[0].usageIndex, 0);
  EXPECT_EQ(elements[1].usage, 0);
  EXPECT_EQ(elements[1].type, 2);
  EXPECT_EQ(elements[2].usageIndex, 1);
}

TEST_F(D3DNullTest, BuilderMisuseIsReportedAndChangesNothing) {
  // No format has been started, so both the adder and the end must refuse.
  EXPECT_EQ(call("vertex_format_add_normal"), -1);
  EXPECT_NE(call.TakeErrors().find("vertex_format_add_normal(): haven't started a new format."), std::string::npos);
  EXPECT_EQ(call("vertex_format_end"), -1);
  EXPECT_NE(call.TakeErrors().find("vertex_format_end(): Can't end format, you haven't started one yet."),
            std::string::npos);

  call("vertex_format_begin");
  call("vertex_format_add_position");
  // The refused second begin must not throw away the position added just before; the element count
  // at the end of the test checks this.
  EXPECT_EQ(call("vertex_format_begin"), -1);
  EXPECT_NE(call.TakeErrors().find("vertex_format_begin(): Can't start a new format, still creating another one."),
            std::string::npos);

  struct Case {
    double type, usage;
    const char* message;
  };
  // The usage rows pass type 1, which other tests add without a report, so only the usage can
  // cause theirs.
  for (const Case& c : {Case{7, 1, "vertex_format_add_custom(): illegal types"},
                        Case{0, 1, "vertex_format_add_custom(): illegal types"},
                        Case{1, 15, "vertex_format_add_custom(): illegal usage"},
                        Case{1, 0, "vertex_format_add_custom(): illegal usage"}}) {
    EXPECT_EQ(call("vertex_format_add_custom", {c.type, c.usage}), -1);
    EXPECT_NE(call.TakeErrors().find(c.message), std::string::npos) << c.type << " " << c.usage;
  }
  // A string in place of a number has its own report, separate from numbers out of range.
  call("vertex_format_add_custom", {"x", 1});
  EXPECT_NE(call.TakeErrors().find("vertex_format_add_custom(): incorrect formats."), std::string::npos);

  // The format under construction kept its one element through all of that.
  const VertexFormat* f = VertexFormat_Find(static_cast<int64_t>(call("vertex_format_end")));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->elements.size(), 1u);
}

TEST_F(D3DNullTest, AThirtyThirdElementIsTooMany) {
  call("vertex_format_begin");
  // 32 elements use up the 32 bits of the mask. A further one would need bit 32, which the mask
  // cannot hold.
  for (int i = 0; i < 32; ++i) call("vertex_format_add_custom", {1, 12});
  // Read before vertex_format_end, so this judges only the adders and not what the device makes of
  // the finished format.
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(call("vertex_format_add_colour"), -1);
  EXPECT_NE(call.TakeErrors().find("vertex_format_add_colour(): Too many elements"), std::string::npos);
  const VertexFormat* f = VertexFormat_Find(static_cast<int64_t>(call("vertex_format_end")));
  EXPECT_EQ(f->elements.size(), 32u);
  EXPECT_EQ(f->mask, 0xFFFFFFFFu);
}

TEST_F(D3DNullTest, AFormatRepeatingAUsageIsRefusedOnceAndNeverDrawn) {
  // Usages 5 and 6 are the same device usage with the same index.
  call("vertex_format_begin");
  call("vertex_format_add_position");
  call("vertex_format_add_custom", {1, 5});
  call("vertex_format_add_custom", {1, 6});
  double id = call("vertex_format_end");
  // The format still gets an id and can be found; the zero declaration is what marks it as one the
  // device refused.
  EXPECT_EQ(VertexFormat_Find(static_cast<int64_t>(id))->declaration, 0u);
  EXPECT_NE(call.TakeErrors().find("repeats an element usage"), std::string::npos);

  // Vertices can still be written, since offsets and sizes do not depend on the device. The two
  // vertex_float1 calls fill the usage 5 element and then the usage 6 element.
  double buffer = call("vertex_create_buffer");
  call("vertex_begin", {buffer, id});
  for (int i = 0; i < 3; ++i) {
    call("vertex_position", {buffer, i, 0});
    call("vertex_float1", {buffer, 1});
    call("vertex_float1", {buffer, 2});
  }
  call("vertex_end", {buffer});
  device->ClearLog();
  // The first submit takes the batch route and the one after the freeze the route of a frozen
  // buffer. Both have to skip the missing declaration, and the flush makes sure that no vertices
  // were merely waiting.
  call("vertex_submit", {buffer, 4, -1});
  call("vertex_freeze", {buffer});
  call("vertex_submit", {buffer, 4, -1});
  Graphics_FlushBatch();
  EXPECT_EQ(Draws().size(), 0u);
  EXPECT_EQ(call.TakeErrors(), "");  // said once, at the end of the format
}
