/*
 * Lists the video frames of a WebM file from its raw bytes. readWebm loads the file whole and
 * hands it to parseWebm, which runs a Parser over it and turns memory exhaustion into an error
 * text. The Parser steps through nested elements by offset, reading each against the end of its
 * enclosing element, and gathers what it finds in one WebmVideo. The first failure is stored there
 * and passed up as false through every caller. Tracks must come before the first Cluster, since
 * blocks are picked by the chosen track's number.
 */
#include "platform/desktop/webm.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

namespace desktop {

namespace {

// Element IDs as written, length marker included.
enum : std::uint32_t {
    kEbml = 0x1A45DFA3,
    kEbmlReadVersion = 0x42F7,
    kDocType = 0x4282,
    kSegment = 0x18538067,
    kSeekHead = 0x114D9B74,
    kInfo = 0x1549A966,
    kTimecodeScale = 0x2AD7B1,
    kTracks = 0x1654AE6B,
    kTrackEntry = 0xAE,
    kTrackNumber = 0xD7,
    kTrackType = 0x83,
    kCodecId = 0x86,
    kDefaultDuration = 0x23E383,
    kContentEncodings = 0x6D80,
    kVideo = 0xE0,
    kPixelWidth = 0xB0,
    kPixelHeight = 0xBA,
    kCluster = 0x1F43B675,
    kTimecode = 0xE7,
    kSimpleBlock = 0xA3,
    kBlockGroup = 0xA0,
    kBlock = 0xA1,
    kCues = 0x1C53BB6B,
    kChapters = 0x1043A770,
    kTags = 0x1254C367,
    kAttachments = 0x1941A469,
};

constexpr std::uint64_t kVideoTrackType = 1;

// An element of unknown size ends where an element of its own level or above begins; for a
// Cluster that is any of the Segment's children (or a new file's header).
bool endsUnknownCluster(std::uint32_t id) {
    switch (id) {
    case kCluster:
    case kCues:
    case kTags:
    case kSeekHead:
    case kInfo:
    case kTracks:
    case kChapters:
    case kAttachments:
    case kEbml:
    case kSegment: return true;
    default: return false;
    }
}

std::string hex(std::uint32_t id) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(id));
    return buf;
}

// Offsets count from the start of the whole input, so they serve as they are in error messages and
// frame records. After a successful header(), start < data <= end.
struct Element {
    std::uint32_t id = 0;
    std::size_t start = 0;  // of the ID
    std::size_t data = 0;   // of the content
    std::size_t end = 0;    // of the content; with an unknown size, that of what encloses it
    bool unknownSize = false;
};

class Parser {
public:
    explicit Parser(std::span<const std::uint8_t> bytes) : b_(bytes) {}

    // Good for one call, because each return moves v_ out. The early returns add no message:
    // whichever step returned false has already stored one.
    WebmVideo run() {
        if (b_.empty()) return failed(0, "the file is empty");
        static constexpr std::uint8_t magic[4] = {0x1A, 0x45, 0xDF, 0xA3};
        if (b_.size() < 4 || !std::equal(magic, magic + 4, b_.begin())) return failed(0, "not an EBML file");
        Element head;
        if (!header(0, b_.size(), head) || !known(head) || !ebmlHeader(head)) return std::move(v_);
        bool found = false;
        // Stops after the first Segment, so bytes behind it are not read. Other elements ahead of
        // it are skipped, which needs their size to be known.
        for (std::size_t pos = head.end; pos < b_.size() && !found;) {
            Element e;
            if (!header(pos, b_.size(), e)) return std::move(v_);
            if (e.id == kSegment) {
                if (!segment(e)) return std::move(v_);
                found = true;
            } else if (!known(e)) {
                return std::move(v_);
            }
            pos = e.end;
        }
        if (!found) return failed(b_.size(), "no Segment");
        if (v_.frames.empty()) return failed(b_.size(), "the video track has no frames");
        const double secondsPerTick = static_cast<double>(v_.timecodeScale) / 1e9;
        // Times turn from ticks into seconds only once the whole Segment is read. With the default
        // scale of 1000000 ns a tick is 0.001 s, so tick 2040 becomes 2.04 s.
        for (WebmFrame& f : v_.frames) f.seconds *= secondsPerTick;
        return std::move(v_);
    }

private:
    // Keeps the first message only, so the innermost cause survives while callers unwind.
    // Returning false lets a check end with `return fail(...)`.
    bool fail(std::size_t at, const std::string& what) {
        if (v_.error.empty()) v_.error = "offset " + std::to_string(at) + ": " + what;
        return false;
    }
    WebmVideo failed(std::size_t at, const std::string& what) {
        fail(at, what);
        return std::move(v_);
    }

    // Reads the ID and size at `pos`; the element must fit before `limit`.
    bool header(std::size_t pos, std::size_t limit, Element& e) {
        e.start = pos;
        if (pos >= limit) return fail(pos, "an element was expected, the data ends");
        std::uint8_t first = b_[pos];
        // The leading zero bits of the first byte give the length: 0x1A has three, so the ID takes
        // 4 bytes, and 0xA3 has none, so it takes 1. A zero byte would count as 9 and is refused
        // below.
        const std::size_t idLength = std::countl_zero(first) + 1u;
        if (first == 0 || idLength > 4) return fail(pos, "not an element ID (" + hex(first) + ")");
        if (idLength > limit - pos) return fail(pos, "a truncated element ID");
        std::uint32_t id = 0;
        for (std::size_t i = 0; i < idLength; ++i) id = id << 8 | b_[pos + i];
        pos += idLength;
        if (pos >= limit) return fail(pos, "element " + hex(id) + " has no size");
        first = b_[pos];
        const std::size_t sizeLength = std::countl_zero(first) + 1u;
        if (first == 0) return fail(pos, "element " + hex(id) + " has a size field longer than 8 bytes");
        if (sizeLength > limit - pos) return fail(pos, "element " + hex(id) + " has a truncated size");
        // Unlike the ID, the size drops its length marker. For 0x40 0x7F the length is 2, the mask
        // is 0x3F, the first byte gives 0 and the result is 127.
        std::uint64_t size = first & (0xFFu >> sizeLength);
        // A size with every value bit set means unknown, such as a lone 0xFF. In an 8-byte field
        // the first byte is 0x01 and holds no value bits, so this starts out true and the seven
        // bytes after it decide.
        bool allOnes = size == (0xFFu >> sizeLength);
        for (std::size_t i = 1; i < sizeLength; ++i) {
            size = size << 8 | b_[pos + i];
            allOnes = allOnes && b_[pos + i] == 0xFF;
        }
        pos += sizeLength;
        e.id = id;
        e.data = pos;
        e.unknownSize = allOnes;
        if (allOnes) {
            // Only an upper bound. The caller must either refuse the element through known() or
            // find the real end while reading its content.
            e.end = limit;
            return true;
        }
        // Comparing with the bytes left avoids a sum that could overflow, and guarantees that the
        // size fits std::size_t in the cast below.
        if (size > limit - pos)
            return fail(e.start, "element " + hex(id) + " of " + std::to_string(size) + " bytes runs past its end (" +
                                     std::to_string(limit - pos) + " bytes left)");
        e.end = pos + static_cast<std::size_t>(size);
        return true;
    }

    bool known(const Element& e) {
        return !e.unknownSize ||
               fail(e.start, "element " + hex(e.id) + " has an unknown size (only a Segment or a Cluster may)");
    }

    // Visits each child of a known-size element; `visit(child)` returns false to stop with an error.
    template <class Visit>
    bool children(const Element& parent, Visit visit) {
        // header() consumes at least two bytes, one of ID and one of size, so the loop moves on
        // even past empty children. An empty parent succeeds without a visit.
        for (std::size_t pos = parent.data; pos < parent.end;) {
            Element c;
            if (!header(pos, parent.end, c) || !known(c) || !visit(c)) return false;
            pos = c.end;
        }
        return true;
    }

    // Big-endian, with leading zero bytes allowed: 0F 42 40 gives 1000000. An empty element gives
    // 0, and more than 8 bytes would shift the top ones out.
    bool uint(const Element& e, std::uint64_t& out) {
        if (e.end - e.data > 8) return fail(e.start, "integer element " + hex(e.id) + " is longer than 8 bytes");
        out = 0;
        for (std::size_t i = e.data; i < e.end; ++i) out = out << 8 | b_[i];
        return true;
    }

    std::string string(const Element& e) {
        std::string s(reinterpret_cast<const char*>(b_.data()) + e.data, e.end - e.data);
        // Cuts at the first NUL, so a padded "V_VP8" still equals the plain text it is compared
        // with.
        s.erase(std::find(s.begin(), s.end(), '\0'), s.end());  // NUL padding
        return s;
    }

    // A missing read version is accepted, but a missing document type stays empty and is refused
    // at the end.
    bool ebmlHeader(const Element& head) {
        bool ok = children(head, [&](const Element& c) {
            std::uint64_t version = 0;
            if (c.id == kEbmlReadVersion) {
                if (!uint(c, version)) return false;
                if (version != 1)
                    return fail(c.start, "EBML read version " + std::to_string(version) + " (only 1 is known)");
            } else if (c.id == kDocType) {
                v_.docType = string(c);
            }
            return true;
        });
        if (!ok) return false;
        if (v_.docType != "webm" && v_.docType != "matroska")
            return fail(head.start, "document type \"" + v_.docType + "\" is neither webm nor matroska");
        return true;
    }

    bool segment(const Element& seg) {
        for (std::size_t pos = seg.data; pos < seg.end;) {
            Element e;
            if (!header(pos, seg.end, e)) return false;
            // A Segment of unknown size ends where another file's header or Segment begins.
            if (seg.unknownSize && (e.id == kEbml || e.id == kSegment)) return true;
            // Clusters are handled ahead of the known() test because they may have an unknown
            // size. cluster() moves pos itself, as the end of such a Cluster shows only after
            // reading it.
            if (e.id == kCluster) {
                if (!cluster(e, pos)) return false;
                continue;
            }
            if (!known(e)) return false;
            if (e.id == kInfo && !info(e)) return false;
            if (e.id == kTracks && !tracks(e)) return false;
            pos = e.end;
        }
        return true;
    }

    bool info(const Element& e) {
        return children(e, [&](const Element& c) {
            if (c.id != kTimecodeScale) return true;
            // Written straight into the result, so a file without this element keeps the default
            // of 1000000. An element without content reads as 0 and fails.
            if (!uint(c, v_.timecodeScale)) return false;
            return v_.timecodeScale != 0 || fail(c.start, "a TimecodeScale of 0");
        });
    }

    bool tracks(const Element& e) {
        if (haveTracks_) return true;  // the first Tracks counts
        haveTracks_ = true;
        if (!children(e, [&](const Element& c) { return c.id != kTrackEntry || trackEntry(c); })) return false;
        return v_.track != 0 || fail(e.start, "no video track");
    }

    // Children may come in any order, so the values collect in locals and are judged once all are
    // read. Audio tracks and later video tracks therefore never fail for their codec or size,
    // though a malformed child still stops the parse.
    bool trackEntry(const Element& entry) {
        std::uint64_t number = 0, type = 0, duration = 0, width = 0, height = 0;
        std::string codec;
        bool encoded = false;
        bool ok = children(entry, [&](const Element& c) {
            switch (c.id) {
            case kTrackNumber: return uint(c, number);
            case kTrackType: return uint(c, type);
            case kDefaultDuration: return uint(c, duration);
            case kCodecId: codec = string(c); return true;
            case kContentEncodings: encoded = true; return true;
            case kVideo:
                return children(c, [&](const Element& v) {
                    if (v.id == kPixelWidth) return uint(v, width);
                    if (v.id == kPixelHeight) return uint(v, height);
                    return true;
                });
            default: return true;
            }
        });
        if (!ok) return false;
        if (type != kVideoTrackType || v_.track != 0) return true;  // the first video track counts
        // Zero in v_.track stands for "no track chosen yet", so it cannot be accepted as a real
        // number.
        if (number == 0) return fail(entry.start, "the video track has no number");
        if (codec != "V_VP8") return fail(entry.start, "the video track's codec is \"" + codec + "\", not V_VP8");
        if (encoded) return fail(entry.start, "the video track is compressed or encrypted (ContentEncodings)");
        // Checked while still 64 bits wide, so the casts to int below lose nothing. A missing
        // width or height is still 0 and fails here.
        if (width < 1 || width > kWebmMaxPixels || height < 1 || height > kWebmMaxPixels)
            return fail(entry.start, "the video track's size " + std::to_string(width) + "x" + std::to_string(height) +
                                         " is not 1 to " + std::to_string(kWebmMaxPixels) + " on a side");
        v_.track = number;
        v_.codec = codec;
        v_.width = static_cast<int>(width);
        v_.height = static_cast<int>(height);
        v_.defaultDuration = duration;
        return true;
    }

    // Reads a Cluster; `next` becomes the offset after it (for an unknown size, where the
    // next element of the Segment's level begins).
    bool cluster(const Element& cl, std::size_t& next) {
        if (!haveTracks_) return fail(cl.start, "a Cluster before the Tracks");
        bool haveTimecode = false;
        std::uint64_t timecode = 0;
        std::size_t pos = cl.data;
        while (pos < cl.end) {
            Element c;
            if (!header(pos, cl.end, c)) return false;
            // The element just read belongs to the Segment. pos still points at its start, so
            // segment() reads it again as its own child.
            if (cl.unknownSize && endsUnknownCluster(c.id)) break;
            if (!known(c)) return false;
            if (c.id == kTimecode) {
                if (!uint(c, timecode)) return false;
                haveTimecode = true;
            } else if (c.id == kSimpleBlock) {
                if (!block(c, haveTimecode, timecode)) return false;
            } else if (c.id == kBlockGroup) {
                if (!children(c, [&](const Element& g) { return g.id != kBlock || block(g, haveTimecode, timecode); }))
                    return false;
            }
            pos = c.end;
        }
        next = cl.unknownSize ? pos : cl.end;
        return true;
    }

    // A block holds a track number, a two-byte relative time, a flags byte, then frame data up to
    // its end. The number is coded like an element size: 0x81 is track 1.
    bool block(const Element& e, bool haveTimecode, std::uint64_t clusterTimecode) {
        std::size_t pos = e.data;
        if (pos >= e.end) return fail(e.start, "an empty block");
        const std::uint8_t first = b_[pos];
        const std::size_t length = std::countl_zero(first) + 1u;
        if (first == 0 || length > e.end - pos) return fail(pos, "a block's track number is cut off or too long");
        std::uint64_t track = first & (0xFFu >> length);
        for (std::size_t i = 1; i < length; ++i) track = track << 8 | b_[pos + i];
        pos += length;
        if (e.end - pos < 3) return fail(pos, "a block's header is cut off");
        // Other tracks leave before the timecode and lacing checks, so laced audio does not make
        // the whole file fail.
        if (track != v_.track) return true;
        if (!haveTimecode) return fail(e.start, "a block before its Cluster's Timecode");
        // The relative time is signed and may point before the Cluster's own: 0xFFEC is -20, which
        // with a Cluster at 5000 gives tick 4980.
        const auto relative = static_cast<std::int16_t>(static_cast<std::uint16_t>(b_[pos] << 8 | b_[pos + 1]));
        const std::uint8_t flags = b_[pos + 2];
        pos += 3;
        static constexpr const char* lacing[4] = {"", "Xiph", "fixed-size", "EBML"};
        // Bits 1 and 2 select the lacing: flags of 0x04 give 2, "fixed-size". Zero means a single
        // frame, the one form where the rest of the block is exactly one frame.
        if (const int l = (flags >> 1) & 3)
            return fail(e.start, std::string(lacing[l]) + " lacing (several frames in one block) is not supported");
        if (v_.frames.size() >= kWebmMaxFrames)
            return fail(e.start, "more than " + std::to_string(kWebmMaxFrames) + " frames");
        // Ticks for now: the TimecodeScale may come later in the file.
        v_.frames.push_back({static_cast<double>(clusterTimecode) + relative, pos, e.end - pos});
        return true;
    }

    std::span<const std::uint8_t> b_;
    WebmVideo v_;
    // Set on entering the first Tracks, before its entries are read. cluster() depends on it,
    // since without a chosen track block() could not tell which frames to keep.
    bool haveTracks_ = false;
};

}  // namespace

// A DefaultDuration of 40000000 ns gives 25. Otherwise n frames span n - 1 intervals, so 61 frames
// over 2 seconds give 30. The lowest and highest times are searched for because file order is
// decoding order, and equal times give 0 instead of a division by zero.
double WebmVideo::framesPerSecond() const {
    if (defaultDuration) return 1e9 / static_cast<double>(defaultDuration);
    if (frames.size() < 2) return 0;
    auto [lo, hi] = std::minmax_element(frames.begin(), frames.end(),
                                        [](const WebmFrame& a, const WebmFrame& b) { return a.seconds < b.seconds; });
    const double span = hi->seconds - lo->seconds;
    return span > 0 ? static_cast<double>(frames.size() - 1) / span : 0;
}

WebmVideo parseWebm(std::span<const std::uint8_t> bytes) {
    try {
        WebmVideo v = Parser(bytes).run();
        // Other fields, such as the size or codec, may still hold what was read before the
        // failure, so callers must test error first.
        if (!v.error.empty()) v.frames.clear();  // none of a file that did not read
        return v;
    } catch (const std::bad_alloc&) {
        WebmVideo v;
        v.error = "out of memory";
        return v;
    }
}

WebmFile readWebm(const std::string& path) {
    WebmFile f;
    try {
        std::error_code ec;
        // The error_code form reports a missing file as a message instead of throwing. The size is
        // then checked before any memory is taken for it.
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        if (ec) {
            f.video.error = path + ": " + ec.message();
            return f;
        }
        if (size > kWebmMaxFileBytes) {
            f.video.error = path + ": " + std::to_string(size) + " bytes, more than the " +
                            std::to_string(kWebmMaxFileBytes >> 20) + " MiB a clip may have";
            return f;
        }
        std::ifstream in(path, std::ios::binary);
        f.bytes.resize(static_cast<std::size_t>(size));
        if (in) in.read(reinterpret_cast<char*>(f.bytes.data()), static_cast<std::streamsize>(size));
        // Also catches a file that became shorter after its size was taken. An empty file passes,
        // and parseWebm reports it.
        if (!in || static_cast<std::uintmax_t>(in.gcount()) != size) {
            f.video.error = path + ": cannot be read";
            return f;
        }
        // Frame offsets index f.bytes, so the two must stay together and the bytes unchanged.
        f.video = parseWebm(f.bytes);
        if (!f.video.error.empty()) f.video.error = path + ": " + f.video.error;
    } catch (const std::bad_alloc&) {
        f.video.error = path + ": out of memory";
    }
    return f;
}

}  // namespace desktop
