// Script vertex buffers: writing vertices element by element, growth, submitting through the
// batch, freezing, and the fatal reports.
#include "D3D_Fixture.h"

namespace {

// Byte image of the 20-byte format that Format20 builds: x and y at 0, colour at 8, u and v at 12.
// VerticesOf reads recorded draw data through it, so its order and sizes must change together with
// Format20.
struct PosColourTex {
  float x, y;
  uint32_t colour;
  float u, v;
};

class VertexBufferTest : public D3DNullTest {
 protected:
  // position (float2), colour, texture coordinate: 20 bytes.
  double Format20() {
    call("vertex_format_begin");
    call("vertex_format_add_position");
    call("vertex_format_add_colour");
    call("vertex_format_add_textcoord");
    return call("vertex_format_end");
  }
  // Writes the three elements in the order of the format; the texture coordinate completes the
  // vertex. Leaving one out would keep the vertex open, and vertex_end reports an unfinished
  // vertex.
  void Vertex(double buffer, float x, float y) {
    call("vertex_position", {buffer, x, y});
    call("vertex_colour", {buffer, 0x0000FF, 0.5});
    call("vertex_texcoord", {buffer, 0.25, 0.75});
  }
  // A buffer of n completed vertices in the 20-byte format.
  double Filled(int n) {
    // Vertex i gets position (i, 2i), so a test can tell from the values which vertex it reads
    // back. With n = 0 the begin and end still run, which gives a buffer that is finished but
    // empty.
    double format = Format20();
    double buffer = call("vertex_create_buffer");
    call("vertex_begin", {buffer, format});
    for (int i = 0; i < n; ++i) Vertex(buffer, float(i), float(2 * i));
    call("vertex_end", {buffer});
    return buffer;
  }
};

}  // namespace

TEST_F(VertexBufferTest, CreatedSizesAndReusedIndices) {
  struct Case {
    double size;
    uint32_t capacity;
  };
  // 10 is raised to the minimum of 256 bytes, 256 sits exactly on that limit, and 300 is kept as
  // asked.
  for (const Case& c : {Case{10, 256}, Case{300, 300}, Case{256, 256}}) {
    double index = call("vertex_create_buffer_ext", {c.size});
    EXPECT_EQ(VertexBuffer_Get(static_cast<int64_t>(index))->capacity, c.capacity) << c.size;
  }
  EXPECT_EQ(VertexBuffer_Get(static_cast<int64_t>(call("vertex_create_buffer")))->capacity, 32768u);
  // Deleting index 1 leaves a gap below the buffers made after it, and the next creation fills the
  // gap instead of taking a new index at the end.
  EXPECT_EQ(call("vertex_delete_buffer", {1}), -1);
  EXPECT_EQ(call("vertex_create_buffer"), 1);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(VertexBufferTest, NegativeAndHugeSizesAreRefusedWithoutAllocating) {
  // 4e9 fits an unsigned 32-bit number but not a signed one, and -1 would become a huge size if it
  // were converted to unsigned. These must be refused before any block is sized from them.
  for (double size : {-1.0, -300.0, 4e9}) {
    EXPECT_EQ(call("vertex_create_buffer_ext", {size}), -1) << size;
    EXPECT_NE(call.TakeErrors().find("vertex_create_buffer: Illegal buffer size"), std::string::npos);
  }
  // No slot was taken by the refused calls, not even an empty one.
  EXPECT_EQ(VertexBuffer_Get(0), nullptr);
}

TEST_F(VertexBufferTest, TheBlockGrowsByHalfPlusOneVertexWhenAVertexStarts) {
  // 1638 vertices of 20 bytes leave 8 of the 32768 bytes unused, so the block is as full as it can
  // be without having grown.
  double buffer = Filled(1638);  // 32760 bytes
  CVertexBuffer* b = VertexBuffer_Get(static_cast<int64_t>(buffer));
  EXPECT_EQ(b->capacity, 32768u);
  // Beginning again with the same format starts over at the front of the block, which is why the
  // next 1638 vertices fit as well.
  call("vertex_begin", {buffer, b->committed->id});
  for (int i = 0; i < 1638; ++i) Vertex(buffer, 0, 0);
  EXPECT_EQ(b->capacity, 32768u);  // a rewrite reuses the block
  call("vertex_position", {buffer, 1, 1});
  // 32768 + 16384 + 20 = 49172. The position alone triggers this: room for the whole vertex is
  // made at its first element, so the later elements never have to grow the block.
  EXPECT_EQ(b->capacity, 49172u);
  EXPECT_EQ(b->data.size(), 49172u);
}

// The layout is colour at 0, position at 4, colour at 12 and texture coordinate at 16. Two
// elements take a colour and two take a float2, so a writer has to choose by kind and by what is
// still unwritten, not by call order.
TEST_F(VertexBufferTest, WritersFillTheFirstUnwrittenElementOfTheirKind) {
  call("vertex_format_begin");
  call("vertex_format_add_colour");
  call("vertex_format_add_position");
  call("vertex_format_add_colour");
  call("vertex_format_add_textcoord");
  double format = call("vertex_format_end");
  double buffer = call("vertex_create_buffer");
  call("vertex_begin", {buffer, format});
  call("vertex_float2", {buffer, 1, 2});  // the position: the first float2
  // 4278190335 is 0xFF0000FF. This writer stores the word as given, while vertex_colour swaps red
  // and blue and adds the alpha.
  call("vertex_argb", {buffer, 4278190335.0});
  call("vertex_colour", {buffer, 0x00FF00, 2.0});  // the second colour; alpha limited to 255
  call("vertex_float2", {buffer, 3, 4});           // the texture coordinate
  EXPECT_EQ(call.TakeErrors(), "");
  CVertexBuffer* b = VertexBuffer_Get(static_cast<int64_t>(buffer));
  // The fourth element completed the vertex, so it is counted although vertex_end has not been
  // called yet.
  EXPECT_EQ(b->vertexCount, 1);
  uint32_t first, second;
  float position[2], uv[2];
  std::memcpy(&first, &b->data[0], 4);
  std::memcpy(position, &b->data[4], 8);
  std::memcpy(&second, &b->data[12], 4);
  std::memcpy(uv, &b->data[16], 8);
  EXPECT_EQ(first, 0xFF0000FFu);
  EXPECT_EQ(second, 0xFF00FF00u);
  EXPECT_EQ(position[1], 2.0f);
  EXPECT_EQ(uv[0], 3.0f);

  // A second vertex starts here. The first two calls fill its two colours; the third finds no
  // unwritten colour left and reports, since position and texture coordinate are still missing.
  call("vertex_colour", {buffer, 0, 1});
  call("vertex_colour", {buffer, 0, 1});
  call("vertex_colour", {buffer, 0, 1});
  EXPECT_NE(call.TakeErrors().find("VERTEX BUILDER: element already written, must write the whole vertex first"),
            std::string::npos);
  // No element of this format takes a normal, which is a different report from a kind whose
  // elements are all used up.
  call("vertex_normal", {buffer, 0, 0, 1});
  EXPECT_NE(call.TakeErrors().find("VERTEX BUILDER: Vertex format does not contain selected type."),
            std::string::npos);
  call("vertex_end", {buffer});
  EXPECT_NE(call.TakeErrors().find("vertex_end: Must finish writing vertex before end."), std::string::npos);
  EXPECT_NE(b->writing, nullptr);  // the pass stays open
}

TEST_F(VertexBufferTest, Ubyte4TakesTheLowByteOfEachValueInOrder) {
  call("vertex_format_begin");
  call("vertex_format_add_custom", {6, 5});
  double format = call("vertex_format_end");
  double buffer = call("vertex_create_buffer");
  call("vertex_begin", {buffer, format});
  // 1.9 is cut to 1, 258 keeps 258 - 256 = 2, -1 becomes 0xFF and 16 is 0x10. The first value
  // lands in the lowest byte, so the little-endian word reads 0x10FF0201.
  call("vertex_ubyte4", {buffer, 1.9, 258, -1, 16});
  uint32_t word;
  std::memcpy(&word, VertexBuffer_Get(static_cast<int64_t>(buffer))->data.data(), 4);
  EXPECT_EQ(word, 0x10FF0201u);
}

TEST_F(VertexBufferTest, SubmitCopiesTheVerticesIntoTheBatch) {
  double buffer = Filled(3);
  device->ClearLog();
  // The call returns -1 on success too; only the empty error text at the end shows that it worked.
  EXPECT_EQ(call("vertex_submit", {buffer, 4, -1}), -1);
  // The submitted vertices wait in the batch, so without this flush no draw would be logged.
  Graphics_FlushBatch();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->a, GpuPrim::TriangleList);
  auto v = VerticesOf<PosColourTex>(draws[0]);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[2].x, 2.0f);
  EXPECT_EQ(v[2].y, 4.0f);
  // The script colour 0x0000FF is red in the low byte and moves to bits 16 to 23. Alpha 0.5 * 255
  // = 127.5 is cut to 127, or 0x7F.
  EXPECT_EQ(v[2].colour, 0x7FFF0000u);
  EXPECT_EQ(v[2].v, 0.75f);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(VertexBufferTest, SubmitAndFreezeReportTheirFatalErrors) {
  double buffer = Filled(3);
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* message;
  };
  // The buffer is complete, so the primitive types 6 and 0 are the only reason for these two
  // reports.
  call("vertex_submit", {buffer, 6, -1});
  EXPECT_NE(call.TakeErrors().find("vertex_submit: Primitive type error."), std::string::npos);
  call("vertex_submit", {buffer, 0, -1});
  EXPECT_NE(call.TakeErrors().find("vertex_submit: Primitive type error."), std::string::npos);
  call("vertex_submit", {99, 4, -1});
  EXPECT_NE(call.TakeErrors().find("vertex_submit: Illegal vertex buffer specified."), std::string::npos);
  call("vertex_submit", {buffer, 4});
  EXPECT_NE(call.TakeErrors().find("vertex_submit: Illegal argument count"), std::string::npos);
  double fresh = call("vertex_create_buffer");
  call("vertex_submit", {fresh, 4, -1});
  EXPECT_NE(call.TakeErrors().find("vertex_submit: Must finish with vertex_end() before submitting."),
            std::string::npos);
  // The expected text starts with vertex_create_buffer although vertex_begin is called. The
  // refused begin leaves the finished vertices in place, as the freeze below still succeeds.
  call("vertex_begin", {buffer, 7});
  EXPECT_NE(call.TakeErrors().find("vertex_create_buffer: Illegal vertex format specified"), std::string::npos);

  call("vertex_freeze", {buffer});
  EXPECT_EQ(call.TakeErrors(), "");
  // Once frozen, the buffer can still be looked up, but freezing, beginning and writing treat it
  // as an illegal buffer. Only submitting goes on working.
  call("vertex_freeze", {buffer});
  EXPECT_NE(call.TakeErrors().find("vertex_freeze: Illegal vertex buffer specified."), std::string::npos);
  call("vertex_begin", {buffer, VertexBuffer_Get(static_cast<int64_t>(buffer))->committed->id});
  EXPECT_NE(call.TakeErrors().find("vertex_begin: Illegal vertex buffer specified."), std::string::npos);
  call("vertex_position", {buffer, 0, 0});
  EXPECT_NE(call.TakeErrors().find("VERTEX BUILDER: Illegal vertex buffer specified."), std::string::npos);
}

TEST_F(VertexBufferTest, AFrozenBufferDrawsFromItsOwnBufferAndSurvivesAReset) {
  double buffer = Filled(6);
  call("vertex_freeze", {buffer});
  device->ClearLog();
  call("vertex_submit", {buffer, 4, -1});
  call("vertex_submit", {buffer, 4, -1});
  auto before = Draws();
  ASSERT_EQ(before.size(), 2u);  // a frozen buffer never joins the batch
  // Copied out because the log is cleared before the second comparison.
  std::vector<uint8_t> bytes = before[0]->vertices;
  EXPECT_EQ(bytes.size(), 6u * 20u);

  // The reset drops the device buffer. The next submit has to make it again from vertices kept
  // outside the device, and the equal bytes show that nothing was lost.
  ASSERT_TRUE(Graphics::ResetDevice());
  EXPECT_EQ(VertexBuffer_Get(static_cast<int64_t>(buffer))->staticBuffer, nullptr);
  device->ClearLog();
  call("vertex_submit", {buffer, 4, -1});
  auto after = Draws();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]->vertices, bytes);
}

TEST_F(VertexBufferTest, AnEmptyFrozenBufferHasNoDeviceBufferAndDrawsNothing) {
  double buffer = Filled(0);
  // An unchanged count after the freeze shows that no device buffer of size zero was asked for.
  size_t buffersBefore = device->bufferSizes.size();
  call("vertex_freeze", {buffer});
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(device->bufferSizes.size(), buffersBefore);
  device->ClearLog();
  call("vertex_submit", {buffer, 4, -1});
  Graphics_FlushBatch();
  EXPECT_EQ(Draws().size(), 0u);
}
