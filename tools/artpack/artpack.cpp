// artpack: rasterises every sprite's SVG source of a scene and packs each sprite sheet into
// texture pages, writing <Sheet>.png pages and atlas.json into the output folder.
//
//   artpack --art assets/art --scene assets/scene/room.json --out build/dev/art [--scale 2]
//           [--allow-missing] [--jobs N] [--force] [--rsvg-convert PROGRAM]
//
// A sheet is rebuilt only when its sprites, their sizes or their sources (path, size, time)
// changed since the last run; what the last run made is remembered in artpack-state.json.
// Exit status: 0 done, 1 the tool failed (I/O, no rasteriser), 2 the art or the scene has
// problems (missing or mismatched SVGs, bad arguments).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene_file.h"
#include "tools/artpack/image_io.h"
#include "tools/artpack/pack.h"
#include "tools/artpack/svg.h"

// Turns the sprites a scene names into packed PNG pages and an atlas.json that says where each one
// lies, redoing only the sheets whose inputs changed. run() groups the sprites by sheet,
// describeSheet() checks their sources and forms a key, and a sheet whose key and pages match the
// remembered state keeps its old atlas entry. The other sheets pass through two parallel stages,
// rasterise() per SVG and then buildSheet() per sheet, which needs all images of the first.
// Workers share one Report and otherwise write to a Region or Sheet of their own. Errors in
// checking, rasterising or packing remove atlas.json.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using artpack::Image;
using artpack::Size;

// Texels of border on each side of a sprite. pack() and blitExtruded() must be given the same
// value, and it is part of every sheet's key, so changing it rebuilds all sheets.
constexpr int kPadding = 2;
// The contract's 2048-texel cap counts the padding too, so that a sprite of full size still
// packs onto a 2048 page instead of doubling it.
constexpr int kMaxSpriteSide = 2048 - 2 * kPadding;
constexpr int kMaxPageSide = 4096;
// Bump when the output for the same inputs changes, so old pages are rebuilt.
constexpr int kStateVersion = 4;  // 2: regions say whether they are opaque; 3: half pages; 4: packed by stbrp
constexpr const char* kStateFile = "artpack-state.json";

struct Options {
    fs::path art, scene, out;
    double scale = 2;
    // Sheets drawn in screen pixels of the reference screen (UI, title, slot pictures)
    // need no more than 1x; their scale is given here.
    std::map<std::string, double> sheetScales;
    bool allowMissing = false;
    bool force = false;
    // 0 stands for "not given"; run() then takes the number of hardware threads, or 1 when that is
    // unknown.
    unsigned jobs = 0;
    std::string rsvgConvert = "rsvg-convert";
};

// One sprite on its way from the scene to a page: described by describeSheet(), given its image by
// rasterise() or placeholder(), and copied onto a page by buildSheet().
struct Region {
    std::string name;    // "Region"
    std::string sprite;  // "Sheet[Region]"
    fs::path svg;
    bool placeholder = false;
    // pixels is the size the scene gives the sprite. texels is that size at the sheet's scale, and
    // it is what the rasteriser, the packer and the atlas rect use.
    Size pixels, texels;
    // The time and size go into the sheet's key, so an edited SVG is noticed without keeping a
    // copy of its text. Both stay 0 for a placeholder.
    long long mtime = 0;
    std::uintmax_t bytes = 0;
    Image image;
};

// run() keeps pointers to sheets and to their regions while it works, so neither vector may grow
// or be reordered once those pointers are taken.
struct Sheet {
    std::string name;
    double scale = 2;
    std::vector<Region> regions;
    std::string key;  // everything the pages depend on
    bool reused = false;
    Json entry;  // this sheet's part of atlas.json
    // Filled by buildSheet() on a worker thread and printed later by run(), which keeps the lines
    // whole and in sheet order.
    std::string summary;
};

// Messages from all threads, printed in one place.
class Report {
public:
    void error(const std::string& m) { add(errors_, m); }
    void warning(const std::string& m) { add(warnings_, m); }
    // Reads without the lock, so ask only while no worker is running. print() empties the lists,
    // so ask before printing too; toolFailed keeps its value after print().
    bool failed() const { return !errors_.empty(); }
    std::atomic<bool> toolFailed{false};  // the failure is the machine's, not the art's
    void print() {
        for (auto& w : warnings_) std::cerr << "artpack: warning: " << w << "\n";
        for (auto& e : errors_) std::cerr << "artpack: error: " << e << "\n";
        warnings_.clear();
        errors_.clear();
    }

private:
    // A message already held is dropped: when the rasteriser cannot be started, every SVG fails
    // with the same text, and it is printed once.
    void add(std::vector<std::string>& to, const std::string& m) {
        std::lock_guard lock(mutex_);
        if (std::find(to.begin(), to.end(), m) == to.end()) to.push_back(m);
    }
    std::mutex mutex_;
    std::vector<std::string> warnings_, errors_;
};

const char* kUsage =
    "usage: artpack --art DIR --scene FILE --out DIR [--scale S] [--sheet-scale SHEET=S]... [--allow-missing]\n"
    "       [--jobs N]\n"
    "               [--force] [--rsvg-convert PROGRAM]\n";

bool parseArgs(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps the loop's own i past the value, so the value is not then read as an option. The
        // next argument is taken whatever it looks like: "--scale --force" makes "--force" the
        // value, which the number check refuses.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--art" || a == "--scene" || a == "--out") {
            if (!value(v)) return false;
            (a == "--art" ? o.art : a == "--scene" ? o.scene : o.out) = v;
        } else if (a == "--scale" || a == "--jobs") {
            if (!value(v)) return false;
            char* end = nullptr;
            double d = std::strtod(v.c_str(), &end);
            // No digits leave end at the start, and trailing text leaves *end non-zero, so "2x" is
            // refused. Writing !(d > 0) also refuses NaN, which d <= 0 would let through. "1.5"
            // passes for --scale but not for --jobs, as its floor is 1.
            if (end == v.c_str() || *end || !(d > 0) || (a == "--jobs" && d != std::floor(d))) {
                error = a + " needs a positive " + (a == "--jobs" ? "whole number" : "number") + ", not " + v;
                return false;
            }
            if (a == "--scale") o.scale = d;
            else o.jobs = static_cast<unsigned>(d);
        } else if (a == "--sheet-scale") {
            if (!value(v)) return false;
            // "UI=1" splits at position 2 into the sheet "UI" and the scale 1. Without a '=' end
            // stays null, and "UI=" reads as 0, so both end in the error below.
            std::size_t eq = v.find('=');
            char* end = nullptr;
            double d = eq == std::string::npos ? 0 : std::strtod(v.c_str() + eq + 1, &end);
            if (eq == std::string::npos || eq == 0 || !end || *end || !(d > 0)) {
                error = "--sheet-scale takes SHEET=SCALE, not " + v;
                return false;
            }
            o.sheetScales[v.substr(0, eq)] = d;
        } else if (a == "--rsvg-convert") {
            if (!value(o.rsvgConvert)) return false;
        } else if (a == "--allow-missing") {
            o.allowMissing = true;
        } else if (a == "--force") {
            o.force = true;
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    // Checked after the loop so that the options may come in any order; an empty value counts as
    // missing.
    if (o.art.empty() || o.scene.empty() || o.out.empty()) {
        error = "--art, --scene and --out are required";
        return false;
    }
    return true;
}

// An empty file is a success with an empty string; only a failed open or a read error gives false.
// When the open fails, out is left as it was.
bool readFile(const fs::path& p, std::string& out) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return !f.bad();
}

// Writes next to the target and renames, so a reader never sees half a file.
bool writeFileAtomically(const fs::path& p, const std::string& text) {
    fs::path tmp = p;
    tmp += ".tmp" + std::to_string(getpid());
    {
        // The flush is asked for explicitly because an error while the destructor closes the
        // stream would go unseen. The enclosing block closes the file before it is renamed.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f || !(f << text) || !f.flush()) return false;
    }
    std::error_code ec;
    fs::rename(tmp, p, ec);
    return !ec;
}

std::string count(std::size_t n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// The first page carries no number: a sheet "UI" with two pages gives "UI.png" and "UI.1.png".
std::string pageName(const std::string& sheet, int page) {
    return page == 0 ? sheet + ".png" : sheet + "." + std::to_string(page) + ".png";
}

// The page at half its size in each direction, for windows that show the art at half the
// layout's scale or less: each texel the mean of four, their colours weighted by alpha so
// that transparent neighbours do not darken a sprite's edge.
Image halfPage(const Image& page) {
    // An odd side loses its last row or column: a width of 5 gives 2 and reads columns 0 to 3. A
    // side of 1 stays 1, and the clamps below then read the same texel twice.
    Image half(std::max(1, page.width / 2), std::max(1, page.height / 2));
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x) {
            unsigned sum[3] = {0, 0, 0}, alpha = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    int sx = std::min(page.width - 1, 2 * x + dx), sy = std::min(page.height - 1, 2 * y + dy);
                    const std::uint8_t* t = &page.rgba[(static_cast<std::size_t>(sy) * page.width + sx) * 4];
                    for (int c = 0; c < 3; ++c) sum[c] += unsigned(t[c]) * t[3];
                    alpha += t[3];
                }
            std::uint8_t* out = half.at(x, y);
            // Adding half the divisor rounds to nearest. One opaque texel of 200 beside three
            // transparent ones gives (200 * 255 + 127) / 255 = 200, with alpha (255 + 2) / 4 = 64:
            // the colour stays and only the coverage falls. Four transparent texels have no weight
            // to divide by, so they give 0.
            for (int c = 0; c < 3; ++c) out[c] = alpha ? static_cast<std::uint8_t>((sum[c] + alpha / 2) / alpha) : 0;
            out[3] = static_cast<std::uint8_t>((alpha + 2) / 4);
        }
    return half;
}

// "Walls.1.png" -> "Walls.1@half.png": the half-size copy beside each page.
std::string halfPageName(const std::string& page) { return page.substr(0, page.size() - 4) + "@half.png"; }

// Sheet, region and remembered page names each become one component of a path. A '/' or a dot name
// would lead out of the folder they are joined to, and some of these paths are later removed.
bool usableName(const std::string& n) {
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos && n.find('\0') == std::string::npos;
}

// A whole-number scale is written as one ("2", not "2.0").
Json scaleJson(double s) {
    // The bound keeps the value well inside long long before the cast; a fraction such as 1.5
    // stays a floating-point number.
    if (s == std::floor(s) && s < 1e9) return static_cast<long long>(s);
    return s;
}

template <class F>
void parallelFor(std::size_t n, unsigned jobs, F&& f) {
    // Never more threads than items, and one thread or none means a plain loop in the caller. The
    // call returns only when every item is done, which lets the stages follow each other. f should
    // report its problems rather than throw, since an exception leaving a std::thread ends the
    // program.
    unsigned threads = static_cast<unsigned>(std::min<std::size_t>(n, std::max(1u, jobs)));
    if (threads <= 1) {
        for (std::size_t i = 0; i < n; ++i) f(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // next++ hands out each index once. With 3 items and 2 threads the indices 0, 1 and 2
            // are worked on, and the threads stop on drawing 3 and 4.
            for (std::size_t i; (i = next++) < n;) f(i);
        });
    for (auto& t : pool) t.join();
}

std::string firstLines(const fs::path& p, int lines) {
    std::ifstream f(p);
    std::string out, line;
    for (int i = 0; i < lines && std::getline(f, line); ++i) out += (out.empty() ? "" : " / ") + line;
    return out;
}

// Runs the rasteriser with an argument vector (no shell: region names hold parentheses).
bool rasterise(const Options& o, Region& r, const fs::path& tmpDir, std::size_t index, Report& report) {
    // The files are named by index, not by region, because two sheets may each have a region of
    // the same name and all of them share tmpDir.
    fs::path png = tmpDir / (std::to_string(index) + ".png");
    fs::path log = tmpDir / (std::to_string(index) + ".log");
    std::vector<std::string> args = {o.rsvgConvert,           "--width",  std::to_string(r.texels.w),
                                     "--height",              std::to_string(r.texels.h),
                                     "--format",              "png",      "--output",
                                     png.string(),            r.svg.string()};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must stay unchanged until the program is
    // started. The list has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Each child's error output goes to a file of its own, so parallel runs do not mix and
    // firstLines() can quote the right one in the report.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // A program name without a slash is looked up in PATH, and the child gets this process's
    // environment. The call returns its error number instead of setting errno, which is why rc
    // goes to strerror().
    int rc = posix_spawnp(&pid, o.rsvgConvert.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        report.error("cannot run " + o.rsvgConvert + ": " + std::strerror(rc) +
                     " (it comes with the Debian package librsvg2-bin; scripts/install-deps installs it)");
        report.toolFailed = true;
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended; the wait is then simply taken up
    // again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status, so it is tested for first and counts as a
    // failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string why = firstLines(log, 3);
        report.error(r.svg.string() + " (sprite " + r.sprite + "): " + o.rsvgConvert + " failed" +
                     (why.empty() ? "" : ": " + why));
        return false;
    }
    std::string error;
    if (!artpack::readPng(png.string(), r.image, error, r.texels.w, r.texels.h)) {
        report.error(r.svg.string() + " (sprite " + r.sprite + "): " + error);
        return false;
    }
    // The packer reserves room by texels and the atlas states that same size, so an image of any
    // other size would not match its place on the page.
    if (r.image.width != r.texels.w || r.image.height != r.texels.h) {
        report.error(r.svg.string() + " (sprite " + r.sprite + "): rasterised to " + std::to_string(r.image.width) +
                     "x" + std::to_string(r.image.height) + " texels, expected " + std::to_string(r.texels.w) + "x" +
                     std::to_string(r.texels.h));
        return false;
    }
    // Only a success tidies up here; what a failure leaves behind goes when run() removes the
    // whole folder.
    std::error_code ec;
    fs::remove(png, ec);
    fs::remove(log, ec);
    return true;
}

// Checks each sprite's source and fills the sheet's regions; problems go to the report.
void describeSheet(const Options& o, Sheet& sheet, const std::vector<const engine::Sprite*>& sprites,
                   Report& report) {
    // Collects the sizes of accepted sprites only. A sprite with an error is skipped so that the
    // rest are still checked, and run() stops on the error before such a shortened sheet could be
    // packed.
    std::vector<Size> sizes;
    for (const engine::Sprite* s : sprites) {
        Region r;
        r.name = s->region;
        r.sprite = s->name;
        if (!usableName(s->region)) {
            report.error("sprite " + s->name + ": the region name cannot be a file name");
            continue;
        }
        // Comparing with the floor refuses fractions and NaN, and the upper bound keeps the casts
        // to int below in range.
        if (s->widthPixels != std::floor(s->widthPixels) || s->heightPixels != std::floor(s->heightPixels) ||
            s->widthPixels < 1 || s->heightPixels < 1 || s->widthPixels > 1e6 || s->heightPixels > 1e6) {
            report.error("sprite " + s->name + ": its size must be whole pixels, at least 1x1");
            continue;
        }
        r.pixels = {static_cast<int>(s->widthPixels), static_cast<int>(s->heightPixels)};
        r.svg = o.art / sheet.name / (s->region + ".svg");
        std::error_code ec;
        if (!fs::is_regular_file(r.svg, ec)) {
            if (o.allowMissing) {
                r.placeholder = true;
                report.warning("missing " + r.svg.string() + " for sprite " + s->name + "; using a placeholder");
            } else {
                report.error("missing " + r.svg.string() + " for sprite " + s->name);
                continue;
            }
        } else {
            r.mtime = fs::last_write_time(r.svg, ec).time_since_epoch().count();
            r.bytes = fs::file_size(r.svg, ec);
            std::string text;
            if (!readFile(r.svg, text)) {
                report.error("cannot read " + r.svg.string() + " for sprite " + s->name);
                continue;
            }
            // The source is read on every run, even if the sheet turns out to be up to date, so a
            // root size that disagrees with the scene is always reported.
            artpack::SvgRoot root = artpack::readSvgRoot(text);
            if (!root.ok) {
                report.error(r.svg.string() + " (sprite " + s->name + "): " + root.error);
                continue;
            }
            auto num = [](double v) {
                // A stream prints 64 as "64", where std::to_string would give "64.000000" for a
                // double.
                std::ostringstream ss;
                ss << v;
                return ss.str();
            };
            if (root.width != r.pixels.w || root.height != r.pixels.h) {
                report.error(r.svg.string() + ": the root <svg> is " + num(root.width) + "x" + num(root.height) +
                             " but sprite " + s->name + " is " + std::to_string(r.pixels.w) + "x" +
                             std::to_string(r.pixels.h));
                continue;
            }
            if (!root.hasViewBox || root.viewBox[0] != 0 || root.viewBox[1] != 0 || root.viewBox[2] != r.pixels.w ||
                root.viewBox[3] != r.pixels.h)
                report.warning(r.svg.string() + ": viewBox is not \"0 0 " + std::to_string(r.pixels.w) + " " +
                               std::to_string(r.pixels.h) + "\"");
        }
        sizes.push_back(r.pixels);
        sheet.regions.push_back(std::move(r));
    }
    auto own = o.sheetScales.find(sheet.name);
    // All regions of a sheet share one scale, so texel sizes can be worked out only once every
    // size is known. A scale given for this sheet by name goes before the general one.
    sheet.scale = artpack::sheetScale(sizes, own != o.sheetScales.end() ? own->second : o.scale, kMaxSpriteSide);
    // The key is compared as text with the one from the last run, so anything that alters the
    // pages must be in it. A placeholder is marked by a word in place of path, time and size, so
    // supplying the missing SVG changes the key.
    Json key = Json::array({kStateVersion, sheet.scale, kPadding, kMaxPageSide});
    for (Region& r : sheet.regions) {
        r.texels = artpack::texelSize(r.pixels, sheet.scale, kMaxSpriteSide);
        key.push_back(r.placeholder ? Json::array({r.name, r.texels.w, r.texels.h, "placeholder"})
                                    : Json::array({r.name, r.texels.w, r.texels.h, r.svg.string(), r.mtime, r.bytes}));
    }
    sheet.key = key.dump();
}

// Packs a sheet's rasterised sprites and writes its pages.
void buildSheet(const Options& o, Sheet& sheet, Report& report) {
    // Kept in the order of the regions, because placements[i] is read back as the place of
    // regions[i].
    std::vector<Size> sizes;
    for (const Region& r : sheet.regions) sizes.push_back(r.texels);
    artpack::PackResult packed = artpack::pack(sizes, kPadding, kMaxPageSide);
    if (!packed.ok) {
        report.error("sheet " + sheet.name + ": " + packed.error);
        return;
    }
    std::vector<Image> pages(packed.pageCount, Image(packed.pageWidth, packed.pageHeight));
    Json regions = Json::object();
    int placeholders = 0;
    for (std::size_t i = 0; i < sheet.regions.size(); ++i) {
        Region& r = sheet.regions[i];
        const artpack::Placement& at = packed.placements[i];
        artpack::blitExtruded(pages[at.page], r.image, at.x, at.y, kPadding);
        bool opaque = !r.image.rgba.empty();
        // Looks at every fourth byte, the alpha, and stops at the first below 255. An image
        // without texels does not count as opaque.
        for (std::size_t a = 3; opaque && a < r.image.rgba.size(); a += 4) opaque = r.image.rgba[a] == 255;
        // The texels are on the page now, so the sprite's own copy is released instead of being
        // held until all sheets are done.
        r.image = Image();
        regions[r.name] = {{"page", at.page}, {"rect", {at.x, at.y, r.texels.w, r.texels.h}}};
        // A renderer need not draw what lies wholly beneath an opaque sprite.
        if (opaque) regions[r.name]["opaque"] = true;
        placeholders += r.placeholder;
    }
    Json pageNames = Json::array();
    for (int p = 0; p < packed.pageCount; ++p) {
        std::string name = pageName(sheet.name, p);
        // The temporary file lies in the output folder itself so that the rename stays within one
        // file system. The process id keeps two runs apart.
        fs::path target = o.out / name, tmp = o.out / ("." + name + ".tmp" + std::to_string(getpid()));
        std::string error;
        std::error_code ec;
        // The rename runs only after a successful write, and the comma then makes ec the result.
        // If just the rename failed, error is still empty and the message names the target
        // instead.
        if (!artpack::writePng(tmp.string(), pages[p], error) || (fs::rename(tmp, target, ec), ec)) {
            report.error(error.empty() ? "cannot write " + target.string() : error);
            return;
        }
        fs::path halfTarget = o.out / halfPageName(name);
        if (!artpack::writePng(tmp.string(), halfPage(pages[p]), error) || (fs::rename(tmp, halfTarget, ec), ec)) {
            report.error(error.empty() ? "cannot write " + halfTarget.string() : error);
            return;
        }
        pageNames.push_back(name);
    }
    sheet.entry = {{"pages", pageNames},
                   {"width", packed.pageWidth},
                   {"height", packed.pageHeight},
                   {"regions", regions}};
    std::ostringstream s;
    s << "artpack: " << sheet.name << " " << count(sheet.regions.size(), "sprite") << " -> "
      << count(packed.pageCount, "page") << " " << packed.pageWidth << "x" << packed.pageHeight;
    // The scale is mentioned only where it differs from the general one.
    if (sheet.scale != o.scale) s << " at scale " << sheet.scale;
    if (placeholders) s << " (" << count(placeholders, "placeholder") << ")";
    sheet.summary = s.str();
}

// Lays the text out by hand to get one region per line, and uses dump() for names so that they are
// quoted and escaped. Members of each entry are read unchecked, so an entry must come from
// buildSheet() or have passed entryFits().
std::string atlasText(const std::vector<Sheet>& sheets) {
    std::string t = "{\n \"scale\": {";
    for (std::size_t i = 0; i < sheets.size(); ++i)
        t += (i ? ", " : "") + Json(sheets[i].name).dump() + ": " + scaleJson(sheets[i].scale).dump();
    t += "},\n \"sheets\": {\n";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Json& e = sheets[i].entry;
        t += "  " + Json(sheets[i].name).dump() + ": {\"pages\": " + e["pages"].dump() +
             ", \"width\": " + e["width"].dump() + ", \"height\": " + e["height"].dump() + ", \"regions\": {";
        const Json& regions = e["regions"];
        // Besides placing the commas, k tells at the end whether there were any regions; with none
        // the braces close on the same line.
        std::size_t k = 0;
        for (auto it = regions.begin(); it != regions.end(); ++it, ++k) {
            const Json& rect = (*it)["rect"];
            t += std::string(k ? "," : "") + "\n   " + Json(it.key()).dump() + ": {\"page\": " +
                 (*it)["page"].dump() + ", \"rect\": [" + rect[0].dump() + ", " + rect[1].dump() + ", " +
                 rect[2].dump() + ", " + rect[3].dump() + "]" + (it->contains("opaque") ? ", \"opaque\": true" : "") + "}";
        }
        t += std::string(k ? "\n  " : "") + "}}" + (i + 1 < sheets.size() ? ",\n" : "\n");
    }
    t += " }\n}\n";
    return t;
}

// Whether a remembered atlas entry has the shape this run writes, for the sheet's regions.
bool entryFits(const Json& e, const Sheet& sheet) {
    if (!e.is_object() || !e.contains("pages") || !e["pages"].is_array() || !e.contains("width") ||
        !e["width"].is_number_integer() || !e.contains("height") || !e["height"].is_number_integer() ||
        !e.contains("regions") || !e["regions"].is_object() || e["regions"].size() != sheet.regions.size())
        return false;
    // These names are joined to the output folder to look for the pages, so each must be a plain
    // file name.
    for (const Json& page : e["pages"])
        if (!page.is_string() || !usableName(page.get<std::string>())) return false;
    for (const Region& r : sheet.regions) {
        auto it = e["regions"].find(r.name);
        if (it == e["regions"].end() || !it->is_object() || !it->contains("page") || !it->contains("rect") ||
            !(*it)["rect"].is_array() || (*it)["rect"].size() != 4)
            return false;
    }
    return true;
}

Json readState(const fs::path& out) {
    std::string text;
    if (!readFile(out / kStateFile, text)) return Json::object();
    // Parsing without exceptions turns broken text into a value that is no object. Like a missing
    // file or another version, it then counts as no memory at all, and every sheet is rebuilt.
    Json state = Json::parse(text, nullptr, false);
    if (!state.is_object() || !state.contains("version") || state["version"] != kStateVersion ||
        !state.contains("sheets") || !state["sheets"].is_object())
        return Json::object();
    return state;
}

// Warns about SVG files that no sprite of the scene uses: a misspelt name draws nothing.
void warnUnused(const Options& o, const std::map<std::string, std::vector<const engine::Sprite*>>& bySheet,
                Report& report) {
    // Both sides are compared in normal form, so that "./art/UI/a.svg" and "art/UI/a.svg" count as
    // the same file.
    std::set<fs::path> used;
    for (const auto& [sheet, sprites] : bySheet)
        for (const engine::Sprite* s : sprites) used.insert((o.art / sheet / (s->region + ".svg")).lexically_normal());
    std::error_code ec;
    if (!fs::is_directory(o.art, ec)) return;
    // The forms taking an error code are used so that a folder that cannot be read ends the
    // search, not the run: this only gives warnings.
    for (auto it = fs::recursive_directory_iterator(o.art, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".svg" && !used.contains(it->path().lexically_normal()))
            report.warning(it->path().string() + " belongs to no sprite of the scene");
    }
}

int run(int argc, char** argv) {
    auto started = std::chrono::steady_clock::now();
    Options o;
    std::string argError;
    if (!parseArgs(argc, argv, o, argError)) {
        std::cerr << "artpack: " << argError << "\n" << kUsage;
        return 2;
    }
    if (o.jobs == 0) o.jobs = std::max(1u, std::thread::hardware_concurrency());
    Report report;

    engine::SceneDocument doc;
    try {
        doc = engine::readSceneFile(o.scene.string());
    } catch (const engine::SceneError& e) {
        for (const std::string& p : e.problems()) report.error(p);
        report.print();
        return 2;
    }
    // Problems found in a scene that could still be read do not stop the run yet, so errors in the
    // art are listed along with them.
    for (const std::string& p : doc.problems) report.error(o.scene.string() + ": " + p);

    std::map<std::string, std::vector<const engine::Sprite*>> bySheet;
    // These are plain pointers to sprites that doc.assets owns, so doc must outlive bySheet. The
    // map also puts the sheets in name order, which the atlas and the printed lines follow.
    for (const auto& [name, sprite] : doc.assets->sprites()) bySheet[sprite->sheet].push_back(sprite.get());
    std::vector<Sheet> sheets;
    for (const auto& [name, sprites] : bySheet) {
        Sheet sheet;
        sheet.name = name;
        if (!usableName(name)) {
            report.error("sheet \"" + name + "\": the name cannot be a file name");
            continue;
        }
        describeSheet(o, sheet, sprites, report);
        sheets.push_back(std::move(sheet));
    }
    warnUnused(o, bySheet, report);
    std::error_code ec;
    if (report.failed()) {
        report.print();
        // Without atlas.json a failed run cannot pass for a finished one. The state file stays, so
        // sheets that still match it need not be redone next time.
        fs::remove(o.out / "atlas.json", ec);
        return 2;
    }
    fs::create_directories(o.out, ec);
    if (ec) {
        report.error("cannot create " + o.out.string() + ": " + ec.message());
        report.print();
        return 1;
    }

    Json state = readState(o.out);
    std::vector<Region*> toRasterise;
    std::vector<Sheet*> toBuild;
    for (Sheet& sheet : sheets) {
        if (!o.force && state.contains("sheets") && state["sheets"].contains(sheet.name)) {
            const Json& old = state["sheets"][sheet.name];
            // entryFits() has to come before the loop below, which reads the page names without
            // checking them. A matching key is not enough: each page and its half-size copy must
            // also still be there.
            bool same = old.is_object() && old.contains("key") && old["key"] == sheet.key && old.contains("entry") &&
                        entryFits(old["entry"], sheet);
            if (same)
                for (const Json& page : old["entry"]["pages"])
                    same = same && fs::exists(o.out / page.get<std::string>(), ec) &&
                           fs::exists(o.out / halfPageName(page.get<std::string>()), ec);
            if (same) {
                sheet.entry = old["entry"];
                sheet.reused = true;
                continue;
            }
        }
        toBuild.push_back(&sheet);
        // SVGs from all sheets go into one list, so the threads stay busy even when a single large
        // sheet has changed.
        for (Region& r : sheet.regions) {
            if (r.placeholder) r.image = artpack::placeholder(r.texels.w, r.texels.h);
            else toRasterise.push_back(&r);
        }
    }

    fs::path tmpDir = o.out / (".artpack-tmp" + std::to_string(getpid()));
    if (!toRasterise.empty()) {
        fs::create_directories(tmpDir, ec);
        parallelFor(toRasterise.size(), o.jobs, [&](std::size_t i) { rasterise(o, *toRasterise[i], tmpDir, i, report); });
        // Removed before the errors are looked at, so a failed run leaves no folder behind; the
        // report already holds the quoted log lines.
        fs::remove_all(tmpDir, ec);
        if (report.failed()) {
            report.print();
            fs::remove(o.out / "atlas.json", ec);
            return report.toolFailed ? 1 : 2;
        }
    }
    parallelFor(toBuild.size(), o.jobs, [&](std::size_t i) { buildSheet(o, *toBuild[i], report); });
    if (report.failed()) {
        report.print();
        fs::remove(o.out / "atlas.json", ec);
        return 1;
    }
    report.print();
    for (Sheet* s : toBuild) std::cout << s->summary << "\n";

    // Pages that the last run made and this one did not are stale.
    std::set<std::string> pages;
    // Reused sheets are recorded again along with the rebuilt ones; a sheet left out here would be
    // rebuilt next time.
    Json newState = {{"version", kStateVersion}, {"sheets", Json::object()}};
    for (const Sheet& s : sheets) {
        for (const Json& p : s.entry["pages"]) pages.insert(p.get<std::string>());
        newState["sheets"][s.name] = {{"key", s.key}, {"entry", s.entry}};
    }
    if (state.contains("sheets"))
        for (auto& [name, old] : state["sheets"].items())
            if (old.is_object() && old.contains("entry") && old["entry"].is_object() && old["entry"].contains("pages") &&
                old["entry"]["pages"].is_array())
                for (const Json& p : old["entry"]["pages"])
                    if (p.is_string() && usableName(p.get<std::string>()) && !pages.contains(p.get<std::string>()))
                        fs::remove(o.out / p.get<std::string>(), ec);

    // The atlas goes first, and the state is written only if that worked, so the state never
    // records a run whose atlas was not stored.
    if (!writeFileAtomically(o.out / "atlas.json", atlasText(sheets)) ||
        !writeFileAtomically(o.out / kStateFile, newState.dump(1) + "\n")) {
        std::cerr << "artpack: error: cannot write into " << o.out.string() << "\n";
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::size_t sprites = 0, placeholders = 0;
    for (const Sheet& s : sheets)
        for (const Region& r : s.regions) {
            ++sprites;
            placeholders += r.placeholder;
        }
    std::ostringstream summary;
    // With std::fixed this means two decimals, as in "0.42 s".
    summary.precision(2);
    summary << std::fixed << "artpack: " << count(sheets.size(), "sheet") << ", " << count(sprites, "sprite");
    if (toBuild.empty()) summary << ", all up to date";
    else summary << ", " << toBuild.size() << " rebuilt (" << count(toRasterise.size(), "SVG") << " rasterised)";
    if (placeholders) summary << ", " << count(placeholders, "placeholder");
    summary << " in " << seconds << " s -> " << (o.out / "atlas.json").string();
    std::cout << summary.str() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Catches what the stages do not report themselves, such as a file system error thrown on this
    // thread, and counts it as a failure of the tool.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "artpack: error: " << e.what() << "\n";
        return 1;
    }
}
