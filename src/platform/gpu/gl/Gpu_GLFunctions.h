// The OpenGL 3.3 core entry points the GL device uses, loaded through the window's context.
#pragma once
#include <GL/glcorearb.h>

// One row per entry point: the pointer type from glcorearb.h, then the GL name without its gl
// prefix. The list is expanded twice, as members in GpuGLFunctions and as lookups in Load, so a
// new row is both declared and loaded with no other edit. The row X(PFNGLFINISHPROC, Finish), for
// example, becomes a member Finish that is looked up as "glFinish". Load casts the pointer to the
// type given here, so a type that belongs to another function still compiles and only goes wrong
// when it is called. Rows carry no separators; the macro passed as X supplies them.
#define GPU_GL_FUNCTIONS(X)                                                         \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                              \
  X(PFNGLGETSTRINGPROC, GetString)                                                  \
  X(PFNGLGETERRORPROC, GetError)                                                    \
  X(PFNGLENABLEPROC, Enable)                                                        \
  X(PFNGLDISABLEPROC, Disable)                                                      \
  X(PFNGLBLENDFUNCPROC, BlendFunc)                                                  \
  X(PFNGLBLENDEQUATIONPROC, BlendEquation)                                          \
  X(PFNGLBLENDCOLORPROC, BlendColor)                                                \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                  \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                                  \
  X(PFNGLCOLORMASKPROC, ColorMask)                                                  \
  X(PFNGLCULLFACEPROC, CullFace)                                                    \
  X(PFNGLFRONTFACEPROC, FrontFace)                                                  \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                                              \
  X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex)                                      \
  X(PFNGLVIEWPORTPROC, Viewport)                                                    \
  X(PFNGLSCISSORPROC, Scissor)                                                      \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                                \
  X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                \
  X(PFNGLCLEARSTENCILPROC, ClearStencil)                                            \
  X(PFNGLCLEARPROC, Clear)                                                          \
  X(PFNGLSTENCILMASKPROC, StencilMask)                                              \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                              \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                        \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                              \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                          \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                          \
  X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                            \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                          \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                              \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                                              \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                        \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                              \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                  \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                      \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                      \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                            \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                      \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                        \
  X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                              \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                                                \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                    \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                              \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                    \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                              \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                      \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                                \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                                \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                          \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                                \
  X(PFNGLBUFFERDATAPROC, BufferData)                                                \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                          \
  X(PFNGLGETBUFFERSUBDATAPROC, GetBufferSubData)                                    \
  X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                        \
  X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                              \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                      \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                      \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                      \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                    \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                              \
  X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                        \
  X(PFNGLCREATESHADERPROC, CreateShader)                                            \
  X(PFNGLDELETESHADERPROC, DeleteShader)                                            \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                            \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                          \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                              \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                    \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                          \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                          \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                            \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                \
  X(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation)                            \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                              \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                            \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                  \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)                            \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                              \
  X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                                        \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                                \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                                  \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                                  \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                                  \
  X(PFNGLUNIFORM4FPROC, Uniform4f)                                                  \
  X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                    \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                \
  X(PFNGLTRANSFORMFEEDBACKVARYINGSPROC, TransformFeedbackVaryings)                  \
  X(PFNGLBEGINTRANSFORMFEEDBACKPROC, BeginTransformFeedback)                        \
  X(PFNGLENDTRANSFORMFEEDBACKPROC, EndTransformFeedback)                            \
  X(PFNGLFINISHPROC, Finish)

// Table of function pointers for calls into GL. The members are null until Load has run, so
// nothing may be called through the table before that. When Load returns false the entry points it
// found are set and the missing ones are null, so the table as a whole must not be used. The
// lookup has to resolve old functions such as glClear as well as newer ones such as glGenSamplers,
// since all rows take the same path; on Windows wglGetProcAddress alone returns null for those of
// GL 1.1. Pointers obtained there also belong to the context that was current.
struct GpuGLFunctions {
// Turns a row into one member, such as PFNGLCLEARPROC Clear = nullptr; with the semicolon inside
// the macro because the rows have none. It is undefined right after use so that it does not reach
// the files that include this header.
#define GPU_GL_DECLARE(type, name) type name = nullptr;
  // Every row is a required entry point: Load fails if a single one is absent. A function beyond
  // GL 3.3 core added to the list would therefore turn away contexts that lack it, even if it were
  // seldom called. A row's name must also be unique here and must not be Load, because it becomes
  // a member of this struct. Inside the list every row but the last ends in a backslash, and a
  // line comment between rows would swallow the rows after it, since lines are joined before
  // comments are removed.
  GPU_GL_FUNCTIONS(GPU_GL_DECLARE)
#undef GPU_GL_DECLARE
  // Loads every entry point; false when one is missing.
  bool Load(void* (*lookup)(const char* name, void* context), void* context);
};
