/*
 * Turns HLSL source into GLSL 3.30 text and a constant table. A compile checks the source bounds,
 * packs a request and sends it to a child process, where Serve unpacks it, runs CompileProgram and
 * packs the result for Deserialise to read back. CompileProgram has two steps: glslang turns the
 * HLSL into SPIR-V, then SPIRV-Cross reflects the constants, renames the interface and writes the
 * GLSL. Writer and reader must agree on the byte layout field by field. The limits and the table
 * of SPIRV-Cross functions are kept between calls.
 */
#include "platform/shader/glslang/Shader_GlslangCompiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/library/Library_Dependency.h"
#include "platform/shader/glslang/Shader_CompilerProcess.h"
#include "platform/shader/glslang/Shader_SourceLimits.h"

namespace {

// One list makes both the members of the table and their look-ups. A SPIRV-Cross call added below
// needs an entry here and a redirecting define further down. The defines come after both uses of
// the list, so that it expands to the plain names there.
#define SHADER_SPIRV_CROSS_FUNCTIONS(X) \
  X(spvc_compiler_compile) \
  X(spvc_compiler_create_compiler_options) \
  X(spvc_compiler_create_shader_resources) \
  X(spvc_compiler_get_declared_struct_member_size) \
  X(spvc_compiler_get_declared_struct_size) \
  X(spvc_compiler_get_decoration) \
  X(spvc_compiler_get_decoration_string) \
  X(spvc_compiler_get_member_name) \
  X(spvc_compiler_get_type_handle) \
  X(spvc_compiler_has_member_decoration) \
  X(spvc_compiler_install_compiler_options) \
  X(spvc_compiler_options_set_bool) \
  X(spvc_compiler_options_set_uint) \
  X(spvc_compiler_set_decoration) \
  X(spvc_compiler_set_name) \
  X(spvc_compiler_type_struct_member_array_stride) \
  X(spvc_compiler_type_struct_member_matrix_stride) \
  X(spvc_compiler_type_struct_member_offset) \
  X(spvc_compiler_unset_decoration) \
  X(spvc_context_create) \
  X(spvc_context_create_compiler) \
  X(spvc_context_destroy) \
  X(spvc_context_get_last_error_string) \
  X(spvc_context_parse_spirv) \
  X(spvc_resources_get_resource_list_for_type) \
  X(spvc_type_array_dimension_is_literal) \
  X(spvc_type_get_array_dimension) \
  X(spvc_type_get_basetype) \
  X(spvc_type_get_columns) \
  X(spvc_type_get_member_type) \
  X(spvc_type_get_num_array_dimensions) \
  X(spvc_type_get_num_member_types) \
  X(spvc_type_get_vector_size)

struct SpirvCrossFunctions {
  SHADER_SPIRV_CROSS_FUNCTIONS(PLATFORM_DEPENDENCY_MEMBER)
};

SpirvCrossFunctions g_cross;

// Opens SPIRV-Cross when the first shader is translated; false when it or one of its functions
// is missing.
bool LoadSpirvCross() {
  // Both statics are initialised once, so the outcome is kept for the life of the process: a
  // failed load is not tried again.
  static PlatformLibrary::Dependency library("libspirv-cross-c-shared.so.0");
  static const bool ok = library.Load() && PLATFORM_DEPENDENCY_RESOLVE_ALL(library, g_cross, SHADER_SPIRV_CROSS_FUNCTIONS);
  return ok;
}

// The calls below go through the table.
#define spvc_compiler_compile g_cross.spvc_compiler_compile
#define spvc_compiler_create_compiler_options g_cross.spvc_compiler_create_compiler_options
#define spvc_compiler_create_shader_resources g_cross.spvc_compiler_create_shader_resources
#define spvc_compiler_get_declared_struct_member_size g_cross.spvc_compiler_get_declared_struct_member_size
#define spvc_compiler_get_declared_struct_size g_cross.spvc_compiler_get_declared_struct_size
#define spvc_compiler_get_decoration g_cross.spvc_compiler_get_decoration
#define spvc_compiler_get_decoration_string g_cross.spvc_compiler_get_decoration_string
#define spvc_compiler_get_member_name g_cross.spvc_compiler_get_member_name
#define spvc_compiler_get_type_handle g_cross.spvc_compiler_get_type_handle
#define spvc_compiler_has_member_decoration g_cross.spvc_compiler_has_member_decoration
#define spvc_compiler_install_compiler_options g_cross.spvc_compiler_install_compiler_options
#define spvc_compiler_options_set_bool g_cross.spvc_compiler_options_set_bool
#define spvc_compiler_options_set_uint g_cross.spvc_compiler_options_set_uint
#define spvc_compiler_set_decoration g_cross.spvc_compiler_set_decoration
#define spvc_compiler_set_name g_cross.spvc_compiler_set_name
#define spvc_compiler_type_struct_member_array_stride g_cross.spvc_compiler_type_struct_member_array_stride
#define spvc_compiler_type_struct_member_matrix_stride g_cross.spvc_compiler_type_struct_member_matrix_stride
#define spvc_compiler_type_struct_member_offset g_cross.spvc_compiler_type_struct_member_offset
#define spvc_compiler_unset_decoration g_cross.spvc_compiler_unset_decoration
#define spvc_context_create g_cross.spvc_context_create
#define spvc_context_create_compiler g_cross.spvc_context_create_compiler
#define spvc_context_destroy g_cross.spvc_context_destroy
#define spvc_context_get_last_error_string g_cross.spvc_context_get_last_error_string
#define spvc_context_parse_spirv g_cross.spvc_context_parse_spirv
#define spvc_resources_get_resource_list_for_type g_cross.spvc_resources_get_resource_list_for_type
#define spvc_type_array_dimension_is_literal g_cross.spvc_type_array_dimension_is_literal
#define spvc_type_get_array_dimension g_cross.spvc_type_get_array_dimension
#define spvc_type_get_basetype g_cross.spvc_type_get_basetype
#define spvc_type_get_columns g_cross.spvc_type_get_columns
#define spvc_type_get_member_type g_cross.spvc_type_get_member_type
#define spvc_type_get_num_array_dimensions g_cross.spvc_type_get_num_array_dimensions
#define spvc_type_get_num_member_types g_cross.spvc_type_get_num_member_types
#define spvc_type_get_vector_size g_cross.spvc_type_get_vector_size


// GLSL wants uniform blocks that share a name across linked stages to match exactly, so each
// stage's block has a name of its own.
constexpr const char* kVertexBlock = "qv_VertexConstants";
constexpr const char* kPixelBlock = "qv_PixelConstants";

// "TEXCOORD" and "texcoord0" are both "TEXCOORD0".
std::string NormalSemantic(const char* semantic) {
  std::string s = semantic ? semantic : "";
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The prefix goes first, so that "SV_Target1" becomes TARGET1 here and COLOR1 below, the same as
  // a DirectX 9 "COLOR1".
  if (s.rfind("SV_", 0) == 0) s = s.substr(3);
  if (s == "TARGET") s = "COLOR";
  if (s.rfind("TARGET", 0) == 0) s = "COLOR" + s.substr(6);
  // The index 0 is made explicit so that callers can compare whole strings. An empty or null
  // semantic ends up as "0", which matches none of the names they look for.
  if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.back()))) s += '0';
  return s;
}

// Releases the SPIRV-Cross context on every path.
struct CrossContext {
  spvc_context context = nullptr;
  CrossContext() { spvc_context_create(&context); }
  ~CrossContext() {
    if (context) spvc_context_destroy(context);
  }
  // A copy would destroy the same context a second time.
  CrossContext(const CrossContext&) = delete;
  CrossContext& operator=(const CrossContext&) = delete;
  // The text belongs to the context, so it is copied into a string that can outlive it.
  std::string LastError() const {
    const char* text = spvc_context_get_last_error_string(context);
    return text ? text : "";
  }
};

// Preprocessing, parsing and linking all use these same flags, so the text that is measured is
// read under the rules by which it is later compiled.
constexpr EShMessages kRules = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules);

// Sets up both the shader that is only preprocessed and the one that is parsed, so the two cannot
// drift apart. glslang keeps the pointers it is given: source and length must stay valid until the
// shader has been preprocessed or parsed.
void Configure(glslang::TShader& shader, EShLanguage language, const char* const* source, const int* length,
               const char* entryPoint) {
  // The static runs glslang's process-wide initialisation once, on the first call.
  static bool initialised = glslang::InitializeProcess();
  (void)initialised;
  shader.setStringsWithLengths(source, length, 1);
  shader.setEntryPoint(entryPoint);
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientOpenGL, 100);
  shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  // SemanticOf reads these decorations later; without them inputs, varyings and outputs could not
  // be told apart by semantic.
  shader.setEnvTargetHlslFunctionality1();  // keeps the semantics as decorations
  // Variables without an explicit register or location get one when mapIO runs. DescribeSamplers
  // reads the resulting binding as the texture stage.
  shader.setAutoMapBindings(true);
  shader.setAutoMapLocations(true);
}

// The bounds hold for what the parser reads once the macros are expanded too (a short chain of
// macros can nest deeply). False with the error otherwise.
bool ExpandedWithinLimits(EShLanguage language, const char* source, size_t length, const char* entryPoint,
                          std::string& messages) {
  // This shader serves only to expand the macros; ToSpirv parses the original source with a second
  // one.
  glslang::TShader shader(language);
  const int lengths[1] = {static_cast<int>(length)};
  Configure(shader, language, &source, lengths, entryPoint);
  std::string expanded;
  // No #include is resolved, so a program that uses one fails here with glslang's message.
  glslang::TShader::ForbidIncluder includer;
  if (!shader.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, kRules, &expanded, includer)) {
    messages = shader.getInfoLog();
    return false;
  }
  // The check answers with an empty string for a program within the bounds. True marks text whose
  // macros are expanded; SourceWithinLimits passes false for the raw source.
  messages = ShaderSource_CheckLimits(expanded, true);
  return messages.empty();
}

// Measures the expanded text before parsing, so that the parser never sees a program beyond the
// bounds. Then it parses, links and generates SPIR-V; a step that fails leaves its log in
// messages.
bool ToSpirv(ShaderStage stage, const char* source, size_t length, const char* entryPoint, std::vector<unsigned>& spirv,
             std::string& messages) {
  EShLanguage language = stage == ShaderStage::Vertex ? EShLangVertex : EShLangFragment;
  if (!ExpandedWithinLimits(language, source, length, entryPoint, messages)) return false;
  glslang::TShader shader(language);
  const int lengths[1] = {static_cast<int>(length)};
  Configure(shader, language, &source, lengths, entryPoint);
  if (!shader.parse(GetDefaultResources(), 100, false, kRules)) {
    messages = shader.getInfoLog();
    return false;
  }
  // Declared after the shader and so destroyed before it, as glslang requires of a program that
  // refers to its shaders.
  glslang::TProgram program;
  program.addShader(&shader);
  // mapIO works on the linked program, so link has to succeed first.
  if (!program.link(kRules) || !program.mapIO()) {
    messages = program.getInfoLog();
    return false;
  }
  glslang::SpvOptions options;
  options.disableOptimizer = true;
  glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &options);
  // An empty result fails with messages still empty; CompileProgram then puts in a general one.
  return !spirv.empty();
}

using ResourceList = std::pair<const spvc_reflected_resource*, size_t>;

// Gives the resources of one type as pointer and count. The array belongs to the SPIRV-Cross
// context and is valid only as long as that is; the initial null and zero stand for an empty list.
ResourceList Resources(spvc_resources resources, spvc_resource_type type) {
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  spvc_resources_get_resource_list_for_type(resources, type, &list, &count);
  return {list, count};
}

const char* SemanticOf(spvc_compiler compiler, spvc_variable_id id) {
  return spvc_compiler_get_decoration_string(compiler, id, SpvDecorationHlslSemanticGOOGLE);
}

// Vertex inputs at the device's attribute locations.
void PlaceVertexInputs(spvc_compiler compiler, ResourceList inputs) {
  // Four semantics have fixed locations; any other input takes the next number from 4 up, in list
  // order. NORMAL0, TANGENT0 and TEXCOORD1 get 1, 4 and 5.
  unsigned next = 4;
  for (size_t i = 0; i < inputs.second; ++i) {
    spvc_variable_id id = inputs.first[i].id;
    std::string semantic = NormalSemantic(SemanticOf(compiler, id));
    unsigned location = semantic == "POSITION0"   ? 0
                        : semantic == "NORMAL0"   ? 1
                        : semantic == "COLOR0"    ? 2
                        : semantic == "TEXCOORD0" ? 3
                                                  : next++;
    spvc_compiler_set_decoration(compiler, id, SpvDecorationLocation, location);
  }
}

// Values between the programs meet by name. Returns whether a vertex output carries POSITION
// as an ordinary value (the entry then copies it to gl_Position).
bool NameVaryings(spvc_compiler compiler, ResourceList list) {
  bool position = false;
  for (size_t i = 0; i < list.second; ++i) {
    spvc_variable_id id = list.first[i].id;
    std::string semantic = NormalSemantic(SemanticOf(compiler, id));
    if (semantic == "POSITION0") position = true;
    // With explicit locations the stages would be matched by number, and each stage is numbered in
    // a compile of its own. Without them the shared name decides: TEXCOORD1 is qv_v_TEXCOORD1 on
    // both sides.
    spvc_compiler_unset_decoration(compiler, id, SpvDecorationLocation);
    spvc_compiler_set_name(compiler, id, ("qv_v_" + semantic).c_str());
  }
  return position;
}

void NamePixelOutputs(spvc_compiler compiler, ResourceList outputs) {
  for (size_t i = 0; i < outputs.second; ++i) {
    spvc_variable_id id = outputs.first[i].id;
    std::string semantic = NormalSemantic(SemanticOf(compiler, id));
    // Outputs with another semantic keep the name and location they have.
    if (semantic.rfind("COLOR", 0) != 0) continue;
    // COLOR2 gives index 2, so location 2 and the name qv_FragColour2; index 0 carries no number
    // in its name.
    int index = std::atoi(semantic.c_str() + 5);
    spvc_compiler_set_decoration(compiler, id, SpvDecorationLocation, static_cast<unsigned>(index));
    spvc_compiler_set_name(compiler, id,
                           index == 0 ? "qv_FragColour" : ("qv_FragColour" + std::to_string(index)).c_str());
  }
}

// Fills c from one member of the constant block: placement first, then type and shape. False for
// an array whose length is not a literal or is zero. The name is set before either test, since
// DescribeConstants puts it into its message.
bool DescribeMember(spvc_compiler compiler, spvc_type block, spvc_type_id blockId, unsigned index,
                    ShaderConstantInfo& c) {
  const char* name = spvc_compiler_get_member_name(compiler, blockId, index);
  c.name = name ? name : "";
  spvc_type_id typeId = spvc_type_get_member_type(block, index);
  spvc_type type = spvc_compiler_get_type_handle(compiler, typeId);
  unsigned offset = 0;
  spvc_compiler_type_struct_member_offset(compiler, block, index, &offset);
  size_t memberSize = 0;
  spvc_compiler_get_declared_struct_member_size(compiler, block, index, &memberSize);
  c.offset = offset;

  c.elements = 1;
  unsigned dimensions = spvc_type_get_num_array_dimensions(type);
  for (unsigned d = 0; d < dimensions; ++d) {
    // A length given by a specialisation constant has no fixed value here, so the number of
    // registers could not be told.
    if (!spvc_type_array_dimension_is_literal(type, d)) return false;
    c.elements *= static_cast<uint32_t>(spvc_type_get_array_dimension(type, d));
  }
  // An array of unknown length reports zero, and the structure case below divides by this count.
  if (c.elements == 0) return false;
  // A value that is not an array has no stride to ask for. Its only element is number 0, so the 16
  // never moves an address.
  c.elementStride = 16;
  if (dimensions > 0) {
    unsigned stride = 0;
    spvc_compiler_type_struct_member_array_stride(compiler, block, index, &stride);
    c.elementStride = stride;
  }

  spvc_basetype base = spvc_type_get_basetype(type);
  unsigned vector = spvc_type_get_vector_size(type);
  unsigned columns = spvc_type_get_columns(type);
  switch (base) {
    case SPVC_BASETYPE_FP32:
      c.kind = ShaderValueKind::Float;
      c.parameterType = ShaderType::Float;
      break;
    case SPVC_BASETYPE_INT32:
      c.kind = ShaderValueKind::Int;
      c.parameterType = ShaderType::Int;
      break;
    // SPIR-V allows no boolean in a uniform block, so an HLSL bool arrives as an unsigned integer.
    // A member declared uint is therefore described as Bool too.
    case SPVC_BASETYPE_UINT32:
    case SPVC_BASETYPE_BOOLEAN:
      c.kind = ShaderValueKind::Bool;
      c.parameterType = ShaderType::Bool;
      break;
    default:
      // Structures: raw registers of floats.
      c.kind = ShaderValueKind::Float;
      c.parameterClass = ShaderClass::Struct;
      c.parameterType = ShaderType::Void;
      // Rounds one element up to whole registers: 40 bytes give (40 + 15) / 16 = 3.
      c.registersPerElement = static_cast<uint32_t>((memberSize / c.elements + 15) / 16);
      c.componentsPerRegister = 4;
      c.registerStride = 16;
      c.rows = 1;
      c.columns = 4;
      // The size as stored, padding between the fields included, whereas the numeric types below
      // count four bytes for each component.
      c.bytes = static_cast<uint32_t>(memberSize);
      c.registerIndex = c.offset / 16;
      c.registerCount = c.registersPerElement * c.elements;
      return true;
  }
  if (columns > 1) {
    // The front end turns an HLSL R x C matrix into R columns of C-vectors, and HLSL's
    // column_major into a RowMajor decoration: either way a register is one stored vector.
    unsigned stride = 16;
    spvc_compiler_type_struct_member_matrix_stride(compiler, block, index, &stride);
    bool hlslColumnMajor = spvc_compiler_has_member_decoration(compiler, blockId, index, SpvDecorationRowMajor);
    // Rows and columns swap names here. A float4x3 is reported as 4 columns of 3-vectors and
    // described as 4 rows and 3 columns. Column-major, it takes 3 registers of 4 components;
    // row-major, 4 registers of 3.
    c.rows = columns;
    c.columns = vector;
    c.parameterClass = hlslColumnMajor ? ShaderClass::MatrixColumns : ShaderClass::MatrixRows;
    c.registersPerElement = hlslColumnMajor ? vector : columns;
    c.componentsPerRegister = hlslColumnMajor ? columns : vector;
    c.registerStride = stride;
  } else {
    c.rows = 1;
    c.columns = vector;
    // A vector or scalar lies in one register: a float3 has 3 components, and a writer must leave
    // the fourth alone, since the layout may put another constant there.
    c.parameterClass = vector > 1 ? ShaderClass::Vector : ShaderClass::Scalar;
    c.registersPerElement = 1;
    c.componentsPerRegister = vector;
    c.registerStride = 16;
  }
  // Counts components and not storage: float3 a[4] gives 1 * 3 * 4 * 4 = 48 bytes, though its four
  // registers take 64 in the buffer.
  c.bytes = c.rows * c.columns * c.elements * 4;
  // Whole registers only: offsets 16 and 28 both give register 1, so constants packed together
  // share an index. The exact place is in offset.
  c.registerIndex = c.offset / 16;
  c.registerCount = c.registersPerElement * c.elements;
  return true;
}

// Describes the members of the constant block in order, then renames the block for the device. It
// must run before the GLSL is written, which takes up the new names.
bool DescribeConstants(spvc_compiler compiler, ShaderStage stage, ResourceList blocks, ShaderCompileResult& out) {
  // glslang gathers the loose global constants into one block. A cbuffer declared beside them
  // makes a second, and the offsets in the table refer to a single buffer.
  if (blocks.second > 1) {
    out.messages = "ERROR: only global constants are supported (one constant buffer)\n";
    return false;
  }
  // A program without constants is valid: the table stays empty and constantBytes stays 0.
  if (blocks.second == 0) return true;
  const spvc_reflected_resource& r = blocks.first[0];
  spvc_type block = spvc_compiler_get_type_handle(compiler, r.base_type_id);
  size_t size = 0;
  spvc_compiler_get_declared_struct_size(compiler, block, &size);
  // The limit itself is allowed: exactly 4096 bytes still pass.
  if (size > kShaderMaxConstantBytes) {
    out.messages = "ERROR: the constants need more than 256 registers\n";
    return false;
  }
  out.constantBytes = static_cast<uint32_t>(size);
  unsigned members = spvc_type_get_num_member_types(block);
  for (unsigned i = 0; i < members; ++i) {
    ShaderConstantInfo c;
    // Constants added before the one that fails are still in out at this point; CompileProgram
    // clears them.
    if (!DescribeMember(compiler, block, r.base_type_id, i, c)) {
      out.messages = "ERROR: unsupported constant '" + c.name + "'\n";
      return false;
    }
    out.constants.push_back(std::move(c));
  }
  const char* blockName = stage == ShaderStage::Vertex ? kVertexBlock : kPixelBlock;
  // In the GLSL the block takes its name from the type and the instance its name from the
  // variable, so both ids are named.
  spvc_compiler_set_name(compiler, r.base_type_id, blockName);
  spvc_compiler_set_name(compiler, r.id, stage == ShaderStage::Vertex ? "qv_vc" : "qv_pc");
  // GLSL 3.30 has no layout for bindings or sets, so both decorations are dropped.
  spvc_compiler_unset_decoration(compiler, r.id, SpvDecorationBinding);
  spvc_compiler_unset_decoration(compiler, r.id, SpvDecorationDescriptorSet);
  return true;
}

// Appends the samplers to the same table, after the constants of the block, and gives each a name
// by which the device can find it.
void DescribeSamplers(spvc_compiler compiler, ShaderStage stage, ResourceList samplers, ShaderCompileResult& out) {
  for (size_t i = 0; i < samplers.second; ++i) {
    const spvc_reflected_resource& r = samplers.first[i];
    ShaderConstantInfo c;
    c.name = r.name ? r.name : "";
    c.kind = ShaderValueKind::Sampler;
    c.parameterClass = ShaderClass::Object;
    c.parameterType = ShaderType::Sampler2D;
    c.bytes = 4;
    // Has to be read before the decoration is removed below, as nothing else records the texture
    // stage.
    c.registerIndex = spvc_compiler_get_decoration(compiler, r.id, SpvDecorationBinding);
    c.registerCount = 1;
    c.componentsPerRegister = 0;
    // Numbered by place in the list, not by texture stage: the second sampler of a pixel program,
    // bound to stage 5, is qv_ps_sampler1 with registerIndex 5.
    c.deviceName = (stage == ShaderStage::Vertex ? "qv_vs_sampler" : "qv_ps_sampler") + std::to_string(i);
    spvc_compiler_set_name(compiler, r.id, c.deviceName.c_str());
    spvc_compiler_unset_decoration(compiler, r.id, SpvDecorationBinding);
    spvc_compiler_unset_decoration(compiler, r.id, SpvDecorationDescriptorSet);
    out.constants.push_back(std::move(c));
  }
}

// SPIRV-Cross always names the entry main; the device's own main calls ours.
bool RenameEntry(std::string& code, bool copyPosition) {
  // The newlines on both sides confine the match to a line that holds nothing but the definition's
  // head.
  const std::string entry = "\nvoid main()\n";
  size_t at = code.find(entry);
  if (at == std::string::npos) return false;
  code.replace(at, entry.size(), "\nvoid qv_entry()\n");
  // Appended at the end because GLSL needs qv_entry and the outputs declared before they are used.
  code += "void qv_main()\n{\n    qv_entry();\n";
  // This is the name NameVaryings gives the POSITION output; the two must be changed together.
  if (copyPosition) code += "    gl_Position = qv_v_POSITION0;\n";
  code += "}\n";
  return true;
}

// The version line is the device's.
void DropVersionLine(std::string& code) {
  // GLSL accepts a version line only ahead of all other code, so one left here would break a
  // program that the device starts with its own.
  if (code.rfind("#version", 0) != 0) return;
  size_t end = code.find('\n');
  code.erase(0, end == std::string::npos ? code.size() : end + 1);
}

// Reflects, renames and then translates. The order matters: names and decorations are changed on
// the compiler object, and spvc_compiler_compile writes them into the text, so a later change
// would have no effect on it.
bool ToGlsl(ShaderStage stage, const std::vector<unsigned>& spirv, ShaderCompileResult& out) {
  if (!LoadSpirvCross()) {
    out.messages = "ERROR: the shader translator libspirv-cross-c-shared.so.0 could not be loaded\n";
    return false;
  }
  CrossContext cross;
  spvc_parsed_ir ir = nullptr;
  spvc_compiler compiler = nullptr;
  spvc_resources resources = nullptr;
  // The tests stop at the first failure, so no step runs on a null result of the one before. The
  // compiler takes ownership of ir. The resource list is made before anything is renamed, so
  // DescribeSamplers still finds the HLSL names in it.
  if (spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
          SPVC_SUCCESS ||
      spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) {
    out.messages = "ERROR: " + cross.LastError() + "\n";
    return false;
  }
  bool copyPosition = false;
  if (stage == ShaderStage::Vertex) {
    PlaceVertexInputs(compiler, Resources(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT));
    copyPosition = NameVaryings(compiler, Resources(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT));
  } else {
    NameVaryings(compiler, Resources(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT));
    NamePixelOutputs(compiler, Resources(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT));
  }
  if (!DescribeConstants(compiler, stage, Resources(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER), out)) return false;
  DescribeSamplers(compiler, stage, Resources(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE), out);

  spvc_compiler_options options = nullptr;
  spvc_compiler_create_compiler_options(compiler, &options);
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  // Without this extension SPIRV-Cross writes no binding layouts, which plain 3.30 does not know.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
  spvc_compiler_install_compiler_options(compiler, options);
  const char* code = nullptr;
  if (spvc_compiler_compile(compiler, &code) != SPVC_SUCCESS || !code) {
    out.messages = "ERROR: " + cross.LastError() + "\n";
    return false;
  }
  // The text belongs to the context, which is destroyed on return, so it is copied.
  out.code = code;
  DropVersionLine(out.code);
  if (!RenameEntry(out.code, copyPosition)) {
    out.messages = "ERROR: the translated program has no entry point\n";
    return false;
  }
  return true;
}

bool CompileProgram(ShaderStage stage, const char* source, size_t length, const char* entryPoint,
                    ShaderCompileResult& out) {
  std::vector<unsigned> spirv;
  if (!ToSpirv(stage, source, length, entryPoint, spirv, out.messages)) {
    // Some failures leave no log, such as an empty SPIR-V result, yet a failed compile has to
    // carry a message.
    if (out.messages.empty()) out.messages = "ERROR: the program does not compile\n";
    return false;
  }
  if (!ToGlsl(stage, spirv, out)) {
    // The translation can fail after the table or the code has been filled in; a failed result
    // carries neither.
    out.constants.clear();
    out.code.clear();
    return false;
  }
  return true;
}

// The child's answer, written field by field.
void PutU32(std::string& out, uint32_t value) {
  // Lowest byte first, whatever the machine's own order: 258 is written as the bytes 2, 1, 0, 0.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
// The length goes ahead of the text, so the text may hold line breaks or zero bytes.
void PutText(std::string& out, const std::string& text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out += text;
}

// Writing and reading both walk this one list, which keeps their order the same. A number added to
// ShaderConstantInfo must be added here, or it arrives in the parent with its default value.
template <typename Visit>
void EachNumber(ShaderConstantInfo& c, Visit visit) {
  for (uint32_t* field : {&c.parameterClass, &c.parameterType, &c.rows, &c.columns, &c.elements, &c.bytes,
                          &c.registerIndex, &c.registerCount, &c.offset, &c.elementStride, &c.registersPerElement,
                          &c.registerStride, &c.componentsPerRegister})
    visit(*field);
}

// Takes a mutable result only because EachNumber hands out mutable references; nothing is changed.
// The abandoned flag is not sent, since the parent alone sets it.
std::string Serialise(bool ok, ShaderCompileResult& result) {
  std::string out;
  PutU32(out, ok ? 1 : 0);
  PutText(out, result.messages);
  PutText(out, result.code);
  PutU32(out, result.constantBytes);
  PutU32(out, static_cast<uint32_t>(result.constants.size()));
  for (ShaderConstantInfo& c : result.constants) {
    PutText(out, c.name);
    PutU32(out, static_cast<uint32_t>(c.kind));
    EachNumber(c, [&](uint32_t& value) { PutU32(out, value); });
    PutText(out, c.deviceName);
  }
  return out;
}

// Reads values in the order they were written. The position moves only past bytes that are there,
// so it never exceeds the size and the subtractions in the checks cannot wrap around. The bytes
// are held by reference and must outlive the reader.
class AnswerReader {
 public:
  explicit AnswerReader(const std::string& bytes) : m_bytes(bytes) {}
  bool U32(uint32_t& value) {
    if (m_bytes.size() - m_at < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(m_bytes[m_at + i])) << (8 * i);
    m_at += 4;
    return true;
  }
  bool Text(std::string& text) {
    uint32_t size = 0;
    // The length is compared with what is left before anything is copied: a text of 10 bytes with
    // 6 left is refused.
    if (!U32(size) || m_bytes.size() - m_at < size) return false;
    text.assign(m_bytes, m_at, size);
    m_at += size;
    return true;
  }
  bool AtEnd() const { return m_at == m_bytes.size(); }

 private:
  const std::string& m_bytes;
  size_t m_at = 0;
};

// The return value tells whether the bytes were complete and well formed; ok tells whether the
// program compiled. On false the result may be half filled, and the caller has to discard it.
bool Deserialise(const std::string& bytes, bool& ok, ShaderCompileResult& result) {
  AnswerReader in(bytes);
  uint32_t flag = 0, count = 0;
  if (!in.U32(flag) || !in.Text(result.messages) || !in.Text(result.code) || !in.U32(result.constantBytes) ||
      !in.U32(count))
    return false;
  // No space is reserved from count: a number that is too large ends at the first constant that
  // cannot be read.
  for (uint32_t i = 0; i < count; ++i) {
    ShaderConstantInfo c;
    uint32_t kind = 0;
    bool read = in.Text(c.name) && in.U32(kind);
    // After the first failed read the remaining fields are still visited but no longer read.
    EachNumber(c, [&](uint32_t& value) { read = read && in.U32(value); });
    // The range is tested before the cast, so that kind can only become one of the enumerators.
    if (!read || !in.Text(c.deviceName) || kind > static_cast<uint32_t>(ShaderValueKind::Sampler)) return false;
    c.kind = static_cast<ShaderValueKind>(kind);
    result.constants.push_back(std::move(c));
  }
  ok = flag == 1;
  // Bytes left over mean that writer and reader disagree on the layout, so they count as a failure
  // too.
  return in.AtEnd();
}

// A request to the compiler process: the stage, the entry point and the program.
std::string Request(ShaderStage stage, const char* source, size_t length, const char* entryPoint) {
  // Serve reads these fields in the same order and takes stage 0 as vertex. Neither pointer may be
  // null; SourceWithinLimits refuses that before a request is built.
  std::string out;
  PutU32(out, stage == ShaderStage::Vertex ? 0 : 1);
  PutText(out, entryPoint);
  PutText(out, std::string(source, length));
  return out;
}

// Runs in the compiler process.
std::string Serve(const std::string& request) {
  // A request that cannot be read still gets a complete answer, a failed compile with a message,
  // so the parent handles it like any other.
  AnswerReader in(request);
  uint32_t stage = 0;
  std::string entryPoint, source;
  ShaderCompileResult result;
  if (!in.U32(stage) || !in.Text(entryPoint) || !in.Text(source)) {
    result.messages = "ERROR: no source\n";
    return Serialise(false, result);
  }
  bool ok = CompileProgram(stage == 0 ? ShaderStage::Vertex : ShaderStage::Pixel, source.data(), source.size(),
                           entryPoint.c_str(), result);
  return Serialise(ok, result);
}

// The bounds of one compile in the child: far above what any program within the source bounds
// needs, even in a sanitizer build, so that only a program made to exhaust the compiler (a macro
// whose expansion doubles level after level) meets one, and fails in seconds. The time waited is
// the last guard.
ShaderProcessLimits DefaultLimits() {
  ShaderProcessLimits limits;
  limits.seconds = 60;
  limits.cpuSeconds = 20;
  limits.memoryBytes = size_t{1} << 30;
  return limits;
}

// The bounds in force. ShaderGlslang_SetLimits replaces them, and each compile in the child takes
// a copy through CompileLimits.
ShaderProcessLimits& Bounds() {
  static ShaderProcessLimits bounds = DefaultLimits();
  return bounds;
}

ShaderProcessLimits CompileLimits() {
  ShaderProcessLimits limits = Bounds();
  // Asked for anew at each compile, so a check installed later takes effect; it replaces any that
  // the stored bounds hold.
  limits.stopping = ShaderCompiler_StopCheck();
  return limits;
}

// False with the messages when the program is beyond the source bounds before its macros are
// expanded, or when there is no program.
bool SourceWithinLimits(const char* source, size_t length, const char* entryPoint, ShaderCompileResult& out) {
  // Cleared first, so that a result used again keeps nothing of an earlier compile.
  out = ShaderCompileResult();
  if (!source || !entryPoint) {
    out.messages = "ERROR: no source\n";
    return false;
  }
  // In Compile this comes before the request is sent, so a program beyond the bounds costs no
  // child any work.
  out.messages = ShaderSource_CheckLimits(std::string_view(source, length), false);
  return out.messages.empty();
}

// Keeps no state: every compile is one request to the child, and the outcome of that call decides
// how out is filled.
class CShaderGlslangCompiler : public IShaderCompiler {
 public:
  bool Compile(ShaderStage stage, const char* source, size_t length, const char* entryPoint,
               ShaderCompileResult& out) override {
    if (!SourceWithinLimits(source, length, entryPoint, out)) return false;
    std::string answer, failure;
    switch (ShaderProcess_Call(Serve, Request(stage, source, length, entryPoint), CompileLimits(), answer, failure)) {
      case ShaderProcessOutcome::Stopped:
        return Abandon(out);
      case ShaderProcessOutcome::Failed:
        out.messages = "ERROR: " + failure + "\n";
        return false;
      case ShaderProcessOutcome::Answered:
        break;
    }
    bool ok = false;
    if (!Deserialise(answer, ok, out)) {
      // The reading may have stopped midway, so the partial result is thrown away before the
      // message is set.
      out = ShaderCompileResult();
      out.messages = "ERROR: the shader compiler's answer was incomplete\n";
      return false;
    }
    return ok;
  }

 private:
  // The flag is all that tells a compile given up from one that failed, since both return false.
  static bool Abandon(ShaderCompileResult& out) {
    out = ShaderCompileResult();
    out.abandoned = true;
    return false;
  }
};

}  // namespace

// One instance, made on the first call and kept until the process ends; callers must not delete
// it.
IShaderCompiler* ShaderCompiler_Glslang() {
  static CShaderGlslangCompiler compiler;
  return &compiler;
}

// The limits are copied, so the caller's may go away afterwards; null brings the defaults back. A
// stopping function among them has no effect, as CompileLimits overwrites it.
void ShaderGlslang_SetLimits(const ShaderProcessLimits* limits) { Bounds() = limits ? *limits : DefaultLimits(); }

// Applies the same source bounds and the same two steps in the calling process. The limits on time
// and memory and the stop check do not apply here, and a crash in the compiler ends the caller.
bool ShaderGlslang_CompileInProcess(ShaderStage stage, const char* source, size_t length, const char* entryPoint,
                                    ShaderCompileResult& out) {
  return SourceWithinLimits(source, length, entryPoint, out) && CompileProgram(stage, source, length, entryPoint, out);
}
