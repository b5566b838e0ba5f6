// The window benchmark's baseline (bench/window.py): the least a program can do to show a
// picture the game's way. It opens the game's window (SDL2, OpenGL ES 2, 540x960), uploads
// one texture of about the window's size once, and every frame polls the events, draws it
// as one full-screen quad and presents with vsync off. It writes the same timing file as
// `escape-room --timing FILE`, measured at the same points, so one script reads both.
//
//   bare-window --frames N --timing FILE [--size WxH]
#include <SDL.h>

#include <GLES2/gl2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

GLuint compile(GLenum kind, const char* source) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "bare-window: shader: %s\n", log);
        std::exit(1);
    }
    return s;
}

int usage() {
    std::fprintf(stderr, "usage: bare-window --frames N --timing FILE [--size WxH]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Clock::time_point launched = Clock::now();
    long frames = 0;
    int width = 540, height = 960;
    std::string timingPath;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc) return usage();
        if (!std::strcmp(argv[i], "--frames")) frames = std::strtol(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--timing")) timingPath = argv[++i];
        else if (!std::strcmp(argv[i], "--size")) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1) return usage();
        } else return usage();
    }
    if (frames < 1 || timingPath.empty()) return usage();
    std::ofstream timing(timingPath);
    if (!timing) {
        std::fprintf(stderr, "bare-window: cannot write %s\n", timingPath.c_str());
        return 1;
    }

    // The same window set-up as the game's, so the two differ only in what runs inside.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "bare-window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_GLContext gl = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!gl) {
        std::fprintf(stderr, "bare-window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);

    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER,
                                    "attribute vec2 pos;\n"
                                    "varying vec2 uv;\n"
                                    "void main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0.0, 1.0); }\n"));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER,
                                    "precision mediump float;\n"
                                    "uniform sampler2D tex;\n"
                                    "varying vec2 uv;\n"
                                    "void main() { gl_FragColor = texture2D(tex, uv); }\n"));
    glBindAttribLocation(program, 0, "pos");
    glLinkProgram(program);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "tex"), 0);

    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);

    // A window-sized RGBA picture (a gradient with a checker), so that sampling it costs
    // what sampling a real picture does.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            bool check = ((x / 30) + (y / 30)) % 2;
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            p[2] = check ? 200 : 60;
            p[3] = 255;
        }
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<unsigned char>().swap(pixels);

    // Frames are numbered from 1 and timed from the start of the event poll to after the
    // swap, as the game's are; the start-up time runs from entering main to the first swap.
    bool firstPresented = false;
    bool running = true;
    for (long frame = 1; running && frame <= frames; ++frame) {
        Clock::time_point frameStart = Clock::now();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) running = false;
        int dw, dh;
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        glViewport(0, 0, dw, dh);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        SDL_GL_SwapWindow(window);
        Clock::time_point presented = Clock::now();
        if (!firstPresented) {
            firstPresented = true;
            timing << "startup_ms " << millis(presented - launched) << "\npresented_ns "
                   << std::chrono::duration_cast<std::chrono::nanoseconds>(presented.time_since_epoch()).count() << "\n";
        }
        timing << "frame " << frame << " " << millis(presented - frameStart) << " drawn\n";
    }
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
        std::fprintf(stderr, "bare-window: GL error 0x%x\n", error);
        return 1;
    }

    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return timing ? 0 : 1;
}
