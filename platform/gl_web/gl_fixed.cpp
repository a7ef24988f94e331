// SPDX-License-Identifier: MIT
// gl_fixed.cpp -- the OpenGL 1.x calls the show makes, over WebGL 1
//
// The browser has no fixed-function pipeline; this file is one. Vertices are
// transformed and lit on the CPU, per vertex, with OpenGL 1.x's own formulas
// (positional lights with attenuation, colour material, a viewer at infinity,
// one-sided lighting), then drawn in clip coordinates by one small shader,
// which adds the fog per fragment. Display lists hold recorded calls and
// primitives whose vertices keep which of their attributes the list set, so
// that the others take the state current when the list is called, as in GL.
// Quads, quad strips and polygons become triangles. The real WebGL calls are
// the emscripten_gl* names: the gl* names of the state WebGL shares (blend,
// cull, depth, viewport, clear) are defined here too, to track that state.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <unordered_map>
#include <vector>

extern "C" {
// C linkage carries no parameter types in a name, so these signatures have to be kept equal to
// Emscripten's own by hand.
void emscripten_glEnable(GLenum);
void emscripten_glDisable(GLenum);
void emscripten_glBlendFunc(GLenum, GLenum);
void emscripten_glCullFace(GLenum);
void emscripten_glFrontFace(GLenum);
void emscripten_glDepthFunc(GLenum);
void emscripten_glDepthMask(GLboolean);
void emscripten_glClear(GLbitfield);
void emscripten_glClearColor(GLclampf, GLclampf, GLclampf, GLclampf);
void emscripten_glViewport(GLint, GLint, GLsizei, GLsizei);
void emscripten_glScissor(GLint, GLint, GLsizei, GLsizei);
void emscripten_glGetIntegerv(GLenum, GLint*);
void emscripten_glPixelStorei(GLenum, GLint);
void emscripten_glReadPixels(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
void emscripten_glFlush();
void emscripten_glLineWidth(GLfloat);
GLuint emscripten_glCreateShader(GLenum);
void emscripten_glShaderSource(GLuint, GLsizei, const char* const*, const GLint*);
void emscripten_glCompileShader(GLuint);
GLuint emscripten_glCreateProgram();
void emscripten_glAttachShader(GLuint, GLuint);
void emscripten_glBindAttribLocation(GLuint, GLuint, const char*);
void emscripten_glLinkProgram(GLuint);
void emscripten_glUseProgram(GLuint);
GLint emscripten_glGetUniformLocation(GLuint, const char*);
void emscripten_glUniform1i(GLint, GLint);
void emscripten_glUniform3f(GLint, GLfloat, GLfloat, GLfloat);
void emscripten_glUniform4f(GLint, GLfloat, GLfloat, GLfloat, GLfloat);
void emscripten_glGenBuffers(GLsizei, GLuint*);
void emscripten_glBindBuffer(GLenum, GLuint);
void emscripten_glBufferData(GLenum, long, const void*, GLenum);
void emscripten_glEnableVertexAttribArray(GLuint);
void emscripten_glVertexAttribPointer(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*);
void emscripten_glDrawArrays(GLenum, GLint, GLsizei);
}

namespace {

// --- matrices (column-major, as GL keeps them) ------------------------------

using Mat = std::array<float, 16>;
using Vec4 = std::array<float, 4>;

constexpr Mat identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Returns a * b, in which b acts on a point first: with a moving x by 5 and b scaling by 2, x = 1
// ends at 7. The product is built in r, so the result may be assigned over an argument, as
// multiplyTop does.
Mat multiply(const Mat& a, const Mat& b)
{
    Mat r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    return r;
}

Vec4 transform(const Mat& m, const Vec4& v)
{
    Vec4 r{};
    for (int row = 0; row < 4; ++row)
        r[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
    return r;
}

// The inverse transpose of the upper 3x3, which carries normals to eye space.
std::array<float, 9> normalMatrix(const Mat& m)
{
    // The letters name the 3x3 part row by row; a, b, c come from m[0], m[4], m[8] because m is
    // stored by columns. Each term returned is a cofactor divided by the determinant. For a scale
    // of 2 in x alone, det is 2 and the first term is 1 * 0.5, so the normal (1, 0, 0) becomes
    // (0.5, 0, 0).
    const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // A matrix that cannot be inverted gives all-zero normals instead of infinities. Lit vertices
    // then keep just their emission and ambient light, since every dot product with the normal is
    // 0.
    const float k = det != 0 ? 1.0f / det : 0.0f;
    // rows of the inverse, stored so that n_eye[r] = sum_c out[r * 3 + c] * n[c]
    return {(e * i - f * h) * k, (f * g - d * i) * k, (d * h - e * g) * k, (c * h - b * i) * k, (a * i - c * g) * k,
            (b * g - a * h) * k, (b * f - c * e) * k, (c * d - a * f) * k, (a * e - b * d) * k};
}

// --- state ----------------------------------------------------------------------

struct Light {
    Vec4 ambient{0, 0, 0, 1}, diffuse{0, 0, 0, 1}, specular{0, 0, 0, 1};
    // The fourth component tells the two kinds of light apart: 0 is a direction (the default
    // shines along the z axis), anything else a place, which lightVertex divides by it.
    Vec4 position{0, 0, 1, 0};   // eye coordinates
    float constant = 1, linear = 0, quadratic = 0;
};

struct Material {
    Vec4 ambient{0.2f, 0.2f, 0.2f, 1}, diffuse{0.8f, 0.8f, 0.8f, 1}, specular{0, 0, 0, 1}, emission{0, 0, 0, 1};
    float shininess = 0;
};

// Light 0 is white; the others give no diffuse or specular light until set.
std::array<Light, 8> defaultLights()
{
    std::array<Light, 8> l{};
    l[0].diffuse = l[0].specular = {1, 1, 1, 1};
    return l;
}

// lightVertex takes its material from `front`. `back` is kept so that glMaterialfv,
// glGetMaterialfv and the attribute stack agree on what was set.
struct Lighting {
    std::array<Light, 8> lights = defaultLights();
    Material front, back;
    Vec4 sceneAmbient{0.2f, 0.2f, 0.2f, 1};
    GLenum colorMaterialFace = GL_FRONT_AND_BACK, colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
};

struct ColorBuffer {
    GLenum blendSource = GL_ONE, blendDestination = GL_ZERO;
    Vec4 clear{0, 0, 0, 0};
};

struct Polygon {
    GLenum cull = GL_BACK, front = GL_CCW, mode = GL_FILL;
};

struct Fog {
    GLenum mode = GL_EXP;
    float density = 1, start = 0, end = 1;
    Vec4 color{0, 0, 0, 0};
};

struct Current {
    Vec4 color{1, 1, 1, 1};
    std::array<float, 3> normal{0, 0, 1};
};

// The state glPushAttrib saves, by group.
struct Attributes {
    // A capability without an entry counts as off. Entries appear when setEnabled first touches a
    // capability, which is why restore also has to look for entries the saved copy lacks.
    std::unordered_map<GLenum, bool> enabled;
    Current current;
    Lighting lighting;
    ColorBuffer colorBuffer;
    Polygon polygon;
    Fog fog;
    GLuint listBase = 0;
    GLenum depthFunc = GL_LESS;
    std::array<GLint, 4> viewport{0, 0, 0, 0}, scissor{0, 0, 0, 0};
    GLenum matrixMode = GL_MODELVIEW;
};

// Describes the caller's memory without owning it. The pointer is read in glDrawArrays, so the
// data has to stay alive until then, but not longer, as the vertices are copied out there. A
// stride of 0 means tightly packed elements.
struct ClientArray {
    bool enabled = false;
    GLint size = 0;
    GLenum type = GL_FLOAT;
    GLsizei stride = 0;
    const void* pointer = nullptr;
};

struct ClientArrays {
    ClientArray vertex, normal, color;
};

// A vertex as given: object coordinates and the attributes current for it.
// In a display list, `fixed` says which attributes the list itself set; the
// others come from the state when the list runs.
struct Vertex {
    Vec4 position;
    std::array<float, 3> normal;
    Vec4 color;
    std::uint8_t fixed = 0;
};
// Bits for Vertex::fixed and Context::listSet; a vertex whose colour and normal both come from the
// list has the value 3.
constexpr std::uint8_t fixedColor = 1, fixedNormal = 2;

struct Primitive {
    GLenum mode = GL_TRIANGLES;   // already one WebGL draws
    std::vector<Vertex> vertices;
};

using Command = std::function<void()>;

// A vertex as the shader takes it.
struct Drawn {
    // The layout of the vertex buffer: nine floats, 36 bytes, with clip at 0, color at 16 and fog
    // at 32. drawVertices describes it to WebGL, so a changed field needs its attribute call there
    // and its declaration in the vertex shader changed too.
    float clip[4];
    float color[4];
    float fog;
};

// Holds the whole emulated GL state. What glPushAttrib can save sits in `a`; the matrix stacks,
// client arrays, lists and WebGL objects lie outside it, so glPopAttrib leaves them alone.
struct Context {
    Attributes a;
    std::vector<Attributes> attributeStack;
    // Each entry pairs the mask with a full copy of the attributes. The mask is looked at when the
    // entry is popped, not when it is pushed.
    std::vector<std::pair<GLbitfield, Attributes>> pushed;
    ClientArrays arrays;
    std::vector<ClientArrays> clientStack;
    // Both stacks start with one matrix and glPopMatrix keeps the last, so back() is valid at all
    // times.
    std::vector<Mat> modelview{identity}, projection{identity};

    bool inBegin = false;
    GLenum beginMode = 0;
    // The vertices since glBegin, in object coordinates; glEnd hands them to submit.
    std::vector<Vertex> begun;

    std::map<GLuint, std::vector<Command>> lists;
    GLuint nextList = 1;
    GLuint compiling = 0;   // 0: not compiling
    bool executeWhileCompiling = false;
    std::vector<Command> compiled;
    std::uint8_t listSet = 0;   // attributes the list being compiled has set so far
    Current beforeList;         // what a list compiled only must leave current

    bool ready = false;
    GLuint program = 0, buffer = 0;
    GLint fogModeAt = -1, fogParamsAt = -1, fogColorAt = -1;
    std::vector<Drawn> drawn;
};

Context& gl()
{
    // Built at the first call, so the state is there however early a GL function is used.
    static Context context;
    return context;
}

Mat& top()
{
    Context& c = gl();
    // Every mode other than GL_PROJECTION works on the modelview stack.
    return c.a.matrixMode == GL_PROJECTION ? c.projection.back() : c.modelview.back();
}

// Records a call while a list is compiled; true when the call must not run now.
bool record(Command command)
{
    Context& c = gl();
    // Entry points pass a command that mostly calls the same entry point again. When the list runs
    // later with no list being compiled, this test returns false and the entry point goes on to
    // its real work.
    if (c.compiling == 0)
        return false;
    // The command is stored in both list modes. With GL_COMPILE_AND_EXECUTE the result is false,
    // so the caller also carries the call out at once.
    c.compiled.push_back(std::move(command));
    return !c.executeWhileCompiling;
}

// --- the shader ---------------------------------------------------------------

constexpr const char* vertexShader = R"(
attribute vec4 clip;
attribute vec4 color;
attribute float fogDistance;
varying vec4 vColor;
varying float vFog;
void main() {
    gl_Position = clip;
    gl_PointSize = 1.0;
    vColor = color;
    vFog = fogDistance;
}
)";

// fogMode: 0 none, 1 linear, 2 exp, 3 exp2; fogParams: density, start, end.
constexpr const char* fragmentShader = R"(
precision highp float;
varying vec4 vColor;
varying float vFog;
uniform int fogMode;
uniform vec3 fogParams;
uniform vec4 fogColor;
void main() {
    vec4 c = vColor;
    if (fogMode != 0) {
        float f;
        if (fogMode == 1)
            f = (fogParams.z - vFog) / (fogParams.z - fogParams.y);
        else if (fogMode == 2)
            f = exp(-fogParams.x * vFog);
        else
            f = exp(-(fogParams.x * vFog) * (fogParams.x * vFog));
        c.rgb = mix(fogColor.rgb, c.rgb, clamp(f, 0.0, 1.0));
    }
    gl_FragColor = c;
}
)";

GLuint compile(GLenum kind, const char* source)
{
    const GLuint shader = emscripten_glCreateShader(kind);
    // The null length array tells GL that the source ends at its terminating zero.
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    return shader;
}

void prepare()
{
    Context& c = gl();
    // The WebGL objects are made once, at the first draw or clear, because they need a live WebGL
    // context, which may not exist yet when the first state calls arrive.
    if (c.ready)
        return;
    c.ready = true;
    c.program = emscripten_glCreateProgram();
    emscripten_glAttachShader(c.program, compile(GL_VERTEX_SHADER, vertexShader));
    emscripten_glAttachShader(c.program, compile(GL_FRAGMENT_SHADER, fragmentShader));
    // Attribute locations take effect at the next link, so they are bound before glLinkProgram.
    // The numbers 0, 1 and 2 are the ones drawVertices uses for clip, color and fogDistance.
    emscripten_glBindAttribLocation(c.program, 0, "clip");
    emscripten_glBindAttribLocation(c.program, 1, "color");
    emscripten_glBindAttribLocation(c.program, 2, "fogDistance");
    emscripten_glLinkProgram(c.program);
    emscripten_glUseProgram(c.program);
    c.fogModeAt = emscripten_glGetUniformLocation(c.program, "fogMode");
    c.fogParamsAt = emscripten_glGetUniformLocation(c.program, "fogParams");
    c.fogColorAt = emscripten_glGetUniformLocation(c.program, "fogColor");
    // One buffer serves every draw; its contents are replaced each time. It and the program stay
    // bound from here on.
    emscripten_glGenBuffers(1, &c.buffer);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, c.buffer);
    for (GLuint i = 0; i < 3; ++i)
        emscripten_glEnableVertexAttribArray(i);
    // Depth testing starts on in no GL; WebGL keeps the rest of GL's defaults.
    emscripten_glDepthFunc(GL_LESS);
}

bool isEnabled(GLenum capability)
{
    // A lookup with find, since operator[] would add an entry for each capability merely asked
    // about.
    const auto& e = gl().a.enabled;
    const auto found = e.find(capability);
    return found != e.end() && found->second;
}

// The capabilities WebGL has itself.
bool webglCapability(GLenum capability)
{
    // The rest, such as GL_LIGHTING, GL_FOG or GL_NORMALIZE, exist just in the `enabled` map and
    // are read when drawing. WebGL would answer them with GL_INVALID_ENUM.
    switch (capability) {
    case GL_BLEND:
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_DITHER:
    case GL_SCISSOR_TEST:
    case GL_POLYGON_OFFSET_FILL:
        return true;
    default:
        return false;
    }
}

// --- lighting -------------------------------------------------------------------

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalize3(float* v)
{
    const float length = std::sqrt(dot3(v, v));
    // A zero vector is left as it is; dividing by its length would fill it with NaN.
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

// OpenGL 1.x's lighting equation for one vertex in eye space: the emission,
// the scene's ambient, then each enabled light's ambient, diffuse and
// specular terms, attenuated when the light is positional. The viewer is at
// infinity (half vectors against +z) and lighting is one-sided.
Vec4 lightVertex(const float* eye, const float* normal, const Vec4& color)
{
    const Context& c = gl();
    const Lighting& l = c.a.lighting;
    // A copy, because colour material replaces parts of it for this vertex alone. The stored
    // material, which glGetMaterialfv returns, does not change.
    Material m = l.front;
    if (isEnabled(GL_COLOR_MATERIAL)) {
        const GLenum mode = l.colorMaterialMode;
        if (mode == GL_AMBIENT || mode == GL_AMBIENT_AND_DIFFUSE)
            m.ambient = color;
        if (mode == GL_DIFFUSE || mode == GL_AMBIENT_AND_DIFFUSE)
            m.diffuse = color;
        if (mode == GL_SPECULAR)
            m.specular = color;
        if (mode == GL_EMISSION)
            m.emission = color;
    }
    float r[3];
    // The part that needs no light. Only red, green and blue are summed; alpha is settled at the
    // end.
    for (int i = 0; i < 3; ++i)
        r[i] = m.emission[i] + m.ambient[i] * l.sceneAmbient[i];
    for (int k = 0; k < 8; ++k) {
        if (!isEnabled(static_cast<GLenum>(GL_LIGHT0 + k)))
            continue;
        const Light& light = l.lights[static_cast<std::size_t>(k)];
        float toLight[3];
        float attenuation = 1;
        // A positional light: the vector runs from the vertex to the light, both divided by their
        // w. A directional light skips this and keeps an attenuation of 1, having no distance.
        if (light.position[3] != 0) {
            for (int i = 0; i < 3; ++i)
                toLight[i] = light.position[i] / light.position[3] - eye[i] / eye[3];
            const float d = std::sqrt(dot3(toLight, toLight));
            // With constant 1, linear 0 and quadratic 0.25, a light at distance 2 has the
            // denominator 1 + 0 + 1 and arrives at half strength. A denominator of 0 or less
            // leaves the light unattenuated.
            const float denominator = light.constant + light.linear * d + light.quadratic * d * d;
            attenuation = denominator > 0 ? 1.0f / denominator : 1.0f;
        } else {
            for (int i = 0; i < 3; ++i)
                toLight[i] = light.position[i];
        }
        normalize3(toLight);
        const float diffuse = std::max(0.0f, dot3(normal, toLight));
        float specular = 0;
        // A vertex turned away from the light gets no highlight, even where the half vector would
        // give one.
        if (diffuse > 0) {
            // The half vector lies between the light and the viewer. With the viewer at infinity
            // along +z, that is the unit light vector plus (0, 0, 1), so toLight has to be
            // normalized before this.
            float half[3] = {toLight[0], toLight[1], toLight[2] + 1.0f};
            normalize3(half);
            const float h = std::max(0.0f, dot3(normal, half));
            // A shininess of 0 gives the full highlight wherever the light reaches, as any number
            // to the power 0 is 1.
            specular = m.shininess == 0 ? 1.0f : std::pow(h, m.shininess);
        }
        for (int i = 0; i < 3; ++i)
            r[i] += attenuation * (m.ambient[i] * light.ambient[i] + diffuse * m.diffuse[i] * light.diffuse[i] +
                                   specular * m.specular[i] * light.specular[i]);
    }
    // The alpha of a lit vertex is that of the diffuse material, and the lights do not change it.
    // With colour material on diffuse it is therefore the alpha of the current colour.
    return {std::clamp(r[0], 0.0f, 1.0f), std::clamp(r[1], 0.0f, 1.0f), std::clamp(r[2], 0.0f, 1.0f),
            std::clamp(m.diffuse[3], 0.0f, 1.0f)};
}

// --- drawing --------------------------------------------------------------------

// The WebGL primitive a GL 1.x one is drawn as, and its vertices in that order.
GLenum webglMode(GLenum mode, const std::vector<Vertex>& in, std::vector<Vertex>& out)
{
    switch (mode) {
    case GL_QUADS:
        out.clear();
        // Corners 0 1 2 3 become the triangles 0 1 2 and 0 2 3, which keep the quad's winding, so
        // culling treats both alike. Left-over vertices are dropped: 7 vertices give one quad, 6
        // vertices out. `in` and `out` must be different vectors, since `out` is cleared first.
        for (std::size_t q = 0; q + 3 < in.size(); q += 4)
            for (std::size_t i : {0, 1, 2, 0, 2, 3})
                out.push_back(in[q + i]);
        return GL_TRIANGLES;
    case GL_QUAD_STRIP:   // the same vertex order as a triangle strip, pairs only
        // Clearing the lowest bit of the count drops an unpaired last vertex: 5 become 4.
        out.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(in.size() & ~std::size_t{1}));
        return GL_TRIANGLE_STRIP;
    case GL_POLYGON:
        out = in;
        return GL_TRIANGLE_FAN;
    default:
        out = in;
        return mode;
    }
}

void applyFog()
{
    Context& c = gl();
    int mode = 0;
    // The numbers are those the fragment shader tests. With fog on, any mode other than GL_LINEAR
    // and GL_EXP is taken as exp2.
    if (isEnabled(GL_FOG))
        mode = c.a.fog.mode == GL_LINEAR ? 1 : c.a.fog.mode == GL_EXP ? 2 : 3;
    emscripten_glUniform1i(c.fogModeAt, mode);
    // Sent before each draw, so the fog calls merely store values. With linear fog from 10 to 20,
    // a fragment at distance 15 has f = (20 - 15) / (20 - 10) = 0.5 and is an even mix of its own
    // colour and the fog's.
    emscripten_glUniform3f(c.fogParamsAt, c.a.fog.density, c.a.fog.start, c.a.fog.end);
    const Vec4& f = c.a.fog.color;
    emscripten_glUniform4f(c.fogColorAt, f[0], f[1], f[2], f[3]);
}

// The line mode of filled primitives: each triangle's three edges, from the
// vertices already transformed and lit in c.drawn. (Back faces are not culled
// in this mode: WebGL culls triangles only.)
void drawEdges(GLenum mode)
{
    Context& c = gl();
    const std::vector<Drawn> corners = c.drawn;
    std::vector<Drawn> edges;
    // Takes indices into `corners` and adds the edges a-b, b-d and d-a, six line vertices per
    // triangle.
    auto triangle = [&](std::size_t a, std::size_t b, std::size_t d) {
        for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, d}, std::pair{d, a}}) {
            edges.push_back(corners[from]);
            edges.push_back(corners[to]);
        }
    };
    // Separate triangles advance by 3 corners, strips and fans by 1, and each triangle of a fan
    // starts at corner 0. A fan of 4 corners gives 0 1 2 and 0 2 3, so 12 line vertices.
    for (std::size_t i = 0; i + 2 < corners.size(); i += mode == GL_TRIANGLES ? 3 : 1)
        triangle(mode == GL_TRIANGLE_FAN ? 0 : i, i + 1, i + 2);
    // This replaces the data drawVertices has just uploaded. The attribute pointers set there
    // still fit, because the edges are made of the same Drawn records in the same buffer.
    emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<long>(edges.size() * sizeof(Drawn)), edges.data(),
                            GL_STREAM_DRAW);
    emscripten_glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(edges.size()));
}

// Transforms, lights and draws vertices already in a WebGL mode's order.
void drawVertices(GLenum mode, const std::vector<Vertex>& vertices)
{
    if (vertices.empty())
        return;
    prepare();
    Context& c = gl();
    const Mat& mv = c.modelview.back();
    // Worked out once for all vertices. The clip position uses it directly, while lighting and fog
    // need eye coordinates, which is why each vertex is transformed twice.
    const Mat mvp = multiply(c.projection.back(), mv);
    const auto n = normalMatrix(mv);
    const bool lit = isEnabled(GL_LIGHTING);
    // GL_RESCALE_NORMAL is handled as full normalization, which gives the same result for unit
    // normals under a uniform scale.
    const bool normalize = isEnabled(GL_NORMALIZE) || isEnabled(GL_RESCALE_NORMAL);
    c.drawn.resize(vertices.size());
    for (std::size_t k = 0; k < vertices.size(); ++k) {
        const Vertex& v = vertices[k];
        const Vec4 eye = transform(mv, v.position);
        const Vec4 clip = transform(mvp, v.position);
        Vec4 color = v.color;
        if (lit) {
            float normal[3];
            for (std::size_t r = 0; r < 3; ++r)
                normal[r] = n[r * 3] * v.normal[0] + n[r * 3 + 1] * v.normal[1] + n[r * 3 + 2] * v.normal[2];
            // Needed when the modelview matrix scales: without it the normals have a length other
            // than 1 and the diffuse term grows or shrinks with the scale.
            if (normalize)
                normalize3(normal);
            color = lightVertex(eye.data(), normal, v.color);
        }
        Drawn& d = c.drawn[k];
        std::memcpy(d.clip, clip.data(), sizeof d.clip);
        // Unlit colours come straight from the caller and may lie outside 0 to 1. They are limited
        // here, before WebGL interpolates them across the primitive.
        for (int i = 0; i < 4; ++i)
            d.color[i] = std::clamp(color[static_cast<std::size_t>(i)], 0.0f, 1.0f);
        // Fog distance is the depth in front of the eye, not the length of the eye vector: a
        // vertex at z = -5 has distance 5 however far it lies to the side.
        d.fog = std::fabs(eye[2] / (eye[3] != 0 ? eye[3] : 1.0f));
    }
    applyFog();
    // The buffer has to be bound when the attribute pointers are set, since each pointer remembers
    // the buffer bound at that time.
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, c.buffer);
    emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<long>(c.drawn.size() * sizeof(Drawn)), c.drawn.data(),
                            GL_STREAM_DRAW);
    emscripten_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Drawn), nullptr);
    // With a buffer bound, GL takes the attribute's offset in it in place of a pointer.
    emscripten_glVertexAttribPointer(
        1, 4, GL_FLOAT, GL_FALSE, sizeof(Drawn),
        reinterpret_cast<const void*>(offsetof(Drawn, color)));   // NOLINT(performance-no-int-to-ptr)
    emscripten_glVertexAttribPointer(
        2, 1, GL_FLOAT, GL_FALSE, sizeof(Drawn),
        reinterpret_cast<const void*>(offsetof(Drawn, fog)));   // NOLINT(performance-no-int-to-ptr)
    // The polygon mode applies to triangles only. Points and lines skip both tests below and are
    // drawn as they are.
    const bool filled = mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
    if (filled && c.a.polygon.mode == GL_LINE) {
        drawEdges(mode);
        return;
    }
    // The point mode of filled primitives: their vertices.
    const GLenum drawMode = filled && c.a.polygon.mode == GL_POINT ? GLenum{GL_POINTS} : mode;
    emscripten_glDrawArrays(drawMode, 0, static_cast<GLsizei>(c.drawn.size()));
}

// A primitive of a display list, run: the attributes the list did not set
// come from the current state, and those it set become current after it.
void runPrimitive(const Primitive& p)
{
    Context& c = gl();
    static thread_local std::vector<Vertex> resolved;
    // Works on a copy, because the list may run again under another current colour or normal. The
    // static vector keeps its memory from one primitive to the next.
    resolved = p.vertices;
    const Vertex* lastColor = nullptr;
    const Vertex* lastNormal = nullptr;
    // Within one primitive some vertices can be fixed and others not. If a list gives a vertex,
    // then red, then a second vertex, the first takes the colour current at the call and the
    // second is red. The pointers stay valid because `resolved` does not change size after the
    // copy.
    for (Vertex& v : resolved) {
        if (v.fixed & fixedColor)
            lastColor = &v;
        else
            v.color = c.a.current.color;
        if (v.fixed & fixedNormal)
            lastNormal = &v;
        else
            v.normal = c.a.current.normal;
    }
    drawVertices(p.mode, resolved);
    if (lastColor)
        c.a.current.color = lastColor->color;
    if (lastNormal)
        c.a.current.normal = lastNormal->normal;
}

// Draws (or records into the list being compiled) a GL 1.x primitive.
void submit(GLenum mode, const std::vector<Vertex>& vertices)
{
    Context& c = gl();
    // The list's command shares ownership of the primitive, so copying the std::function does not
    // copy the vertices, and they live as long as the command does.
    auto p = std::make_shared<Primitive>();
    p->mode = webglMode(mode, vertices, p->vertices);
    // The mode is already converted, so a list does that work once, however often it runs.
    if (c.compiling != 0) {
        c.compiled.emplace_back([p] { runPrimitive(*p); });
        if (!c.executeWhileCompiling)
            return;
    }
    // In GL_COMPILE_AND_EXECUTE the vertices already carry the attributes current now, so they are
    // drawn directly, without the lookup runPrimitive makes.
    drawVertices(p->mode, p->vertices);
}

void setColor(float r, float g, float b, float a)
{
    Context& c = gl();
    // Set even in a list that is only being compiled, since the vertices that follow copy their
    // colour from here. glEndList puts the earlier value back.
    c.a.current.color = {r, g, b, a};
    // From here to the end of the list, each new vertex is marked as having its colour from the
    // list. Inside glBegin that mark is the whole record; no separate command is stored.
    if (c.compiling != 0)
        c.listSet |= fixedColor;
    // Outside glBegin, in a list, the colour is a call of its own.
    if (c.compiling != 0 && !c.inBegin)
        c.compiled.emplace_back([r, g, b, a] { gl().a.current.color = {r, g, b, a}; });
}

void setNormal(float x, float y, float z)
{
    Context& c = gl();
    c.a.current.normal = {x, y, z};
    if (c.compiling != 0)
        c.listSet |= fixedNormal;
    // The same split as for the colour: inside glBegin the vertices carry the normal, outside it a
    // command sets it when the list runs.
    if (c.compiling != 0 && !c.inBegin)
        c.compiled.emplace_back([x, y, z] { gl().a.current.normal = {x, y, z}; });
}

void addVertex(float x, float y, float z, float w)
{
    Context& c = gl();
    // A vertex outside glBegin and glEnd is ignored.
    if (!c.inBegin)
        return;
    // The normal and colour are copied into the vertex, so later glColor and glNormal calls affect
    // later vertices only. listSet is 0 outside a list.
    c.begun.push_back({{x, y, z, w}, c.a.current.normal, c.a.current.color, c.listSet});
}

// Reads the index-th number of one array element as a float. Bytes are scaled so that 255 becomes
// 1 and 51 becomes 0.2; types other than double and unsigned byte are read as float.
float component(const void* base, GLenum type, std::size_t index)
{
    switch (type) {
    case GL_DOUBLE:
        return static_cast<float>(static_cast<const double*>(base)[index]);
    case GL_UNSIGNED_BYTE:
        return static_cast<const std::uint8_t*>(base)[index] / 255.0f;
    default:
        return static_cast<const float*>(base)[index];
    }
}

std::size_t typeSize(GLenum type) { return type == GL_DOUBLE ? 8 : type == GL_UNSIGNED_BYTE ? 1 : 4; }

const void* element(const ClientArray& a, GLint i)
{
    // Three packed floats make a stride of 3 * 4 = 12 bytes, so element 2 starts at byte 24. A
    // stride other than 0 is used as given and covers the whole step from one element to the next.
    const std::size_t stride =
        a.stride != 0 ? static_cast<std::size_t>(a.stride) : static_cast<std::size_t>(a.size) * typeSize(a.type);
    return static_cast<const std::uint8_t*>(a.pointer) + stride * static_cast<std::size_t>(i);
}

void callList(GLuint list)
{
    // Looked up at each run, so a list sees the present contents of the lists it calls. A name
    // that has no list does nothing.
    const auto found = gl().lists.find(list);
    if (found == gl().lists.end())
        return;
    for (const Command& command : found->second)
        command();
}

void applyBlend()
{
    const ColorBuffer& b = gl().a.colorBuffer;
    emscripten_glBlendFunc(b.blendSource, b.blendDestination);
}

void setEnabled(GLenum capability, bool on)
{
    // The map is updated for every capability, as isEnabled and glPushAttrib read it; WebGL is
    // told only of those it has.
    gl().a.enabled[capability] = on;
    if (webglCapability(capability))
        (on ? emscripten_glEnable : emscripten_glDisable)(capability);
}

// Puts back the groups of a glPushAttrib mask and the WebGL state they hold.
void restore(GLbitfield mask, const Attributes& s)
{
    Attributes& a = gl().a;
    // First everything the saved copy knows goes back to its saved value. Then whatever was first
    // touched after the push is switched off: with fog never mentioned before the push and enabled
    // after it, the saved map has no entry for it. The second loop only writes to keys already
    // present, so the map it walks does not grow.
    if (mask & GL_ENABLE_BIT) {
        for (const auto& [capability, on] : s.enabled)
            setEnabled(capability, on);
        for (const auto& [capability, on] : a.enabled)
            if (s.enabled.find(capability) == s.enabled.end())
                setEnabled(capability, false);
    }
    // A group also brings back the switches that belong to it, so a mask without GL_ENABLE_BIT
    // still restores blending here. The count test comes before at(), which would throw for a
    // capability without an entry.
    if (mask & GL_COLOR_BUFFER_BIT) {
        a.colorBuffer = s.colorBuffer;
        for (GLenum capability : {GL_BLEND, GL_DITHER, GL_ALPHA_TEST})
            setEnabled(capability, s.enabled.count(capability) != 0 && s.enabled.at(capability));
        // Assigning the saved values changes our own record only. WebGL keeps its state
        // separately, so it has to be sent again here and in the groups below.
        applyBlend();
        const Vec4& k = a.colorBuffer.clear;
        emscripten_glClearColor(k[0], k[1], k[2], k[3]);
    }
    if (mask & GL_CURRENT_BIT)
        a.current = s.current;
    if (mask & GL_LIGHTING_BIT) {
        a.lighting = s.lighting;
        for (GLenum capability : {GLenum{GL_LIGHTING}, GLenum{GL_COLOR_MATERIAL}})
            setEnabled(capability, s.enabled.count(capability) != 0 && s.enabled.at(capability));
        // The on/off switch of each light belongs to the lighting group as well; their colours and
        // positions came back with a.lighting. Positions are in eye coordinates and are not
        // transformed a second time.
        for (int k = 0; k < 8; ++k) {
            const GLenum light = static_cast<GLenum>(GL_LIGHT0 + k);
            setEnabled(light, s.enabled.count(light) != 0 && s.enabled.at(light));
        }
    }
    if (mask & GL_POLYGON_BIT) {
        a.polygon = s.polygon;
        emscripten_glCullFace(a.polygon.cull);
        emscripten_glFrontFace(a.polygon.front);
        setEnabled(GL_CULL_FACE, s.enabled.count(GL_CULL_FACE) != 0 && s.enabled.at(GL_CULL_FACE));
    }
    if (mask & GL_FOG_BIT) {
        a.fog = s.fog;
        setEnabled(GL_FOG, s.enabled.count(GL_FOG) != 0 && s.enabled.at(GL_FOG));
    }
    if (mask & GL_LIST_BIT)
        a.listBase = s.listBase;
    if (mask & GL_DEPTH_BUFFER_BIT) {
        a.depthFunc = s.depthFunc;
        emscripten_glDepthFunc(a.depthFunc);
        setEnabled(GL_DEPTH_TEST, s.enabled.count(GL_DEPTH_TEST) != 0 && s.enabled.at(GL_DEPTH_TEST));
    }
    if (mask & GL_TRANSFORM_BIT) {
        a.matrixMode = s.matrixMode;
        setEnabled(GL_NORMALIZE, s.enabled.count(GL_NORMALIZE) != 0 && s.enabled.at(GL_NORMALIZE));
    }
    if (mask & GL_VIEWPORT_BIT) {
        a.viewport = s.viewport;
        emscripten_glViewport(a.viewport[0], a.viewport[1], a.viewport[2], a.viewport[3]);
    }
    if (mask & GL_SCISSOR_BIT) {
        a.scissor = s.scissor;
        emscripten_glScissor(a.scissor[0], a.scissor[1], a.scissor[2], a.scissor[3]);
        setEnabled(GL_SCISSOR_TEST, s.enabled.count(GL_SCISSOR_TEST) != 0 && s.enabled.at(GL_SCISSOR_TEST));
    }
}

// Gives the material to change for which = 0 (front) or 1 (back), or null when `face` leaves that
// side out. GL_FRONT_AND_BACK passes both tests, so setMaterial then writes to both.
Material* materialFor(GLenum face, Lighting& l, int which)
{
    if (which == 0)
        return face == GL_BACK ? nullptr : &l.front;
    return face == GL_FRONT ? nullptr : &l.back;
}

void setMaterial(GLenum face, GLenum name, const float* v)
{
    Lighting& l = gl().a.lighting;
    for (int which = 0; which < 2; ++which) {
        Material* m = materialFor(face, l, which);
        if (!m)
            continue;
        // For GL_SHININESS only the first float is read, as the caller may point at a single
        // number.
        const Vec4 value{v[0], name == GL_SHININESS ? 0 : v[1], name == GL_SHININESS ? 0 : v[2],
                         name == GL_SHININESS ? 0 : v[3]};
        switch (name) {
        case GL_AMBIENT:
            m->ambient = value;
            break;
        case GL_DIFFUSE:
            m->diffuse = value;
            break;
        case GL_AMBIENT_AND_DIFFUSE:
            m->ambient = m->diffuse = value;
            break;
        case GL_SPECULAR:
            m->specular = value;
            break;
        case GL_EMISSION:
            m->emission = value;
            break;
        case GL_SHININESS:
            // Kept within 0 to 128, the range GL allows, before it is used as an exponent.
            m->shininess = std::clamp(v[0], 0.0f, 128.0f);
            break;
        default:
            break;
        }
    }
}

void multiplyTop(const Mat& m)
{
    // The new matrix goes on the right, so the transformation called last acts on a vertex first,
    // as in GL.
    Mat& t = top();
    t = multiply(t, m);
}

}   // namespace

// --- the GL entry points ----------------------------------------------------------

extern "C" {

void glEnable(GLenum capability)
{
    // The pattern of the recorded calls: the arguments are captured by value, and running the
    // command comes back to this function.
    if (record([capability] { glEnable(capability); }))
        return;
    setEnabled(capability, true);
}

void glDisable(GLenum capability)
{
    if (record([capability] { glDisable(capability); }))
        return;
    setEnabled(capability, false);
}

// Answers from our own map, so it also covers capabilities WebGL does not know.
GLboolean glIsEnabled(GLenum capability) { return isEnabled(capability) ? GL_TRUE : GL_FALSE; }

void glBlendFunc(GLenum source, GLenum destination)
{
    if (record([source, destination] { glBlendFunc(source, destination); }))
        return;
    gl().a.colorBuffer.blendSource = source;
    gl().a.colorBuffer.blendDestination = destination;
    applyBlend();
}

void glCullFace(GLenum mode)
{
    if (record([mode] { glCullFace(mode); }))
        return;
    gl().a.polygon.cull = mode;
    emscripten_glCullFace(mode);
}

void glFrontFace(GLenum mode)
{
    if (record([mode] { glFrontFace(mode); }))
        return;
    gl().a.polygon.front = mode;
    emscripten_glFrontFace(mode);
}

void glPolygonMode(GLenum, GLenum mode)
{
    // One mode holds for both faces, whichever face is given. WebGL has no such setting;
    // drawVertices acts on it.
    if (record([mode] { glPolygonMode(GL_FRONT_AND_BACK, mode); }))
        return;
    gl().a.polygon.mode = mode;
}

// Nothing to set: the shader interpolates the vertex colours.
void glShadeModel(GLenum) {}

void glDepthFunc(GLenum function)
{
    gl().a.depthFunc = function;
    emscripten_glDepthFunc(function);
}

void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
    // The copy is what glPopAttrib sends again for GL_COLOR_BUFFER_BIT.
    gl().a.colorBuffer.clear = {r, g, b, a};
    emscripten_glClearColor(r, g, b, a);
}

void glClear(GLbitfield mask)
{
    prepare();
    emscripten_glClear(mask);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    // Also kept for glPopAttrib, which sends the saved rectangle to WebGL again.
    gl().a.viewport = {x, y, width, height};
    emscripten_glViewport(x, y, width, height);
}

void glScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    gl().a.scissor = {x, y, width, height};
    emscripten_glScissor(x, y, width, height);
}

void glFlush() { emscripten_glFlush(); }

void glLineWidth(GLfloat width) { emscripten_glLineWidth(width); }

void glFogf(GLenum name, GLfloat value)
{
    Fog& f = gl().a.fog;
    switch (name) {
    case GL_FOG_MODE:
        // The mode arrives as a float. GL's enum values are small enough for a float to hold
        // exactly, so GL_LINEAR, 9729, survives the way through glFogi and back.
        f.mode = static_cast<GLenum>(value);
        break;
    case GL_FOG_DENSITY:
        f.density = value;
        break;
    case GL_FOG_START:
        f.start = value;
        break;
    case GL_FOG_END:
        f.end = value;
        break;
    default:
        break;
    }
}

void glFogi(GLenum name, GLint value) { glFogf(name, static_cast<GLfloat>(value)); }

void glFogfv(GLenum name, const GLfloat* values)
{
    // The colour alone has four values. The other names read one, so a pointer to a single float
    // is enough for them.
    if (name == GL_FOG_COLOR)
        gl().a.fog.color = {values[0], values[1], values[2], values[3]};
    else
        glFogf(name, values[0]);
}

// --- matrices ---

void glMatrixMode(GLenum mode)
{
    if (record([mode] { glMatrixMode(mode); }))
        return;
    gl().a.matrixMode = mode;
}

void glLoadIdentity()
{
    if (record([] { glLoadIdentity(); }))
        return;
    top() = identity;
}

void glLoadMatrixf(const GLfloat* m) { std::copy(m, m + 16, top().begin()); }

void glMultMatrixf(const GLfloat* m)
{
    // The matrix is copied because the caller may reuse its array before the list runs.
    Mat t;
    std::copy(m, m + 16, t.begin());
    if (record([t] { multiplyTop(t); }))
        return;
    multiplyTop(t);
}

void glMultMatrixd(const GLdouble* m)
{
    Mat t;
    // Converted to float here, so a list stores the same kind of matrix for both multiply calls.
    for (int i = 0; i < 16; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<float>(m[i]);
    if (record([t] { multiplyTop(t); }))
        return;
    multiplyTop(t);
}

void glPushMatrix()
{
    if (record([] { glPushMatrix(); }))
        return;
    auto& stack = gl().a.matrixMode == GL_PROJECTION ? gl().projection : gl().modelview;
    // The argument refers into the vector that grows; push_back has to cope with that, so no
    // separate copy is needed.
    stack.push_back(stack.back());
}

void glPopMatrix()
{
    if (record([] { glPopMatrix(); }))
        return;
    auto& stack = gl().a.matrixMode == GL_PROJECTION ? gl().projection : gl().modelview;
    // The last matrix stays, so an unmatched pop does nothing and top() still has something to
    // return.
    if (stack.size() > 1)
        stack.pop_back();
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    if (record([x, y, z] { glTranslatef(x, y, z); }))
        return;
    // Written column by column: the last four numbers are the fourth column, which holds the
    // translation.
    multiplyTop({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

void glTranslated(GLdouble x, GLdouble y, GLdouble z)
{
    glTranslatef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

void glScalef(GLfloat x, GLfloat y, GLfloat z)
{
    if (record([x, y, z] { glScalef(x, y, z); }))
        return;
    multiplyTop({x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1});
}

void glScaled(GLdouble x, GLdouble y, GLdouble z)
{
    glScalef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    if (record([angle, x, y, z] { glRotatef(angle, x, y, z); }))
        return;
    // The axis may have any length; a zero axis stays zero.
    float axis[3] = {x, y, z};
    normalize3(axis);
    const float radians = angle * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians), t = 1 - c;
    const float u = axis[0], v = axis[1], w = axis[2];
    // Rotation by `angle` about the unit axis (u, v, w), again by columns. For 90 degrees about z,
    // c is 0, s is 1 and t is 1, so the first column is (0, 1, 0) and the x axis turns onto the y
    // axis.
    multiplyTop({u * u * t + c, v * u * t + w * s, u * w * t - v * s, 0, u * v * t - w * s, v * v * t + c,
                 v * w * t + u * s, 0, u * w * t + v * s, v * w * t - u * s, w * w * t + c, 0, 0, 0, 0, 1});
}

void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z)
{
    glRotatef(static_cast<GLfloat>(angle), static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

void glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f)
{
    // The -1 copies -z into w, which makes the perspective division. With n = 1 and f = 3, the
    // depth terms are -2 and -3: a point at z = -1 gets -1 / 1 = -1, one at z = -3 gets 3 / 3 = 1.
    // Opposite planes must differ, as their differences are divisors.
    const GLdouble m[16] = {2 * n / (r - l),
                            0,
                            0,
                            0,
                            0,
                            2 * n / (t - b),
                            0,
                            0,
                            (r + l) / (r - l),
                            (t + b) / (t - b),
                            -(f + n) / (f - n),
                            -1,
                            0,
                            0,
                            -2 * f * n / (f - n),
                            0};
    // Recording is left to glMultMatrixd, so a list holds the finished matrix.
    glMultMatrixd(m);
}

void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f)
{
    // Maps the box to -1 to 1 on each axis and leaves w at 1. With l = 0 and r = 640, x = 640
    // gives 640 * 2 / 640 - 1 = 1 and x = 0 gives -1.
    const GLdouble m[16] = {2 / (r - l),
                            0,
                            0,
                            0,
                            0,
                            2 / (t - b),
                            0,
                            0,
                            0,
                            0,
                            -2 / (f - n),
                            0,
                            -(r + l) / (r - l),
                            -(t + b) / (t - b),
                            -(f + n) / (f - n),
                            1};
    glMultMatrixd(m);
}

// --- immediate mode ---

void glBegin(GLenum mode)
{
    // Not recorded as a call: vertices are gathered the same way in a list and outside one, and
    // submit, called by glEnd, decides whether to store or draw them.
    Context& c = gl();
    c.inBegin = true;
    c.beginMode = mode;
    c.begun.clear();
}

void glEnd()
{
    Context& c = gl();
    // Cleared before submit, so glColor and glNormal in a list become commands of their own again.
    c.inBegin = false;
    submit(c.beginMode, c.begun);
}

void glVertex2f(GLfloat x, GLfloat y) { addVertex(x, y, 0, 1); }
void glVertex2i(GLint x, GLint y) { addVertex(static_cast<float>(x), static_cast<float>(y), 0, 1); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { addVertex(x, y, z, 1); }
void glVertex3fv(const GLfloat* v) { addVertex(v[0], v[1], v[2], 1); }
void glVertex2d(GLdouble x, GLdouble y) { addVertex(static_cast<float>(x), static_cast<float>(y), 0, 1); }
void glVertex3d(GLdouble x, GLdouble y, GLdouble z)
{
    addVertex(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1);
}
void glVertex3dv(const GLdouble* v) { glVertex3d(v[0], v[1], v[2]); }

void glNormal3f(GLfloat x, GLfloat y, GLfloat z) { setNormal(x, y, z); }
void glNormal3fv(const GLfloat* v) { setNormal(v[0], v[1], v[2]); }
void glNormal3d(GLdouble x, GLdouble y, GLdouble z)
{
    setNormal(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void glNormal3dv(const GLdouble* v) { glNormal3d(v[0], v[1], v[2]); }

// A colour given without alpha is opaque.
void glColor3f(GLfloat r, GLfloat g, GLfloat b) { setColor(r, g, b, 1); }
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { setColor(r, g, b, a); }
void glColor3fv(const GLfloat* v) { setColor(v[0], v[1], v[2], 1); }
void glColor4fv(const GLfloat* v) { setColor(v[0], v[1], v[2], v[3]); }
void glColor3ub(GLubyte r, GLubyte g, GLubyte b) { setColor(r / 255.0f, g / 255.0f, b / 255.0f, 1); }
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a)
{
    setColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

// --- client arrays ---

void glEnableClientState(GLenum array)
{
    ClientArrays& a = gl().arrays;
    (array == GL_VERTEX_ARRAY ? a.vertex : array == GL_NORMAL_ARRAY ? a.normal : a.color).enabled = true;
}

void glDisableClientState(GLenum array)
{
    ClientArrays& a = gl().arrays;
    (array == GL_VERTEX_ARRAY ? a.vertex : array == GL_NORMAL_ARRAY ? a.normal : a.color).enabled = false;
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    ClientArray& v = gl().arrays.vertex;
    v.size = size;
    v.type = type;
    v.stride = stride;
    v.pointer = pointer;
}

void glNormalPointer(GLenum type, GLsizei stride, const void* pointer)
{
    // A normal always has three components, so GL passes no size and it is filled in for the
    // stride of packed data.
    ClientArray& v = gl().arrays.normal;
    v.size = 3;
    v.type = type;
    v.stride = stride;
    v.pointer = pointer;
}

void glColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    ClientArray& v = gl().arrays.color;
    v.size = size;
    v.type = type;
    v.stride = stride;
    v.pointer = pointer;
}

void glInterleavedArrays(GLenum format, GLsizei stride, const void* pointer)
{
    ClientArrays& a = gl().arrays;
    // Starts from empty arrays, so those the format lacks end up disabled. An unknown format
    // disables all three.
    a = ClientArrays{};
    const auto* bytes = static_cast<const std::uint8_t*>(pointer);
    switch (format) {
    case GL_V3F:
        a.vertex = {true, 3, GL_FLOAT, stride != 0 ? stride : 12, bytes};
        break;
    case GL_N3F_V3F:
        // Offsets and default strides follow from 4-byte floats. Here the normal takes bytes 0 to
        // 11 and the position 12 to 23, 24 in all; with a colour of 16 bytes in front, the normal
        // starts at 16, the position at 28, and the stride is 40.
        a.normal = {true, 3, GL_FLOAT, stride != 0 ? stride : 24, bytes};
        a.vertex = {true, 3, GL_FLOAT, stride != 0 ? stride : 24, bytes + 12};
        break;
    case GL_C4F_N3F_V3F:
        a.color = {true, 4, GL_FLOAT, stride != 0 ? stride : 40, bytes};
        a.normal = {true, 3, GL_FLOAT, stride != 0 ? stride : 40, bytes + 16};
        a.vertex = {true, 3, GL_FLOAT, stride != 0 ? stride : 40, bytes + 28};
        break;
    default:
        break;
    }
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    Context& c = gl();
    const ClientArrays& a = c.arrays;
    if (!a.vertex.enabled || count <= 0)
        return;
    // The arrays are read now, into vertices of our own, so a list keeps the data as it was when
    // compiled, whatever the caller does with its memory later.
    std::vector<Vertex> vertices(static_cast<std::size_t>(count));
    // An attribute counts as set by the list if the list set it earlier or an enabled array
    // supplies it. Outside a list the marks have no effect, since submit draws without reading
    // them.
    std::uint8_t fixed = c.listSet;
    if (a.normal.enabled)
        fixed |= fixedNormal;
    if (a.color.enabled)
        fixed |= fixedColor;
    for (GLint i = 0; i < count; ++i) {
        Vertex& v = vertices[static_cast<std::size_t>(i)];
        const void* p = element(a.vertex, first + i);
        // Missing components get GL's defaults: z is 0 and w is 1, so a 2D position (3, 4) becomes
        // (3, 4, 0, 1).
        v.position = {component(p, a.vertex.type, 0), component(p, a.vertex.type, 1),
                      a.vertex.size > 2 ? component(p, a.vertex.type, 2) : 0.0f,
                      a.vertex.size > 3 ? component(p, a.vertex.type, 3) : 1.0f};
        v.normal = c.a.current.normal;
        if (a.normal.enabled) {
            const void* q = element(a.normal, first + i);
            v.normal = {component(q, a.normal.type, 0), component(q, a.normal.type, 1), component(q, a.normal.type, 2)};
        }
        v.color = c.a.current.color;
        if (a.color.enabled) {
            const void* q = element(a.color, first + i);
            v.color = {component(q, a.color.type, 0), component(q, a.color.type, 1), component(q, a.color.type, 2),
                       a.color.size > 3 ? component(q, a.color.type, 3) : 1.0f};
        }
        v.fixed = fixed;
    }
    submit(mode, vertices);
    // The arrays' last normal and colour stay as they were: GL leaves the
    // current values undefined after glDrawArrays; nothing here relies on them.
}

// All the array settings are saved whatever the mask says. The pointers are saved, not the data
// behind them.
void glPushClientAttrib(GLbitfield) { gl().clientStack.push_back(gl().arrays); }

void glPopClientAttrib()
{
    Context& c = gl();
    // A pop without a push is ignored.
    if (c.clientStack.empty())
        return;
    c.arrays = c.clientStack.back();
    c.clientStack.pop_back();
}

// --- attribute stack ---

void glPushAttrib(GLbitfield mask)
{
    if (record([mask] { glPushAttrib(mask); }))
        return;
    // Everything is copied, whatever the mask; restore later picks out the groups it names.
    gl().pushed.emplace_back(mask, gl().a);
}

void glPopAttrib()
{
    if (record([] { glPopAttrib(); }))
        return;
    Context& c = gl();
    if (c.pushed.empty())
        return;
    // A copy, not a reference: the entry is destroyed by the pop_back that follows, before restore
    // reads it.
    const auto [mask, saved] = c.pushed.back();
    c.pushed.pop_back();
    restore(mask, saved);
}

// --- lighting and materials ---

void glLightfv(GLenum light, GLenum name, const GLfloat* v)
{
    // Four floats are read for every name, so v must point to at least four. glLightf fills its
    // single value up for this reason.
    const Vec4 value{v[0], v[1], v[2], v[3]};
    if (record([light, name, value] { glLightfv(light, name, value.data()); }))
        return;
    // A name below GL_LIGHT0 gives a negative k and one past the eighth light gives 8 or more;
    // both are ignored.
    const int k = static_cast<int>(light) - GL_LIGHT0;
    if (k < 0 || k >= 8)
        return;
    Light& l = gl().a.lighting.lights[static_cast<std::size_t>(k)];
    switch (name) {
    case GL_AMBIENT:
        l.ambient = value;
        break;
    case GL_DIFFUSE:
        l.diffuse = value;
        break;
    case GL_SPECULAR:
        l.specular = value;
        break;
    case GL_POSITION:
        // The position is turned into eye coordinates by the modelview matrix current now, so
        // later matrix changes do not move the light. Under a translation by (0, 0, -5), the
        // position (0, 0, 0, 1) is stored as (0, 0, -5, 1). In a list the matrix is the one in
        // force when the list runs.
        l.position = transform(gl().modelview.back(), value);
        break;
    case GL_CONSTANT_ATTENUATION:
        l.constant = v[0];
        break;
    case GL_LINEAR_ATTENUATION:
        l.linear = v[0];
        break;
    case GL_QUADRATIC_ATTENUATION:
        l.quadratic = v[0];
        break;
    default:
        break;
    }
}

void glLightf(GLenum light, GLenum name, GLfloat value)
{
    const GLfloat v[4] = {value, 0, 0, 0};
    glLightfv(light, name, v);
}

void glLightModelfv(GLenum name, const GLfloat* v)
{
    if (name == GL_LIGHT_MODEL_AMBIENT)
        gl().a.lighting.sceneAmbient = {v[0], v[1], v[2], v[3]};
}

void glMaterialfv(GLenum face, GLenum name, const GLfloat* v)
{
    // The value is copied for the command, which outlives the caller's array. Shininess again
    // reads one float, the rest being 0.
    const Vec4 value{v[0], name == GL_SHININESS ? 0 : v[1], name == GL_SHININESS ? 0 : v[2],
                     name == GL_SHININESS ? 0 : v[3]};
    if (record([face, name, value] { glMaterialfv(face, name, value.data()); }))
        return;
    setMaterial(face, name, value.data());
}

void glMaterialf(GLenum face, GLenum name, GLfloat value)
{
    const GLfloat v[4] = {value, 0, 0, 0};
    glMaterialfv(face, name, v);
}

void glMateriali(GLenum face, GLenum name, GLint value) { glMaterialf(face, name, static_cast<GLfloat>(value)); }

// One face's material as set (GL_FRONT or GL_BACK); an unknown name leaves v as it is.
void glGetMaterialfv(GLenum face, GLenum name, GLfloat* v)
{
    const Lighting& l = gl().a.lighting;
    const Material& m = face == GL_BACK ? l.back : l.front;
    const Vec4* value = name == GL_AMBIENT    ? &m.ambient
                        : name == GL_DIFFUSE  ? &m.diffuse
                        : name == GL_SPECULAR ? &m.specular
                        : name == GL_EMISSION ? &m.emission
                                              : nullptr;
    // The colours write four floats to v and shininess one, so the room v needs depends on the
    // name.
    if (value)
        std::copy(value->begin(), value->end(), v);
    else if (name == GL_SHININESS)
        v[0] = m.shininess;
}

void glColorMaterial(GLenum face, GLenum mode)
{
    gl().a.lighting.colorMaterialFace = face;
    gl().a.lighting.colorMaterialMode = mode;
}

// --- display lists ---

GLuint glGenLists(GLsizei range)
{
    Context& c = gl();
    // Names are handed out in rising order and not used again after deletion. With nextList at 1,
    // a range of 3 gives 1, 2 and 3 and leaves 4 for the next call.
    const GLuint first = c.nextList;
    c.nextList += static_cast<GLuint>(range);
    for (GLuint i = first; i < c.nextList; ++i)
        c.lists[i];
    return first;
}

void glDeleteLists(GLuint list, GLsizei range)
{
    for (GLsizei i = 0; i < range; ++i)
        gl().lists.erase(list + static_cast<GLuint>(i));
}

GLboolean glIsList(GLuint list) { return gl().lists.count(list) != 0 ? GL_TRUE : GL_FALSE; }

// Commands gather in `compiled`, apart from `lists`, so an older list of the same name stays
// callable until glEndList replaces it.
void glNewList(GLuint list, GLenum mode)
{
    Context& c = gl();
    c.compiling = list;
    c.executeWhileCompiling = mode == GL_COMPILE_AND_EXECUTE;
    c.compiled.clear();
    c.listSet = 0;
    // Saved because glColor and glNormal change the current values during compilation even if
    // nothing is drawn.
    c.beforeList = c.a.current;
}

void glEndList()
{
    Context& c = gl();
    if (c.compiling == 0)
        return;
    c.lists[c.compiling] = std::move(c.compiled);
    // A list that was only compiled must leave no trace in the current colour and normal. One that
    // was also executed keeps its changes.
    if (!c.executeWhileCompiling)
        c.a.current = c.beforeList;
    c.compiled.clear();
    c.compiling = 0;
    c.listSet = 0;
}

void glCallList(GLuint list)
{
    // The command holds the name, not the contents, so a list may call one that is defined or
    // replaced later.
    if (record([list] { glCallList(list); }))
        return;
    callList(list);
}

void glListBase(GLuint base)
{
    if (record([base] { glListBase(base); }))
        return;
    gl().a.listBase = base;
}

void glCallLists(GLsizei n, GLenum type, const void* lists)
{
    // The names are copied out of the caller's array, as a list may run long after it is gone. A
    // negative n counts as 0.
    std::vector<GLuint> names(static_cast<std::size_t>(std::max(n, 0)));
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = type == GL_UNSIGNED_BYTE    ? static_cast<const GLubyte*>(lists)[i]
                   : type == GL_UNSIGNED_SHORT ? static_cast<const GLushort*>(lists)[i]
                                               : static_cast<const GLuint*>(lists)[i];
    // The base is added when the command runs, not when it is recorded. With a base of 1000, the
    // byte 65 calls list 1065, which is how text is drawn from one list per character.
    auto run = [names] {
        for (GLuint name : names)
            callList(gl().a.listBase + name);
    };
    if (record(run))
        return;
    run();
}

// --- queries and readback ---

void glGetIntegerv(GLenum name, GLint* value)
{
    // These names have no counterpart in WebGL 1, so they are answered here; the matrix mode and
    // list base come from our own state. The rest go to WebGL.
    switch (name) {
    case GL_READ_BUFFER:
    case GL_DRAW_BUFFER:
        *value = GL_BACK;
        return;
    case GL_MATRIX_MODE:
        *value = static_cast<GLint>(gl().a.matrixMode);
        return;
    case GL_LIST_BASE:
        *value = static_cast<GLint>(gl().a.listBase);
        return;
    default:
        emscripten_glGetIntegerv(name, value);
    }
}

void glGetFloatv(GLenum name, GLfloat* value)
{
    const Mat* m = name == GL_MODELVIEW_MATRIX    ? &gl().modelview.back()
                   : name == GL_PROJECTION_MATRIX ? &gl().projection.back()
                                                  : nullptr;
    // Only the two matrices are known; for another name the target is left untouched.
    if (m)
        std::copy(m->begin(), m->end(), value);
}

void glGetDoublev(GLenum name, GLdouble* value)
{
    // Sixteen doubles are written whatever the name, so `value` needs room for all of them. For a
    // name glGetFloatv does not know they are zeros.
    GLfloat f[16] = {};
    glGetFloatv(name, f);
    std::copy(f, f + 16, value);
}

void glReadBuffer(GLenum) {}

void glPixelStorei(GLenum name, GLint value)
{
    // Other pixel store settings are dropped, as they are not passed on to WebGL.
    if (name == GL_PACK_ALIGNMENT || name == GL_UNPACK_ALIGNMENT)
        emscripten_glPixelStorei(name, value);
}

// WebGL reads RGBA only: BGRA is RGBA with red and blue exchanged.
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
{
    if (format != GL_BGRA && format != GL_RGBA) {
        emscripten_glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    // For RGBA and BGRA the type is fixed to bytes, so the buffer has to hold width * height * 4
    // of them. Such rows are a multiple of 4 bytes long, so the default pack alignment adds no
    // padding.
    emscripten_glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (format == GL_BGRA) {
        auto* p = static_cast<std::uint8_t*>(pixels);
        // Exchanges bytes 0 and 2 of each pixel in place: for two pixels, 0 with 2 and 4 with 6.
        // Green and alpha stay. The count is made in size_t, so the product of the two sides is
        // not formed in int.
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i)
            std::swap(p[i * 4], p[i * 4 + 2]);
    }
}

}   // extern "C"
