// The OpenGL 3.3 core entry points the device layer calls, loaded once from
// the context SDL created. Every name is reached through a pointer of our
// own (fwgl...), so nothing here depends on how the system's libGL exports
// its symbols.
#pragma once

#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>

#define FW_GL_FUNCTIONS(X)                                                            \
    X(PFNGLGETSTRINGPROC, GetString)                                                  \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                              \
    X(PFNGLGETERRORPROC, GetError)                                                    \
    X(PFNGLENABLEPROC, Enable)                                                        \
    X(PFNGLDISABLEPROC, Disable)                                                      \
    X(PFNGLVIEWPORTPROC, Viewport)                                                    \
    X(PFNGLDEPTHRANGEPROC, DepthRange)                                                \
    X(PFNGLSCISSORPROC, Scissor)                                                      \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                \
    X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                \
    X(PFNGLCLEARSTENCILPROC, ClearStencil)                                            \
    X(PFNGLCLEARPROC, Clear)                                                          \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                  \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                  \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                  \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                                  \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                  \
    X(PFNGLBLENDCOLORPROC, BlendColor)                                                \
    X(PFNGLCULLFACEPROC, CullFace)                                                    \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                  \
    X(PFNGLPOLYGONMODEPROC, PolygonMode)                                              \
    X(PFNGLSTENCILFUNCPROC, StencilFunc)                                              \
    X(PFNGLSTENCILOPPROC, StencilOp)                                                  \
    X(PFNGLSTENCILMASKPROC, StencilMask)                                              \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                              \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                                \
    X(PFNGLDRAWBUFFERPROC, DrawBuffer)                                                \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                              \
    X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex)                                      \
    X(PFNGLFINISHPROC, Finish)                                                        \
    X(PFNGLFLUSHPROC, Flush)                                                          \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                          \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                          \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                        \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                              \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                      \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                      \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                      \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                    \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                              \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                        \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                              \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                        \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                              \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                          \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                          \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                            \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D)                      \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                          \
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
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                      \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                    \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                              \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                    \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                              \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample)        \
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
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                  \
    X(PFNGLUNIFORM1IVPROC, Uniform1iv)                                                \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv)                                                \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                  \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                  \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                  \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                    \
    X(PFNGLUNIFORM1FVPROC, Uniform1fv)                                                \
    X(PFNGLUNIFORM2FVPROC, Uniform2fv)                                                \
    X(PFNGLUNIFORM2IVPROC, Uniform2iv)                                                \
    X(PFNGLUNIFORM3IVPROC, Uniform3iv)                                                \
    X(PFNGLUNIFORM4IVPROC, Uniform4iv)                                                \
    X(PFNGLUNIFORM1UIVPROC, Uniform1uiv)                                              \
    X(PFNGLUNIFORM2UIVPROC, Uniform2uiv)                                              \
    X(PFNGLUNIFORM3UIVPROC, Uniform3uiv)                                              \
    X(PFNGLUNIFORM4UIVPROC, Uniform4uiv)                                              \
    X(PFNGLUNIFORMMATRIX2FVPROC, UniformMatrix2fv)                                    \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)                                    \
    X(PFNGLUNIFORMMATRIX2X3FVPROC, UniformMatrix2x3fv)                                \
    X(PFNGLUNIFORMMATRIX3X2FVPROC, UniformMatrix3x2fv)                                \
    X(PFNGLUNIFORMMATRIX2X4FVPROC, UniformMatrix2x4fv)                                \
    X(PFNGLUNIFORMMATRIX4X2FVPROC, UniformMatrix4x2fv)                                \
    X(PFNGLUNIFORMMATRIX3X4FVPROC, UniformMatrix3x4fv)                                \
    X(PFNGLUNIFORMMATRIX4X3FVPROC, UniformMatrix4x3fv)

// Every pointer stays null until GL_LoadFunctions runs with a current context, and one the driver
// did not provide stays null afterwards.
#define FW_GL_DECLARE(type, name) extern type fwgl##name;
FW_GL_FUNCTIONS(FW_GL_DECLARE)
#undef FW_GL_DECLARE

// Loads every entry point through SDL_GL_GetProcAddress for the current
// context. False (and the missing name logged) when one is absent.
bool GL_LoadFunctions();
// Keeps the OpenGL driver's libraries that are loaded now (EGL, GLX, the
// Mesa driver, LLVM) loaded for the life of the process. The driver keeps
// blocks until the process ends but is unloaded when the last window goes,
// before the leak check of sanitizer builds runs; kept loaded, its frames
// are named and the check tells them from ours (tests/lsan.supp).
void GL_KeepDriverLoaded();
