// The smallest WebGL page the game's first frame is measured against: one canvas filling
// the window at the device's pixel density, cleared, one textured quad drawn, and the
// moment of that first draw left in window.firstFrameMs. With ?loop it draws so every
// animation frame (window.framesDrawn counts them): the floor of a frame's cost.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <GLES2/gl2.h>

// A corner at pos -1 gets uv 0 and one at +1 gets uv 1, so the texture covers the quad exactly
// once. The 0.8 shrinks only the position, leaving a border where the clear colour shows.
static const char* kVertex =
    "attribute vec2 pos;\n"
    "varying vec2 uv;\n"
    "void main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos * 0.8, 0.0, 1.0); }\n";

static const char* kFragment =
    "precision mediump float;\n"
    "varying vec2 uv;\n"
    "uniform sampler2D tex;\n"
    "void main() { gl_FragColor = texture2D(tex, uv); }\n";

static GLuint compile(GLenum type, const char* source) {
    GLuint s = glCreateShader(type);
    // The null length array tells GL that the source is a null-terminated string.
    glShaderSource(s, 1, &source, 0);
    glCompileShader(s);
    return s;
}

static int frames = 0;

// One frame: cleared (a colour of its own each frame, so every frame differs), one quad.
static EM_BOOL drawFrame(double time, void* user) {
    (void)time;
    (void)user;
    glClearColor(0.08f, 0.06f + 0.001f * (float)(frames % 60), 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (frames++ == 0) EM_ASM(window.firstFrameMs = performance.now(););
    EM_ASM({ window.framesDrawn = $0; }, frames);
    // One frame is all this page draws, but with ?loop: then one every animation frame.
    return EM_ASM_INT({ return location.search.indexOf('loop') >= 0; });
}

int main(void) {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    double dpr = emscripten_get_device_pixel_ratio();
    emscripten_set_canvas_element_size("#canvas", (int)(cssW * dpr + 0.5), (int)(cssH * dpr + 0.5));

    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.alpha = EM_FALSE;
    attrs.antialias = EM_FALSE;
    attrs.majorVersion = 1;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context("#canvas", &attrs);
    if (ctx <= 0) {
        EM_ASM(console.warn('bare: no WebGL context'););
        return 1;
    }
    emscripten_webgl_make_context_current(ctx);
    int w = 0, h = 0;
    emscripten_get_canvas_element_size("#canvas", &w, &h);
    glViewport(0, 0, w, h);

    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, kVertex));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragment));
    glBindAttribLocation(program, 0, "pos");
    glLinkProgram(program);
    glUseProgram(program);

    static const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, 0);

    // A small checkerboard made here, so the page loads nothing but itself.
    enum { N = 64 };
    static unsigned char pixels[N * N * 4];
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            unsigned char* p = pixels + (y * N + x) * 4;
            int on = ((x / 8) + (y / 8)) & 1;
            p[0] = on ? 230 : 40;
            p[1] = on ? 180 : 30;
            p[2] = on ? 60 : 50;
            p[3] = 255;
        }
    GLuint tex;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, N, N, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glUniform1i(glGetUniformLocation(program, "tex"), 0);

    emscripten_request_animation_frame_loop(drawFrame, 0);
    return 0;
}
