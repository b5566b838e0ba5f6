#include "tools/clipmaker/encode.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

extern char** environ;

namespace clipmaker {

namespace {

// Starts `args` with `childFd` (0 or 1) bound to one end of a new pipe; the other end comes
// back in `ourEnd`. Close-on-exec on both ends, so that a second encoder started meanwhile
// from another thread does not inherit this pipe and keep it open.
bool spawnWithPipe(const std::vector<std::string>& args, int childFd, pid_t& pid, int& ourEnd, std::string& error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    int childEnd = childFd == 0 ? fds[0] : fds[1];
    ourEnd = childFd == 0 ? fds[1] : fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, childFd);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(childEnd);
    if (rc != 0) {
        close(ourEnd);
        ourEnd = -1;
        error = "cannot run " + args[0] + ": " + std::strerror(rc);
        return false;
    }
    return true;
}

bool waitFor(pid_t pid, const std::string& what, std::string& error) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = what + ": waitpid: " + std::strerror(errno);
            return false;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = what + (WIFEXITED(status) ? " exited with status " + std::to_string(WEXITSTATUS(status))
                                      : " was killed by signal " + std::to_string(WTERMSIG(status)));
    return false;
}

}  // namespace

std::string rateArgument(double fps) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", fps);
    return buf;
}

Encoder::Encoder(std::string ffmpeg, std::string out, int width, int height, double fps)
    : ffmpeg_(std::move(ffmpeg)), out_(std::move(out)), width_(width), height_(height), fps_(fps) {}

Encoder::~Encoder() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

bool Encoder::start(std::string& error) {
    const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
    // No alternate reference frames: every decoded picture is a shown frame, so the decoder's
    // frame index counts the clip's frames one for one. Two threads: with one a core, on a busy
    // machine the encoder spends more time waiting on its threads than encoding. (The faster
    // -cpu-used settings leave stale dark blocks behind after the fades, so the search stays.)
    const std::vector<std::string> args = {ffmpeg_, "-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgba",
                                           "-s", size, "-r", rateArgument(fps_), "-i", "-", "-c:v", "libvpx", "-b:v",
                                           "1500k", "-pix_fmt", "yuv420p", "-auto-alt-ref", "0", "-threads", "2", out_};
    return spawnWithPipe(args, 0, pid_, fd_, error);
}

bool Encoder::write(const std::vector<std::uint8_t>& rgba, std::string& error) {
    const std::uint8_t* p = rgba.data();
    std::size_t left = rgba.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = ffmpeg_ + " stopped reading frames for " + out_ + ": " + std::strerror(errno);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool Encoder::finish(std::string& error) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    pid_t pid = pid_;
    pid_ = -1;
    return pid > 0 && waitFor(pid, ffmpeg_ + " (" + out_ + ")", error);
}

bool probe(const std::string& ffprobe, const std::string& file, ProbeResult& out, std::string& error) {
    const std::vector<std::string> args = {ffprobe, "-v", "error", "-count_frames", "-select_streams", "v:0",
                                           "-show_entries", "stream=nb_read_frames,r_frame_rate,width,height",
                                           "-of", "default=noprint_wrappers=1", file};
    pid_t pid = -1;
    int fd = -1;
    if (!spawnWithPipe(args, 1, pid, fd, error)) return false;
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    if (!waitFor(pid, ffprobe + " " + file, error)) return false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        try {
            if (key == "nb_read_frames") out.frames = std::stoll(value);
            else if (key == "width") out.width = std::stoi(value);
            else if (key == "height") out.height = std::stoi(value);
            else if (key == "r_frame_rate") {
                auto slash = value.find('/');
                out.rateNum = std::stoll(value.substr(0, slash));
                out.rateDen = slash == std::string::npos ? 1 : std::stoll(value.substr(slash + 1));
            }
        } catch (const std::exception&) {
            error = ffprobe + ": unexpected output for " + file + ": " + line;
            return false;
        }
    }
    if (out.frames < 0) {
        error = ffprobe + ": no frame count for " + file;
        return false;
    }
    return true;
}

}  // namespace clipmaker
