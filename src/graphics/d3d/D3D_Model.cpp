/*
 * Replays stored drawing commands through the Prim3D and Draw3D functions while a GraphicsRecorder
 * is their target, so the geometry lands in its vertex lists. The first draw of a model with a
 * given texture builds that recording. Later draws reuse it, rewriting colours when the drawing
 * colour has changed and uploading the lists when no buffer exists for the current device. Models
 * live in one table and are reached by index; the Model functions ignore an index that has no
 * model. The same command list is what the text file stores.
 */
#include "graphics/d3d/D3D_Model.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/device/Texture_Device.h"
#include "library/LoadSave_Files.h"
#include "library/Stream_Byte.h"

namespace {

// A destroyed model leaves a null entry behind, so the indices of the others stay valid.
std::vector<std::unique_ptr<CModel3D>> s_models;

void Append(GraphicsRecorder::List& list, const Vertex3D& vertex, bool follows) {
  list.vertices.push_back(vertex);
  list.followsDrawColour.push_back(follows ? 1 : 0);
}

// The buffer is released only through the device that made it. If another device is current, the
// id means nothing to it and is simply forgotten.
void ReleaseList(GraphicsRecorder::List& list) {
  if (list.buffer && list.device == g_pGpuDevice && g_pGpuDevice) g_pGpuDevice->ReleaseVertexBuffer(list.buffer);
  list.buffer = 0;
  list.device = nullptr;
}

// Uploads on the first draw, after a release and after a change of device. The vertices stay in
// memory after the upload because Recolour and a new device both need them again.
void DrawList(GraphicsRecorder::List& list, uint32_t type, uint32_t primitives) {
  if (list.vertices.empty() || primitives == 0) return;
  if (!list.buffer || list.device != g_pGpuDevice) {
    list.vertices.shrink_to_fit();
    size_t bytes = list.vertices.size() * sizeof(Vertex3D);
    list.buffer = g_pGpuDevice->CreateVertexBuffer(bytes, false);
    list.device = g_pGpuDevice;
    if (!list.buffer) return;
    void* target = g_pGpuDevice->LockVertexBuffer(list.buffer, 0, bytes, true);
    if (target) std::memcpy(target, list.vertices.data(), bytes);
    g_pGpuDevice->UnlockVertexBuffer(list.buffer, bytes);
  }
  g_pGpuDevice->SetStreamSource(list.buffer, 0, sizeof(Vertex3D));
  g_pGpuDevice->SetFVF(GpuFVF::PosNormalColourTex);
  g_pGpuDevice->DrawPrimitive(type, 0, primitives);
  ++g_Batch.drawCalls;
}

// True for the command kinds that make vertices in the drawing colour.
bool UsesDrawColour(int32_t kind) { return kind == 2 || kind == 4 || kind == 6 || kind == 8 || (kind >= 10 && kind <= 15); }

void Replay(const ModelCommand& c, int64_t texture) {
  const float* v = c.values;
  int64_t texture64 = texture;
  switch (c.kind) {
    case 0: Prim3D_Begin(static_cast<int>(std::nearbyint(v[0])), texture64); break;
    case 1: Prim3D_End(); break;
    case 2: Prim3D_Vertex(v[0], v[1], v[2]); break;
    // Colours are stored as floats and go through a 64-bit integer first: converting a negative
    // float straight to uint32_t is undefined, while this way -1 becomes 0xFFFFFFFF. A float holds
    // whole numbers exactly up to 24 bits, enough for a colour such as 0xFFFFFF.
    case 3: Prim3D_VertexColour(v[0], v[1], v[2], static_cast<uint32_t>(static_cast<int64_t>(v[3])), v[4]); break;
    case 4: Prim3D_VertexTexture(v[0], v[1], v[2], v[3], v[4]); break;
    case 5:
      Prim3D_VertexTextureColour(v[0], v[1], v[2], v[3], v[4], static_cast<uint32_t>(static_cast<int64_t>(v[5])), v[6]);
      break;
    case 6: Prim3D_VertexNormal(v[0], v[1], v[2], v[3], v[4], v[5]); break;
    case 7:
      Prim3D_VertexNormalColour(v[0], v[1], v[2], v[3], v[4], v[5], static_cast<uint32_t>(static_cast<int64_t>(v[6])),
                                v[7]);
      break;
    case 8: Prim3D_VertexNormalTexture(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]); break;
    case 9:
      Prim3D_VertexNormalTextureColour(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                       static_cast<uint32_t>(static_cast<int64_t>(v[8])), v[9]);
      break;
    case 10: Draw3D_Block(v[0], v[1], v[2], v[3], v[4], v[5], texture64, v[6], v[7]); break;
    case 11:
      Draw3D_Cylinder(v[0], v[1], v[2], v[3], v[4], v[5], texture64, v[6], v[7], v[8] != 0.0f,
                      static_cast<int>(v[9]));
      break;
    case 12:
      Draw3D_Cone(v[0], v[1], v[2], v[3], v[4], v[5], texture64, v[6], v[7], v[8] != 0.0f, static_cast<int>(v[9]));
      break;
    case 13: Draw3D_Ellipsoid(v[0], v[1], v[2], v[3], v[4], v[5], texture64, v[6], v[7], static_cast<int>(v[8])); break;
    case 14: Draw3D_Wall(v[0], v[1], v[2], v[3], v[4], v[5], texture64, v[6], v[7]); break;
    case 15: Draw3D_Floor(v[0], v[1], v[2], v[3], v[4], v[5], texture64, v[6], v[7]); break;
    default: break;
  }
}

// The values of each kind that are whole numbers (1-based value numbers as a bit mask).
uint32_t WholeValues(int32_t kind) {
  // Bit n stands for values[n - 1]. Kind 3 sets bit 4, which is values[3], the colour that Replay
  // converts to an integer.
  switch (kind) {
    case 0: return 1u << 1;
    case 3: return 1u << 4;
    case 5: return 1u << 6;
    case 7: return 1u << 7;
    case 9: return 1u << 9;
    case 11:
    case 12: return (1u << 9) | (1u << 10);
    case 13: return 1u << 9;
    default: return 0;
  }
}

// The next line: separators (CR, LF, zero) before it skipped; empty at the end of the data.
bool ReadLine(const uint8_t* data, int64_t size, int64_t* position, std::string* line) {
  int64_t p = *position;
  while (p < size && (data[p] == '\r' || data[p] == '\n' || data[p] == 0)) ++p;
  if (p >= size) {
    *position = p;
    return false;
  }
  // The position is left on the separator that ends the line, and the next call skips it. A run of
  // separators therefore counts as one break, and a blank line is never returned.
  int64_t start = p;
  while (p < size && data[p] != '\r' && data[p] != '\n' && data[p] != 0) ++p;
  line->assign(reinterpret_cast<const char*>(data + start), static_cast<size_t>(p - start));
  *position = p;
  return true;
}

}  // namespace

GraphicsRecorder::GraphicsRecorder(uint32_t base, int64_t handle) : baseColour(base), textureHandle(handle) {}

GraphicsRecorder::~GraphicsRecorder() { ReleaseBuffers(); }

void GraphicsRecorder::BeginCount() {
  m_counting = true;
  m_counted[0] = m_counted[1] = m_counted[2] = 0;
}

void GraphicsRecorder::EndCount() {
  m_counting = false;
  List* lists[3] = {&triangles, &lines, &points};
  for (int i = 0; i < 3; ++i) {
    // The count comes on top of what the list already holds, because Record appends.
    lists[i]->vertices.reserve(lists[i]->vertices.size() + m_counted[i]);
    lists[i]->followsDrawColour.reserve(lists[i]->followsDrawColour.size() + m_counted[i]);
  }
}

// Breaks strips and fans up into separate lines and triangles, so that a whole model can be drawn
// with at most three calls, whatever number of primitives it was made from. The counting branch
// must give exactly the numbers the recording branch appends.
void GraphicsRecorder::Record(int type, int n, const Vertex3D* v, const bool* follows) {
  if (m_counting) {
    size_t count = static_cast<size_t>(n);
    switch (type) {
      case 2: m_counted[1] += count; break;
      // A strip of 5 points has 4 segments and so 8 vertices. The test on n comes first because
      // count is unsigned and count - 1 would wrap for an empty strip.
      case 3: m_counted[1] += n >= 2 ? 2 * (count - 1) : 0; break;
      case 4: m_counted[0] += count; break;
      case 5:
      // A strip or fan of 5 vertices has 3 triangles and so 9 vertices.
      case 6: m_counted[0] += n >= 3 ? 3 * (count - 2) : 0; break;
      default: m_counted[2] += count; break;
    }
    return;
  }
  auto add = [&](List& list, int i) { Append(list, v[i], follows[i]); };
  switch (type) {
    case 2:
      for (int i = 0; i < n; ++i) add(lines, i);
      break;
    case 3:
      for (int i = 0; i + 1 < n; ++i) add(lines, i), add(lines, i + 1);
      break;
    case 4:
      for (int i = 0; i < n; ++i) add(triangles, i);
      break;
    case 5:
      for (int i = 0; i + 2 < n; ++i) {
        // Every second triangle of a strip winds the other way, so its outer vertices are swapped
        // to make all triangles face alike: vertices 0 to 3 become 0, 1, 2 and 3, 2, 1.
        if (i % 2 == 0)
          add(triangles, i), add(triangles, i + 1), add(triangles, i + 2);
        else
          add(triangles, i + 2), add(triangles, i + 1), add(triangles, i);
      }
      break;
    case 6:
      for (int i = 1; i + 1 < n; ++i) add(triangles, 0), add(triangles, i), add(triangles, i + 1);
      break;
    default:
      for (int i = 0; i < n; ++i) add(points, i);
      break;
  }
}

void GraphicsRecorder::Recolour(uint32_t colour) {
  if (baseColour == kRecorderNeverRecolour) return;
  // With the lowest bit cleared, a real base colour can never equal kRecorderNeverRecolour, which
  // is 1.
  uint32_t c = colour & ~1u;
  // Only vertices recorded in the drawing colour follow it, whatever colour the others have.
  for (List* list : {&triangles, &lines, &points})
    for (size_t i = 0; i < list->vertices.size(); ++i)
      if (list->followsDrawColour[i]) list->vertices[i].colour = c;
  // The buffers still hold the old colours; without one, DrawList uploads the changed vertices at
  // the next draw.
  ReleaseBuffers();
  baseColour = c;
}

void GraphicsRecorder::Draw(float x, float y, float z) {
  if (!g_pGpuDevice) return;
  // Vertices already waiting in the batch must go out before the world matrix and the texture
  // repeat change under them.
  Graphics_FlushBatch();
  Matrix4 saved, translation = Matrix4::Identity(), world;
  Graphics_GetMatrix(MATRIX_WORLD, &saved);
  // The offset sits in the last row and the translation is the left operand, so the model is moved
  // first and the existing world matrix is applied to the result.
  translation.m[3][0] = x, translation.m[3][1] = y, translation.m[3][2] = z;
  Matrix_Multiply(&world, translation, saved);
  Graphics_SetMatrix(MATRIX_WORLD, world);
  bool repeat = RenderState_GetRepeat();
  RenderState_SetRepeat(true);
  RenderState_Flush();
  DeviceTexture_Bind(g_BaseTextureStage, D3D_ResolveTexture(textureHandle).Device());
  DrawList(triangles, GpuPrim::TriangleList, static_cast<uint32_t>(triangles.vertices.size() / 3));
  DrawList(lines, GpuPrim::LineList, static_cast<uint32_t>(lines.vertices.size() / 2));
  DrawList(points, GpuPrim::PointList, static_cast<uint32_t>(points.vertices.size()));
  // The lists were drawn past the batch, so the texture and type it remembers no longer describe
  // what the device has set.
  g_Batch.texture = nullptr;
  g_Batch.type = -1;
  RenderState_SetRepeat(repeat);
  Graphics_SetMatrix(MATRIX_WORLD, saved);
}

void GraphicsRecorder::ReleaseBuffers() {
  ReleaseList(triangles);
  ReleaseList(lines);
  ReleaseList(points);
}

void CModel3D::Clear() {
  commands.clear();
  commands.shrink_to_fit();
  // Destroying the recordings also releases their device buffers, and the next Draw has to build
  // new ones.
  recordings.clear();
}

void CModel3D::AddCommand(int32_t kind, const float values[10]) {
  ModelCommand c;
  c.kind = kind;
  // The parameter is really a pointer, so the caller must supply all ten floats, including those
  // the kind does not use.
  std::memcpy(c.values, values, sizeof(c.values));
  commands.push_back(c);
}

// Recordings are told apart by texture handle because texture coordinates are converted for that
// texture while recording. One recording per texture is enough for all drawing colours, since a
// change of colour rewrites it in place.
void CModel3D::Draw(float x, float y, float z, int64_t texture) {
  uint32_t colour = g_DrawState.colour & ~1u;
  for (auto& recording : recordings) {
    if (recording->textureHandle != texture) continue;
    if (recording->baseColour != kRecorderNeverRecolour && recording->baseColour != colour)
      recording->Recolour(colour);
    recording->Draw(x, y, z);
    return;
  }
  recordings.push_back(std::make_unique<GraphicsRecorder>(colour, texture));
  GraphicsRecorder* recording = recordings.back().get();
  // The earlier target is put back before the recording is drawn.
  GraphicsRecorder* previous = Prim3D_RecordingTarget();
  Prim3D_SetRecordingTarget(recording);
  // The commands are replayed twice: once to count the vertices, from a primitive state put back
  // afterwards, and once to record them into lists made to measure (a model of many shapes
  // records millions of vertices).
  recording->BeginCount();
  Prim3D_RunAndRestore([&] {
    for (const ModelCommand& c : commands) Replay(c, texture);
  });
  recording->EndCount();
  bool followsColour = false;
  for (const ModelCommand& c : commands) {
    Replay(c, texture);
    followsColour = followsColour || UsesDrawColour(c.kind);
  }
  // None of the commands used the drawing colour, so later draws can skip the colour comparison
  // and keep their buffers.
  if (!followsColour) recording->baseColour = kRecorderNeverRecolour;
  Prim3D_SetRecordingTarget(previous);
  recording->Draw(x, y, z);
}

// The first line is the mark that LoadFromFile checks, the second the number of commands; then
// each command has its kind and all ten values. Four decimals are kept, so 0.12345 does not
// survive a save and load exactly.
std::string CModel3D::SaveText() const {
  std::string out = "100\r\n" + std::to_string(commands.size()) + "\r\n";
  char number[64];
  for (const ModelCommand& c : commands) {
    out += std::to_string(c.kind);
    for (float value : c.values) {
      std::snprintf(number, sizeof number, " %10.4f", static_cast<double>(value));
      out += number;
    }
    out += "\r\n";
  }
  return out;
}

bool CModel3D::LoadFromFile(const char* name) {
  // The model is emptied before the file is read, so a failed load leaves it without commands.
  Clear();
  CByteStream stream;
  if (!stream.LoadFile(name, 0)) return false;
  const uint8_t* data = stream.GetData();
  int64_t size = stream.GetSize(), position = 0;
  if (!data || size <= 0) return false;
  std::string line;
  if (!ReadLine(data, size, &position, &line) || line != "100") return false;
  long count = ReadLine(data, size, &position, &line) ? std::atol(line.c_str()) : 0;
  // Every command needs a line of its own: a count the data cannot hold is not a model.
  if (count < 0 || count > size) return false;
  // Kept outside the loop on purpose: sscanf leaves alone what it does not reach, so a line with
  // too few numbers takes the rest from the line before. Rounding is done on a copy, so that the
  // carried values stay as they were read.
  ModelCommand current;
  // If the data ends before the stated count, the commands read so far are kept and the load still
  // succeeds.
  for (long i = 0; i < count && ReadLine(data, size, &position, &line); ++i) {
    float* v = current.values;
    std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &current.kind, &v[0], &v[1], &v[2], &v[3], &v[4],
                &v[5], &v[6], &v[7], &v[8], &v[9]);
    ModelCommand command = current;
    uint32_t whole = WholeValues(command.kind);
    for (int k = 0; k < 10; ++k)
      if (whole & (1u << (k + 1))) command.values[k] = std::trunc(command.values[k]);
    commands.push_back(command);
  }
  return true;
}

int32_t Model_Create() {
  // The lowest free index is used again before the table grows, so an index kept after
  // Model_Destroy may later refer to a different model.
  for (size_t i = 0; i < s_models.size(); ++i)
    if (!s_models[i]) {
      s_models[i] = std::make_unique<CModel3D>();
      return static_cast<int32_t>(i);
    }
  s_models.push_back(std::make_unique<CModel3D>());
  return static_cast<int32_t>(s_models.size() - 1);
}

// Gives null both for an index outside the table and for a destroyed model. The pointer is owned
// by the table and ends with the model.
CModel3D* Model_Get(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(s_models.size())) return nullptr;
  return s_models[static_cast<size_t>(index)].get();
}

void Model_Destroy(int64_t index) {
  if (Model_Get(index)) s_models[static_cast<size_t>(index)].reset();
}

void Model_Clear(int64_t index) {
  if (CModel3D* model = Model_Get(index)) model->Clear();
}

void Model_AddCommand(int64_t index, int32_t kind, const float values[10]) {
  if (CModel3D* model = Model_Get(index)) model->AddCommand(kind, values);
}

void Model_Draw(int64_t index, float x, float y, float z, int64_t texture) {
  if (CModel3D* model = Model_Get(index)) model->Draw(x, y, z, texture);
}

bool Model_Save(int64_t index, const char* name) {
  CModel3D* model = Model_Get(index);
  if (!model) return false;
  std::string text = model->SaveText();
  return LoadSave_WriteFile(name, text.data(), static_cast<int32_t>(text.size()));
}

bool Model_Load(int64_t index, const char* name) {
  CModel3D* model = Model_Get(index);
  return model && model->LoadFromFile(name);
}

// Indices start from 0 again afterwards. Call it while the device is still current if the buffers
// are to be released through it.
void Model_DestroyAll() { s_models.clear(); }
