/*
 * Collects script-defined vertex layouts and turns each into a device declaration. One builder at
 * a time gathers elements between vertex_format_begin and vertex_format_end; ending it moves the
 * layout into a table and returns an id made from its table index. Drawing asks by id for stride
 * and declaration through two resolver functions, which VertexFormat_Append hands to the graphics
 * layer. A declaration belongs to one device, so it is made again when the current device differs
 * from the recorded one.
 */
#include "graphics/vertex/Vertex_Format.h"

#include <memory>
#include <string>

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/builtins/Function_Graphics_Args.h"
#include "graphics/device/Graphics_Device.h"

namespace {

// Held by pointer in the table, so an address from VertexFormat_Find stays valid while the table
// grows, until VertexFormat_Reset.
struct FormatRecord {
  VertexFormat format;
  const IGpuDevice* device = nullptr;  // the device the declaration belongs to
  bool refused = false;                // the layout can never be declared: drawing is skipped
};

std::vector<std::unique_ptr<FormatRecord>> s_formats;
std::unique_ptr<VertexFormat> s_building;
// Mask bit for the next element: 0 while nothing is being built, 1 after begin, doubled per
// element. After 32 elements it shifts out to 0, which AddElement reads as full.
uint32_t s_nextBit = 0;

// Engine usages 1-14 as device usages (5/6 and 7/8 share one).
const uint8_t kDeviceUsage[15] = {0, 0, 10, 3, 5, 1, 1, 6, 6, 7, 8, 9, 11, 12, 13};

// Ids below 0x1000000 are refused, then that bit is removed to give the index: 0x1000002 reads
// slot 2. A higher bit stays in the index, so such an id fails the size check.
FormatRecord* RecordOf(int64_t id) {
  if (id < kVertexFormatIdBit) return nullptr;
  int64_t index = id & ~static_cast<int64_t>(kVertexFormatIdBit);
  if (index < 0 || index >= static_cast<int64_t>(s_formats.size())) return nullptr;
  return s_formats[static_cast<size_t>(index)].get();
}

bool RepeatsUsage(const std::vector<GpuVertexElement>& elements) {
  for (size_t i = 0; i < elements.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (elements[i].usage == elements[j].usage && elements[i].usageIndex == elements[j].usageIndex) return true;
  return false;
}

// The device is recorded before any early return, so a refused layout or a missing device is not
// tried again on every draw: ResolveDeclaration comes back here only when the device pointer
// changes.
void Declare(FormatRecord* record) {
  record->device = g_pGpuDevice;
  record->format.declaration = 0;
  if (!g_pGpuDevice || record->refused) return;
  std::vector<GpuVertexElement> elements = VertexFormat_DeviceElements(record->format);
  if (RepeatsUsage(elements)) {
    // A device refuses such a layout; say so once and skip every draw with it.
    record->refused = true;
    g_pConsoleError->Log("Vertex format %d repeats an element usage and cannot be drawn\n", record->format.id);
    return;
  }
  record->format.declaration = g_pGpuDevice->CreateVertexDeclaration(
      elements.data(), static_cast<int>(elements.size()), record->format.stride);
}

uint32_t ResolveStride(uint32_t id) {
  FormatRecord* record = RecordOf(id);
  return record ? static_cast<uint32_t>(record->format.stride) : 0;
}

GpuDeclId ResolveDeclaration(uint32_t id) {
  FormatRecord* record = RecordOf(id);
  if (!record) return 0;
  if (record->device != g_pGpuDevice) Declare(record);
  return record->format.declaration;
}

}  // namespace

int32_t VertexFormat_TypeSize(int32_t type) {
  static const int32_t kSizes[7] = {0, 4, 8, 12, 16, 4, 4};
  return type >= 1 && type <= 6 ? kSizes[type] : 0;
}

// The stride before the addition is the new element's offset: a float3 then a colour get offsets 0
// and 12 and leave a stride of 16. Returns the new stride.
int32_t VertexFormat::AddElement(int32_t type, int32_t usage, uint32_t bit) {
  elements.push_back(VertexFormatElement{stride, type, usage, bit});
  mask |= bit;
  stride += VertexFormat_TypeSize(type);
  return stride;
}

VertexFormat* VertexFormat_Find(int64_t id) {
  FormatRecord* record = RecordOf(id);
  return record ? &record->format : nullptr;
}

int32_t VertexFormat_Count() { return static_cast<int32_t>(s_formats.size()); }

// Moves the contents out of the caller's format, which afterwards serves only to carry the new id.
// The declaration is not made here; that is left to VertexFormat_CreateDeclaration or the first
// resolve.
void VertexFormat_Append(VertexFormat* format) {
  Graphics_SetVertexFormatResolver(VertexFormatResolver{ResolveStride, ResolveDeclaration});
  auto record = std::make_unique<FormatRecord>();
  record->format = std::move(*format);
  record->format.id = static_cast<int32_t>(s_formats.size() | kVertexFormatIdBit);
  format->id = record->format.id;
  s_formats.push_back(std::move(record));
}

std::vector<GpuVertexElement> VertexFormat_DeviceElements(const VertexFormat& format) {
  std::vector<GpuVertexElement> out;
  // Counted per engine usage, before the mapping. Two elements of usage 4 become device usage 5
  // with indices 0 and 1, but usages 5 and 6 both become device usage 1 with index 0, a repeat
  // that makes Declare refuse the layout.
  int usageCounts[15] = {};
  for (const VertexFormatElement& e : format.elements) {
    int usage = e.usage >= 1 && e.usage <= 14 ? e.usage : 1;
    GpuVertexElement d;
    d.offset = static_cast<uint16_t>(e.offset);
    // Engine types start at 1 and device types at 0, so float2 goes from 2 to 1.
    d.type = static_cast<uint8_t>(e.type - 1);
    d.usage = kDeviceUsage[usage];
    d.usageIndex = static_cast<uint8_t>(usageCounts[usage]++);
    out.push_back(d);
  }
  return out;
}

void VertexFormat_CreateDeclaration(VertexFormat* format) {
  FormatRecord* record = RecordOf(format->id);
  // The address check ignores a copy that merely carries a known id, since draws read the
  // declaration from the table's own record.
  if (record && &record->format == format) Declare(record);
}

void VertexFormat_RecreateDeclarations() {
  for (auto& record : s_formats) Declare(record.get());
}

// Pointers from VertexFormat_Find die here, and ids are given out again from 0x1000000.
void VertexFormat_Reset() {
  s_formats.clear();
  s_building.reset();
  s_nextBit = 0;
}

namespace {

using A = GraphicsArgs;

void F_VertexFormatBegin(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue*) {
  Graphics_SetResult(result, -1);
  if (argc != 0) return Code_Error_Report("vertex_format_begin(): Illegal argument count", false);
  if (s_building) return Code_Error_Report("vertex_format_begin(): Can't start a new format, still creating another one.", false);
  s_building = std::make_unique<VertexFormat>();
  s_nextBit = 1;
}

void F_VertexFormatEnd(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue*) {
  Graphics_SetResult(result, -1);
  if (argc != 0) return Code_Error_Report("vertex_format_end(): Illegal argument count", false);
  if (!s_building) return Code_Error_Report("vertex_format_end(): Can't end format, you haven't started one yet.", false);
  // The move leaves the builder's contents in a local, and the append moves them on into the
  // table, so the stored format has to be looked up by its id.
  VertexFormat format = std::move(*s_building);
  s_building.reset();
  s_nextBit = 0;
  VertexFormat_Append(&format);
  VertexFormat_CreateDeclaration(VertexFormat_Find(format.id));
  Graphics_SetResult(result, format.id);
}

// The checks every adder shares, then the element itself.
void AddElement(ScriptValue& result, int argc, int wantedArgc, const char* name, int32_t type, int32_t usage) {
  // The result stays -1 on success too; only vertex_format_end returns an id.
  Graphics_SetResult(result, -1);
  std::string prefix = std::string(name) + "(): ";
  if (argc != wantedArgc) return Code_Error_Report((prefix + "Illegal argument count").c_str(), false);
  if (!s_building) return Code_Error_Report((prefix + "haven't started a new format.").c_str(), false);
  if (s_nextBit == 0) return Code_Error_Report((prefix + "Too many elements").c_str(), false);
  if (type < 1 || type > 6) return Code_Error_Report((prefix + "illegal types").c_str(), false);
  if (usage < 1 || usage > 14) return Code_Error_Report((prefix + "illegal usage").c_str(), false);
  s_building->AddElement(type, usage, s_nextBit);
  s_nextBit <<= 1;
}

void F_AddPosition(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue*) {
  AddElement(r, argc, 0, "vertex_format_add_position", 2, 1);
}
void F_AddPosition3D(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue*) {
  AddElement(r, argc, 0, "vertex_format_add_position_3d", 3, 1);
}
void F_AddColour(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue*) {
  AddElement(r, argc, 0, "vertex_format_add_colour", 5, 2);
}
void F_AddNormal(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue*) {
  AddElement(r, argc, 0, "vertex_format_add_normal", 3, 3);
}
void F_AddTexcoord(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue*) {
  AddElement(r, argc, 0, "vertex_format_add_textcoord", 2, 4);
}

// A non-real argument is reported and then reads as 0, which the range checks refuse.
void F_AddCustom(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  if (argc == 2 && (!a.IsReal(0) || !a.IsReal(1)))
    Code_Error_Report("vertex_format_add_custom(): incorrect formats.", false);
  int32_t type = a.IsReal(0) ? Convert::TruncToInt32(a.Real(0)) : 0;
  int32_t usage = a.IsReal(1) ? Convert::TruncToInt32(a.Real(1)) : 0;
  // With a wrong argument count the 1s are never used, because AddElement reports the count before
  // it looks at type or usage.
  AddElement(r, argc, 2, "vertex_format_add_custom", argc == 2 ? type : 1, argc == 2 ? usage : 1);
}

}  // namespace

void VertexFormat_RegisterFunctions() {
  Code_Function_Register("vertex_format_begin", F_VertexFormatBegin, 0);
  Code_Function_Register("vertex_format_end", F_VertexFormatEnd, 0);
  Code_Function_Register("vertex_format_add_position", F_AddPosition, 0);
  Code_Function_Register("vertex_format_add_position_3d", F_AddPosition3D, 0);
  Code_Function_Register("vertex_format_add_colour", F_AddColour, 0);
  Code_Function_Register("vertex_format_add_normal", F_AddNormal, 0);
  Code_Function_Register("vertex_format_add_textcoord", F_AddTexcoord, 0);
  Code_Function_Register("vertex_format_add_custom", F_AddCustom, 2);
}
