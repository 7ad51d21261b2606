/*
 * Draws a frame with OpenGL from lists of instances: meshes and corner quads are uploaded once,
 * then each non-empty list is uploaded per frame and drawn with one instanced call. Create links
 * the programs first, then builds meshes, quads and the font atlas. Draw clears and runs the
 * passes in a fixed order: opaque shapes, ground shadows, transparent shapes, particles, user
 * interface. The passes hand OpenGL state on to one another (blending, culling, depth writes,
 * uniforms), so moving or skipping one affects those after it. The context must be current
 * throughout, also on destruction.
 */
#include "platform/render/GlRenderer.h"

#include "platform/render/Meshes.h"

#include <epoxy/gl.h>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <cstddef>
#include <vector>

namespace engine::render {

namespace {

/// Steps around the round meshes: enough for a soldier a few dozen pixels
/// tall, and few enough that software rasterisers keep up with a crowd.
constexpr int kRoundSegments = 14;

// Scales the mesh by iSize, then places it with the instance's matrix. A capsule scales its ends
// by the smaller of width and depth and moves them apart by aCap, so that they stay round at any
// length: with size (0.4, 1.8, 0.4), a vertex at y 0.5 and aCap 1 lands at 0.5 * 0.4 + (0.9 - 0.2)
// = 0.9, half the height. The normal is divided by the size and by the squared column lengths,
// which equals the inverse transpose as long as the matrix's columns are perpendicular; the lower
// bounds avoid division by zero for flat shapes.
const char* kWorldVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in float aCap;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iColour;
layout(location = 8) in vec4 iSize;
uniform mat4 uViewProjection;
uniform int uCapsule;
out vec3 vNormal;
out vec4 vColour;
out vec3 vWorld;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec3 s = iSize.xyz;
    vec3 p;
    vec3 shaped;
    if (uCapsule == 1) {
        float d = min(s.x, s.z);
        p = vec3(aPosition.x * s.x, aPosition.y * d + aCap * max(0.0, 0.5 * s.y - 0.5 * d), aPosition.z * s.z);
        shaped = vec3(s.x, d, s.z);
    } else {
        p = aPosition * s;
        shaped = s;
    }
    vec4 world = model * vec4(p, 1.0);
    vec3 columns = vec3(dot(model[0].xyz, model[0].xyz), dot(model[1].xyz, model[1].xyz), dot(model[2].xyz, model[2].xyz));
    vNormal = mat3(model) * (aNormal / max(shaped, vec3(1e-4)) / max(columns, vec3(1e-8)));
    vColour = iColour;
    vWorld = world.xyz;
    gl_Position = uViewProjection * world;
}
)";

// Lights a shape with a cool ambient from above, a warm one from below, and one directional light.
// uLightDirection points the way the light travels, hence the minus sign, and must have length 1.
// The rim term grows with the cube of how far the surface turns from the camera and adds at most
// 0.12.
const char* kWorldFragment = R"(#version 330 core
in vec3 vNormal;
in vec4 vColour;
in vec3 vWorld;
uniform vec3 uLightDirection;
uniform vec3 uCameraPosition;
out vec4 fragColour;
void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float diffuse = max(dot(n, -uLightDirection), 0.0);
    vec3 ambient = mix(vec3(0.32, 0.30, 0.28), vec3(0.62, 0.66, 0.74), n.y * 0.5 + 0.5);
    vec3 colour = vColour.rgb * (ambient * 0.72 + diffuse * vec3(1.0, 0.96, 0.88) * 0.62);
    if (n.y > 0.9 && abs(vWorld.y) < 0.05) {
        // Faint two-unit tiles on the ground (upward faces at height 0), so
        // that movement shows.
        vec2 cell = floor(vWorld.xz * 0.5);
        colour *= 1.0 - 0.045 * mod(cell.x + cell.y, 2.0);
    }
    float rim = pow(1.0 - max(dot(n, normalize(uCameraPosition - vWorld)), 0.0), 3.0) * 0.12;
    fragColour = vec4(min(colour + rim, vec3(1.0)), vColour.a);
}
)";

// Lays a quad flat at the instance's height: iCentreExtent holds the centre in x and z, then the
// half extents, since the corners run from -1 to 1.
const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iCentreExtent;
layout(location = 2) in vec4 iHeightAlpha;
uniform mat4 uViewProjection;
out vec2 vCorner;
out float vAlpha;
void main() {
    vec3 world = vec3(iCentreExtent.x + aCorner.x * iCentreExtent.z, iHeightAlpha.x, iCentreExtent.y + aCorner.y * iCentreExtent.w);
    vCorner = aCorner;
    vAlpha = iHeightAlpha.y;
    gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

// Fades from full strength at 0.35 of the radius to nothing at 1, which makes an ellipse of the
// quad. The quad's corners lie at a radius of about 1.41 and are discarded.
const char* kShadowFragment = R"(#version 330 core
in vec2 vCorner;
in float vAlpha;
out vec4 fragColour;
void main() {
    float r = length(vCorner);
    float a = vAlpha * (1.0 - smoothstep(0.35, 1.0, r));
    if (a <= 0.002) discard;
    fragColour = vec4(0.0, 0.0, 0.0, a);
}
)";

// Spans the quad along the camera's right and up vectors so that it faces the viewer. The size is
// the full width, so it is halved for corners running from -1 to 1.
const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPositionSize;
layout(location = 2) in vec4 iColour;
uniform mat4 uViewProjection;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
out vec4 vColour;
void main() {
    vec3 world = iPositionSize.xyz + (aCorner.x * uRight + aCorner.y * uUp) * iPositionSize.w * 0.5;
    vCorner = aCorner;
    vColour = iColour;
    gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

// Scales all four channels by the falloff, because DrawParticles blends with premultiplied
// colours. A colour with alpha 0 therefore adds light, and one with alpha 1 covers what lies
// behind it.
const char* kParticleFragment = R"(#version 330 core
in vec2 vCorner;
in vec4 vColour;
out vec4 fragColour;
void main() {
    float f = 1.0 - smoothstep(0.45, 1.0, length(vCorner));
    if (f <= 0.0) discard;
    fragColour = vColour * f;
}
)";

// Places a rectangle given in pixels with y down, and flips y for clip space. The turn is about
// the window's origin, so turning a quad about its own centre needs a matching move in iTurn.yz.
// The fragment shader gets the position from before the turn, so the clip rectangle and the shape
// turn along with the quad. Values that are the same over a quad are passed flat.
const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iRect;
layout(location = 2) in vec4 iColour;
layout(location = 3) in vec4 iUv;
layout(location = 4) in vec4 iClip;
layout(location = 5) in vec4 iShape;
layout(location = 6) in vec4 iRadial;
layout(location = 7) in vec4 iTurn;
uniform vec2 uWindow;
out vec2 vPixel;
out vec2 vLocal;
out vec2 vUv;
flat out vec4 vRect;
flat out vec4 vColour;
flat out vec4 vClip;
flat out vec4 vShape;
flat out vec4 vRadial;
void main() {
    vec2 pixel = iRect.xy + aCorner * iRect.zw;
    vPixel = pixel;
    vLocal = pixel - (iRect.xy + 0.5 * iRect.zw);
    vUv = mix(iUv.xy, iUv.zw, aCorner);
    vRect = iRect;
    vColour = iColour;
    vClip = iClip;
    vShape = iShape;
    vRadial = iRadial;
    // Turned anticlockwise on screen (y down), then moved.
    float c = cos(iTurn.x);
    float s = sin(iTurn.x);
    vec2 drawn = vec2(pixel.x * c + pixel.y * s, -pixel.x * s + pixel.y * c) + iTurn.yz;
    gl_Position = vec4(drawn.x / uWindow.x * 2.0 - 1.0, 1.0 - drawn.y / uWindow.y * 2.0, 0.0, 1.0);
}
)";

// Mode 1 reads a glyph from the distance field, where 128 is the outline, giving alpha 0.5 there.
// Mode 2 is a ring whose thickness vShape.y lies inside the rectangle: radius 20 and thickness 4
// cover 16 to 20. Other modes are a box with corner radius vShape.y, capped at half the shorter
// side. Edges blend over one pixel. vRadial.x from 0 to below 1 keeps only that share of a turn,
// starting at the top, right, bottom or left for origins 0 to 3; 0.25 clockwise from the top
// leaves the upper right quarter. A negative share or one of 1 and more shows everything.
const char* kUiFragment = R"(#version 330 core
in vec2 vPixel;
in vec2 vLocal;
in vec2 vUv;
flat in vec4 vRect;
flat in vec4 vColour;
flat in vec4 vClip;
flat in vec4 vShape;
flat in vec4 vRadial;
uniform sampler2D uAtlas;
uniform float uDistancePerPixel;
out vec4 fragColour;
void main() {
    if (vPixel.x < vClip.x || vPixel.y < vClip.y || vPixel.x > vClip.z || vPixel.y > vClip.w) discard;
    int mode = int(vShape.x + 0.5);
    vec2 halfSize = 0.5 * vRect.zw;
    float alpha;
    if (mode == 1) {
        float d = texture(uAtlas, vUv).r * 255.0;
        alpha = clamp((d - 128.0) / uDistancePerPixel * vShape.z + 0.5, 0.0, 1.0);
    } else if (mode == 2) {
        float radius = min(halfSize.x, halfSize.y);
        float dist = abs(length(vLocal) - (radius - 0.5 * vShape.y)) - 0.5 * vShape.y;
        alpha = clamp(0.5 - dist, 0.0, 1.0);
    } else {
        float r = min(vShape.y, min(halfSize.x, halfSize.y));
        vec2 q = abs(vLocal) - halfSize + r;
        float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        alpha = clamp(0.5 - dist, 0.0, 1.0);
    }
    if (vRadial.x >= 0.0 && vRadial.x < 1.0) {
        int origin = int(vRadial.y + 0.5);
        vec2 o = origin == 0 ? vec2(0.0, -1.0) : origin == 1 ? vec2(1.0, 0.0) : origin == 2 ? vec2(0.0, 1.0) : vec2(-1.0, 0.0);
        float a = atan(vLocal.y, vLocal.x) - atan(o.y, o.x);
        if (vRadial.z < 0.5) a = -a;
        a = mod(a, 6.28318531);
        if (a > vRadial.x * 6.28318531) discard;
    }
    if (alpha <= 0.0) discard;
    fragColour = vec4(vColour.rgb, vColour.a * alpha);
}
)";

// Returns 0 with the driver's log in error when compilation fails; otherwise the caller owns the
// shader.
GLuint Compile(GLenum type, const char* source, std::string& error)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        char log[2048];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("render: a shader does not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Returns 0 on failure with error set by whichever step failed first. The caller owns the program.
GLuint Link(const char* vertex, const char* fragment, std::string& error)
{
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
    GLuint fs = vs != 0 ? Compile(GL_FRAGMENT_SHADER, fragment, error) : 0;
    if (fs == 0) {
        // Deleting 0 is ignored, so this also serves when the vertex shader itself failed.
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The shaders are still attached, so this only marks them; they go away with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == 0) {
        char log[2048];
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("render: a shader program does not link: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

/// `count` vec4 instance attributes from `first`, `stride` bytes apart.
void InstanceAttributes(GLuint first, int count, GLsizei stride)
{
    // The pointers refer to the buffer bound to GL_ARRAY_BUFFER at this moment and are stored in
    // the bound vertex array, so both must be bound before the call. Attribute i starts 16 * i
    // bytes into the instance, which means the instance struct has to keep its floats in the order
    // of the shader's vec4 inputs. A divisor of 1 advances them once per instance instead of per
    // vertex.
    for (int i = 0; i < count; ++i) {
        const GLuint location = first + static_cast<GLuint>(i);
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(i) * 4 * sizeof(float)));
        glVertexAttribDivisor(location, 1);
    }
}

/// Uploads a frame's instances, letting the driver drop last frame's storage.
template <class T>
void Upload(GLuint buffer, const std::vector<T>& items)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const auto bytes = static_cast<GLsizeiptr>(items.size() * sizeof(T));
    // A null pointer asks for fresh storage, so the driver need not wait for a draw that still
    // reads the old contents.
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, items.data());
}

} // namespace

// Owns the OpenGL objects. Names start at 0, which the delete calls ignore, so a State that Create
// gives up halfway can still be destroyed.
struct GlRenderer::State {
    // A vertex array records which instance buffer it reads, so the opaque and transparent lists
    // of a mesh each have their own pair and share only vertices and indices.
    struct MeshBatch {
        GLuint vao = 0;
        GLuint instances = 0;
    };
    struct Mesh {
        GLuint vertices = 0;
        GLuint indices = 0;
        GLsizei indexCount = 0;
        MeshBatch opaque, transparent;
    };
    std::array<Mesh, kMeshKindCount> meshes;
    GLuint world = 0, shadow = 0, particle = 0, ui = 0;
    GLuint quad = 0; // two triangles over a corner square, for the instanced quads
    GLuint shadowVao = 0, shadowInstances = 0;
    GLuint particleVao = 0, particleInstances = 0;
    GLuint uiVao = 0, uiInstances = 0;
    GLuint atlas = 0;

    ~State()
    {
        for (Mesh& m : meshes) {
            glDeleteBuffers(1, &m.vertices);
            glDeleteBuffers(1, &m.indices);
            for (MeshBatch* b : {&m.opaque, &m.transparent}) {
                glDeleteVertexArrays(1, &b->vao);
                glDeleteBuffers(1, &b->instances);
            }
        }
        for (GLuint p : {world, shadow, particle, ui}) {
            glDeleteProgram(p);
        }
        glDeleteBuffers(1, &quad);
        for (GLuint* v : {&shadowVao, &particleVao, &uiVao}) {
            glDeleteVertexArrays(1, v);
        }
        for (GLuint* b : {&shadowInstances, &particleInstances, &uiInstances}) {
            glDeleteBuffers(1, b);
        }
        glDeleteTextures(1, &atlas);
    }

    // ---- made once (Create) ----
    bool LinkPrograms(std::string& error);
    void MakeMeshes();
    void MakeQuads();
    void MakeAtlas(const FontAtlas& font);

    // ---- one frame (Draw), in drawing order ----
    void DrawShapes(const std::array<std::vector<ShapeInstance>, kMeshKindCount>& lists, bool transparent,
                    RenderStats& stats);
    void DrawOpaque(const WorldFrame& world, RenderStats& stats);
    void DrawShadows(const WorldFrame& world, RenderStats& stats);
    void DrawTransparent(const WorldFrame& world, RenderStats& stats);
    void DrawParticles(const WorldFrame& world, RenderStats& stats);
    void DrawUi(const UiFrame& ui, glm::ivec2 drawable, RenderStats& stats);
};

// Links in turn and stops at the first failure, so that its message in error is not overwritten.
// The last program is nonzero only if all the others linked.
bool GlRenderer::State::LinkPrograms(std::string& error)
{
    world = Link(kWorldVertex, kWorldFragment, error);
    shadow = world != 0 ? Link(kShadowVertex, kShadowFragment, error) : 0;
    particle = shadow != 0 ? Link(kParticleVertex, kParticleFragment, error) : 0;
    ui = particle != 0 ? Link(kUiVertex, kUiFragment, error) : 0;
    return ui != 0;
}

// Meshes are stored in the order of kMeshKinds, which is also the order of the frame's shape
// lists.
void GlRenderer::State::MakeMeshes()
{
    for (int k = 0; k < kMeshKindCount; ++k) {
        const MeshData data = BuildMesh(kMeshKinds[k], kRoundSegments);
        Mesh& m = meshes[static_cast<size_t>(k)];
        glGenBuffers(1, &m.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, m.vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &m.indices);
        m.indexCount = static_cast<GLsizei>(data.indices.size());
        for (MeshBatch* b : {&m.opaque, &m.transparent}) {
            glGenVertexArrays(1, &b->vao);
            glBindVertexArray(b->vao);
            // The index buffer binding belongs to the vertex array, so it is made again for each
            // one, after the array is bound.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices);
            // Both batches share the index buffer, so the data is sent on the first pass only.
            if (b == &m.opaque) {
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                             data.indices.data(), GL_STATIC_DRAW);
            }
            // The previous pass left its instance buffer bound here, and the pointers below must
            // refer to the mesh's vertices.
            glBindBuffer(GL_ARRAY_BUFFER, m.vertices);
            const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, cap)));
            glGenBuffers(1, &b->instances);
            glBindBuffer(GL_ARRAY_BUFFER, b->instances);
            // Locations 3 to 8: four matrix columns, colour and size.
            InstanceAttributes(3, 6, sizeof(ShapeInstance));
        }
    }
}

// One buffer holds two corner sets: -1 to 1 for shadows and particles, which grow from their
// centre, and 0 to 1 for the interface, whose rectangles start at a corner. Each is two triangles,
// six vertices.
void GlRenderer::State::MakeQuads()
{
    const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    const float unitCorners[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    glGenBuffers(1, &quad);
    glBindBuffer(GL_ARRAY_BUFFER, quad);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners + sizeof unitCorners, nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof corners, corners);
    glBufferSubData(GL_ARRAY_BUFFER, sizeof corners, sizeof unitCorners, unitCorners);
    auto quadVao = [&](GLuint& vao, GLuint& instances, int attributes, GLsizei stride, size_t cornerOffset) {
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, quad);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(cornerOffset));
        glGenBuffers(1, &instances);
        glBindBuffer(GL_ARRAY_BUFFER, instances);
        InstanceAttributes(1, attributes, stride);
    };
    quadVao(shadowVao, shadowInstances, 2, sizeof(ShadowInstance), 0);
    quadVao(particleVao, particleInstances, 2, sizeof(ParticleInstance), 0);
    // The second corner set starts after the first, 12 floats or 48 bytes in.
    quadVao(uiVao, uiInstances, 7, sizeof(UiQuad), sizeof corners);
    glBindVertexArray(0);
}

void GlRenderer::State::MakeAtlas(const FontAtlas& font)
{
    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    // Rows are one byte per pixel and tightly packed; with the default alignment of 4, a width
    // that is not a multiple of 4 would be read skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.Width(), font.Height(), 0, GL_RED, GL_UNSIGNED_BYTE, font.Pixels().data());
    // The default minifying filter expects mipmaps, and without them the texture would count as
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // These uniforms stay with the program, so setting them once is enough, but LinkPrograms must
    // have run before.
    glUseProgram(ui);
    glUniform1i(glGetUniformLocation(ui, "uAtlas"), 0);
    glUniform1f(glGetUniformLocation(ui, "uDistancePerPixel"), FontAtlas::kDistancePerPixel);
    glUseProgram(0);
}

// Returns nullptr with the reason in error when the context is too old or a program fails.
std::unique_ptr<GlRenderer> GlRenderer::Create(const FontAtlas& font, std::string& error)
{
    // The version comes as major * 10 + minor, so 33 means 3.3 and 21 is reported as 2.1.
    if (epoxy_gl_version() < 33) {
        error = "render: OpenGL 3.3 is needed, the context offers " + std::to_string(epoxy_gl_version() / 10) + "." +
                std::to_string(epoxy_gl_version() % 10);
        return nullptr;
    }
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    r->state_ = std::make_unique<State>();
    State& s = *r->state_;
    if (!s.LinkPrograms(error)) {
        return nullptr;
    }
    s.MakeMeshes();
    s.MakeQuads();
    s.MakeAtlas(font);
    return r;
}

// Defined here because State must be a complete type where it is destroyed.
GlRenderer::~GlRenderer() = default;

// Draws one batch per mesh kind that has instances. Expects the world program in use with its
// camera and light uniforms set; only uCapsule is set here, as it differs between kinds.
void GlRenderer::State::DrawShapes(const std::array<std::vector<ShapeInstance>, kMeshKindCount>& lists,
                                   bool transparent, RenderStats& stats)
{
    const GLint capsule = glGetUniformLocation(world, "uCapsule");
    for (int k = 0; k < kMeshKindCount; ++k) {
        const auto& list = lists[static_cast<size_t>(k)];
        if (list.empty()) {
            continue;
        }
        Mesh& m = meshes[static_cast<size_t>(k)];
        MeshBatch& b = transparent ? m.transparent : m.opaque;
        Upload(b.instances, list);
        glBindVertexArray(b.vao);
        glUniform1i(capsule, kMeshKinds[k] == MeshKind::Capsule ? 1 : 0);
        glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(list.size()));
        ++stats.drawCalls;
        stats.instances += list.size();
    }
}

void GlRenderer::State::DrawOpaque(const WorldFrame& frame, RenderStats& stats)
{
    const glm::mat4& vp = frame.camera.viewProjection;
    const glm::vec3 light = glm::normalize(glm::vec3(-0.35f, -1.0f, 0.45f));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW); // see View.h: the left-handed view mirrors the winding
    glDisable(GL_BLEND);
    glUseProgram(world);
    glUniformMatrix4fv(glGetUniformLocation(world, "uViewProjection"), 1, GL_FALSE, glm::value_ptr(vp));
    glUniform3fv(glGetUniformLocation(world, "uLightDirection"), 1, glm::value_ptr(light));
    glUniform3fv(glGetUniformLocation(world, "uCameraPosition"), 1, glm::value_ptr(frame.camera.position));
    DrawShapes(frame.opaque, false, stats);
}

// Shadows lie on the ground under everything already drawn.
void GlRenderer::State::DrawShadows(const WorldFrame& frame, RenderStats& stats)
{
    // The quads lie flat and are to show whichever way their corners wind.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // Returns only after the state above is set, because the transparent shapes and particles rely
    // on blending being on and depth writes being off even in a frame without shadows.
    if (frame.shadows.empty()) {
        return;
    }
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Negative values pull the shadows towards the viewer in depth, so that they win over ground
    // at the same height instead of flickering with it.
    glPolygonOffset(-1.0f, -4.0f);
    glUseProgram(shadow);
    glUniformMatrix4fv(glGetUniformLocation(shadow, "uViewProjection"), 1, GL_FALSE,
                       glm::value_ptr(frame.camera.viewProjection));
    Upload(shadowInstances, frame.shadows);
    glBindVertexArray(shadowVao);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(frame.shadows.size()));
    glDisable(GL_POLYGON_OFFSET_FILL);
    ++stats.drawCalls;
    stats.instances += frame.shadows.size();
}

// See-through shapes, without depth writes so that what lies behind shows.
void GlRenderer::State::DrawTransparent(const WorldFrame& frame, RenderStats& stats)
{
    glEnable(GL_CULL_FACE);
    // The camera and light uniforms are still those DrawOpaque gave this program in the same
    // frame, so DrawOpaque must come first.
    glUseProgram(world);
    DrawShapes(frame.transparent, true, stats);
    // Particle and interface quads are drawn without culling.
    glDisable(GL_CULL_FACE);
}

void GlRenderer::State::DrawParticles(const WorldFrame& frame, RenderStats& stats)
{
    if (frame.particles.empty()) {
        return;
    }
    // The shader has already multiplied the colour by its falloff, so the source is added
    // unscaled. The depth test is still on, so shapes in front hide particles.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(particle);
    glUniformMatrix4fv(glGetUniformLocation(particle, "uViewProjection"), 1, GL_FALSE,
                       glm::value_ptr(frame.camera.viewProjection));
    glUniform3fv(glGetUniformLocation(particle, "uRight"), 1, glm::value_ptr(frame.camera.right));
    glUniform3fv(glGetUniformLocation(particle, "uUp"), 1, glm::value_ptr(frame.camera.up));
    Upload(particleInstances, frame.particles);
    glBindVertexArray(particleVao);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(frame.particles.size()));
    ++stats.drawCalls;
    stats.instances += frame.particles.size();
}

// Draws the quads in list order, later ones on top, since there is no depth test. Blending is
// still on from DrawShadows.
void GlRenderer::State::DrawUi(const UiFrame& frame, glm::ivec2 drawable, RenderStats& stats)
{
    glDisable(GL_DEPTH_TEST);
    if (frame.quads.empty()) {
        return;
    }
    // Alpha has its own factors so that an opaque pixel stays opaque: 0.5 over 1 gives 0.5 + 0.5 =
    // 1, where the colour's factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(ui);
    glUniform2f(glGetUniformLocation(ui, "uWindow"), static_cast<float>(drawable.x), static_cast<float>(drawable.y));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    Upload(uiInstances, frame.quads);
    glBindVertexArray(uiVao);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(frame.quads.size()));
    ++stats.drawCalls;
    // Interface quads are counted apart from the world's instances.
    stats.uiQuads = frame.quads.size();
}

void GlRenderer::Draw(const WorldFrame& world, const UiFrame& ui, glm::ivec2 drawable)
{
    State& s = *state_;
    stats_ = RenderStats{};
    glViewport(0, 0, drawable.x, drawable.y);
    const glm::vec3 bg = world.camera.background;
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    // Clearing obeys the depth mask, so with depth writes off the depth buffer would keep the last
    // frame's values.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    s.DrawOpaque(world, stats_);
    s.DrawShadows(world, stats_);
    s.DrawTransparent(world, stats_);
    s.DrawParticles(world, stats_);
    s.DrawUi(ui, drawable, stats_);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

// Reads the back buffer, so it belongs after Draw and before the buffers are swapped, which leaves
// the back buffer undefined. The size should be the one given to Draw.
Picture GlRenderer::ReadPixels(glm::ivec2 drawable) const
{
    Picture p;
    p.width = drawable.x;
    p.height = drawable.y;
    p.rgba.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    // OpenGL delivers the bottom row first.
    FlipRows(p);
    for (size_t i = 3; i < p.rgba.size(); i += 4) {
        p.rgba[i] = 255; // the picture is what the screen shows, not the buffer's alpha
    }
    return p;
}

} // namespace engine::render
